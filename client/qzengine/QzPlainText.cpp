/*
 * Gathers the text of a rich-text value from its items. FromItems adds text and composite items to
 * the result as it meets them, but collects the MIME parts of all items first, because the choice
 * between plain and HTML depends on the whole set. ParseMimeItem hands each MIME value to GMime,
 * CollectParts flattens the part tree into decoded texts, and FromHtml strips the HTML ones that
 * are used.
 */
#include "QzPlainText.h"

#include <cstring>
#include <gmime/gmime.h>
#include <mutex>

#include "CharacterSet.h"
#include "QzItemCodec.h"

namespace {

struct Part {
    bool html = false;
    bool native = true; // false: the text has characters Windows-1252 lacks
    std::string text;
};

void InitMime() {
    // GMime must be initialised before its first use; call_once makes that happen a single time
    // even when several threads arrive together.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Unrefs a GObject at scope end.
template <typename T>
struct Ref {
    T* object = nullptr;
    ~Ref() {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

// Walks the tree depth first, so the texts keep their order in the message. Parts nested more than
// 16 levels down are left out, which bounds the recursion on hostile or broken input. The children
// belong to their multipart and are not unreferenced here.
void CollectParts(GMimeObject* object, std::vector<Part>& parts, int depth) {
    if (object == nullptr || depth > 16) {
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            CollectParts(g_mime_multipart_get_part(multipart, i), parts, depth + 1);
        }
        return;
    }
    if (!GMIME_IS_PART(object)) {
        return;
    }
    GMimeContentType* type = g_mime_object_get_content_type(object);
    // A part without a content type counts as plain text.
    bool plain = type == nullptr || g_mime_content_type_is_type(type, "text", "plain");
    bool html = type != nullptr && g_mime_content_type_is_type(type, "text", "html");
    if (!plain && !html) {
        return;
    }
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    if (content == nullptr) {
        return;
    }
    Ref<GMimeStream> out{g_mime_stream_mem_new()};
    // Writing the wrapper's content out undoes the transfer encoding, such as base64, but leaves
    // the charset alone.
    g_mime_data_wrapper_write_to_stream(content, out.object);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.object));
    Part part;
    part.html = html;
    if (bytes != nullptr && bytes->len > 0) {
        part.text.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    }
    // A part in another charset is read through UTF-8 into the native set;
    // in HTML what the set lacks stays as a character reference.
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    if (charset != nullptr && !IsNativeCharsetName(charset) && GMIME_IS_TEXT_PART(object)) {
        char* utf8 = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
        std::string native;
        part.native = utf8 != nullptr && (html ? ConvertUtf8ToCp1252Html(utf8, native)
                                               : ConvertUtf8ToCp1252(utf8, native)) == TRUE;
        g_free(utf8);
        // A failed conversion is only marked here. Whether it matters is decided in FromItems,
        // which may not need this part.
        part.text = part.native ? native : std::string();
    }
    parts.push_back(std::move(part));
}

QzStatus ParseMimeItem(const QzNoteItem& item, std::vector<Part>& parts) {
    const std::string& value = item.value;
    if (value.size() < QzPlainText::kPartHeaderSize) {
        return QzFail(QZ_ERR_STORAGE, "MIME part shorter than its header");
    }
    // The length is stored low byte first: bytes 0x2C and 0x01 give 300. The casts to unsigned
    // char keep bytes from 0x80 up from turning negative where char is signed.
    std::size_t headerLength =
        static_cast<unsigned char>(value[12]) |
        (static_cast<std::size_t>(static_cast<unsigned char>(value[13])) << 8);
    if (headerLength > value.size() - QzPlainText::kPartHeaderSize) {
        return QzFail(QZ_ERR_STORAGE, "MIME part header text longer than the part");
    }
    InitMime();
    const char* begin = value.data() + QzPlainText::kPartHeaderSize;
    // Header text and body go to the parser as one stream, and it finds the blank line between
    // them itself; the length read above serves only as a check.
    Ref<GMimeStream> stream{
        g_mime_stream_mem_new_with_buffer(begin, value.size() - QzPlainText::kPartHeaderSize)};
    Ref<GMimeParser> parser{g_mime_parser_new_with_stream(stream.object)};
    Ref<GMimeObject> object{g_mime_parser_construct_part(parser.object, nullptr)};
    CollectParts(object.object, parts, 0);
    return 0;
}

void AppendLine(std::string& text, const std::string& line) {
    if (!text.empty()) {
        text += "\n";
    }
    text += line;
}

struct Entity {
    const char* name;
    const char* text;
};

constexpr Entity kEntities[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};

// The name must be given in lower case. A closing tag matches as well, and the character after the
// name has to end it: "/P" and "p class=x" are "p", but "pre" is not.
bool TagIs(const std::string& tag, const char* name) {
    std::size_t at = tag[0] == '/' ? 1 : 0;
    std::size_t length = std::strlen(name);
    if (tag.size() < at + length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        char c = tag[at + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != name[i]) {
            return false;
        }
    }
    char next = tag.size() > at + length ? tag[at + length] : ' ';
    return next == ' ' || next == '/' || next == '\t' || next == '\r' || next == '\n';
}

} // namespace

std::string QzPlainText::FromHtml(const std::string& html) {
    std::string text;
    std::size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            std::size_t end = html.find('>', i);
            if (end == std::string::npos) {
                break; // an unclosed tag ends the text
            }
            std::string tag = html.substr(i + 1, end - i - 1);
            // A paragraph edge gives one line break, not an empty line per tag.
            const bool paragraphEdge = !text.empty() && text.back() != '\n';
            // Each br adds a break, while a p adds one only when the text does not already end in
            // one: "a</p><p>b" gives two lines with no empty one between them.
            if (!tag.empty() && (TagIs(tag, "br") || (TagIs(tag, "p") && paragraphEdge))) {
                text += "\n";
            }
            i = end + 1;
        } else if (c == '&') {
            std::size_t end = html.find(';', i);
            bool done = false;
            // At most 7 characters may stand between "&" and ";", so an ampersand in running text
            // is not paired with a semicolon far behind it.
            if (end != std::string::npos && end - i <= 8) {
                std::string name = html.substr(i + 1, end - i - 1);
                for (const Entity& entity : kEntities) {
                    if (name == entity.name) {
                        text += entity.text;
                        done = true;
                    }
                }
                if (!done && name.size() > 1 && name[0] == '#') {
                    long code = name[1] == 'x' || name[1] == 'X'
                                    ? std::strtol(name.c_str() + 2, nullptr, 16)
                                    : std::strtol(name.c_str() + 1, nullptr, 10);
                    unsigned char byte = 0;
                    if (code > 0 && code < 256) {
                        // 128-159 read as the native bytes, as browsers do.
                        text += static_cast<char>(code);
                        // Codes from 256 up go through the character table instead: "&#8364;", the
                        // euro sign, becomes the single byte 0x80.
                        done = true;
                    } else if (code >= 256 && code <= 0x10FFFF &&
                               UnicodeToCp1252(static_cast<char32_t>(code), byte)) {
                        text += static_cast<char>(byte);
                        done = true;
                    }
                }
            }
            if (done) {
                i = end + 1;
            } else {
                // Only the ampersand is copied and reading goes on right behind it, so an unknown
                // "&foo;" comes out unchanged and a tag that follows a lone "&" is still seen.
                text += c;
                ++i;
            }
        } else {
            text += c;
            ++i;
        }
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Numbers are written low byte first, as ParseMimeItem reads them: a header text of 300 bytes
// gives 0x2C at 12 and 0x01 at 13. The header text must stay within 65535 bytes for its length to
// fit there.
std::string QzPlainText::MakeMimePart(const std::string& headerText, const std::string& body) {
    std::string part(kPartHeaderSize, '\0');
    std::size_t total = headerText.size() + body.size();
    part[0] = 2;
    part[2] = 2;
    part[6] = 2;
    part[8] = static_cast<char>(total & 0xFF);
    part[9] = static_cast<char>((total >> 8) & 0xFF);
    part[12] = static_cast<char>(headerText.size() & 0xFF);
    part[13] = static_cast<char>((headerText.size() >> 8) & 0xFF);
    return part + headerText + body;
}

// The result is built aside and moved into the output at the end, so on any error the caller's
// text is left as it was.
QzStatus QzPlainText::FromItems(const std::vector<const QzNoteItem*>& items, std::string& text) {
    std::string result;
    std::vector<Part> parts;
    bool sawMime = false;
    for (const QzNoteItem* item : items) {
        const BYTE* data = reinterpret_cast<const BYTE*>(item->value.data());
        if (item->type == QZ_TYPE_TEXT || item->type == QZ_TYPE_TEXT_LIST) {
            QzText texts;
            QzStatus status = QzItemCodec::DecodeText(item->type, data, item->value.size(), texts);
            if (status != 0) {
                return status;
            }
            for (const std::string& line : texts.GetTexts()) {
                AppendLine(result, line);
            }
        } else if (item->type == QZ_TYPE_COMPOSITE) {
            std::vector<std::string> paragraphs;
            QzStatus status =
                QzItemCodec::DecodeComposite(item->type, data, item->value.size(), paragraphs);
            if (status != 0) {
                return status;
            }
            for (const std::string& paragraph : paragraphs) {
                AppendLine(result, paragraph);
            }
        } else if (item->type == QZ_TYPE_MIME_PART) {
            sawMime = true;
            QzStatus status = ParseMimeItem(*item, parts);
            if (status != 0) {
                return status;
            }
        } else {
            return QZ_ERR_WRONG_TYPE;
        }
    }
    if (sawMime) {
        bool anyPlain = false;
        for (const Part& part : parts) {
            anyPlain = anyPlain || !part.html;
        }
        for (const Part& part : parts) {
            // With any plain part present the HTML ones are skipped; with none, all parts are HTML
            // and all are used. One plain part in any item therefore rules out the HTML of every
            // item.
            if (part.html == anyPlain) {
                continue;
            }
            // Tested after the skip, so an unconvertible plain or HTML part fails the call only
            // when its text is wanted.
            if (!part.native) {
                return QZ_ERR_NOT_NATIVE;
            }
            AppendLine(result, part.html ? FromHtml(part.text) : part.text);
        }
    }
    text = std::move(result);
    return 0;
}
