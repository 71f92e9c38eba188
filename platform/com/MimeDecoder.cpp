/*
 * Undoes the transfer encoding of one MIME part with GMime, then brings its bytes to Windows-1252
 * in two hops: from the declared charset to UTF-8 through iconv, and from there character by
 * character. Invoke selects the work by method name; Decode leaves its text in m_decodedText,
 * where a later GetDecodedText on the same object picks it up. Failures travel as a return code
 * plus m_errorText. A body whose charset is native or undeclared skips both hops and passes
 * through byte for byte.
 */
#include "MimeDecoder.h"

// Before GMime: its TRUE and FALSE macros would spoil the native types.
#include "CharacterSet.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <string>

namespace {

CComRegistration registration(kMimeDecoderProgId, [] { return std::make_unique<CMimeDecoder>(); });

// GMime must be initialised before its first use. The flag makes that happen once per process,
// even when decoders are constructed on several threads at once.
void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease>;

// Folds ASCII letters without regard to the locale. Bytes from 0x80 up pass unchanged, so this
// also works on text whose charset is not known yet.
std::string ToLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return text;
}

bool IsUtf8Charset(const std::string& lowerName) {
    return lowerName == "utf-8" || lowerName == "utf8";
}

constexpr char32_t kReplacement = 0xFFFD;

// Appends one character in Windows-1252; in HTML a character the set lacks
// becomes a numeric reference, in plain text it cannot be held (false).
bool AppendNative(char32_t c, bool html, std::string& out) {
    unsigned char byte = 0;
    if (UnicodeToCp1252(c, byte)) {
        out += static_cast<char>(byte);
        return true;
    }
    if (!html) {
        return false;
    }
    // U+4E2D, for example, has no Windows-1252 byte and comes out as &#20013;.
    out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
    return true;
}

// Converts UTF-8 to Windows-1252; an invalid sequence counts as one replaced
// character per byte that cannot start or continue a sequence. False when
// plain text holds a character Windows-1252 cannot hold.
bool Utf8ToNative(const std::string& utf8, bool html, std::string& out) {
    out.clear();
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        char32_t c = 0;
        // The loop relies on this call moving `at` forward on failure as well as on success;
        // nothing else here advances it.
        if (!DecodeUtf8Character(utf8, at, c)) {
            c = kReplacement;
        } else if (c == 0xFEFF && out.empty()) {
            continue; // a byte-order mark says nothing about the text
        }
        if (!AppendNative(c, html, out)) {
            return false;
        }
    }
    return true;
}

// iconv_t is a bare handle whose failure mark is -1 rather than null, so the guard owns a heap
// copy of it: the descriptor is closed first, then the copy is freed.
struct IconvRelease {
    void operator()(iconv_t* cd) const {
        iconv_close(*cd);
        delete cd;
    }
};

// Converts `bytes` from `charset` to UTF-8 through iconv; invalid input bytes
// become U+FFFD. 0 when iconv does not know the charset.
int ToUtf8(const std::string& bytes, const std::string& charset, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", g_mime_charset_iconv_name(charset.c_str()));
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return 0;
    }
    std::unique_ptr<iconv_t, IconvRelease> guard(new iconv_t(cd));
    utf8.clear();
    std::string chunk(4096, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        // iconv advances `in` and `out` and lowers both counts, so the chunk size less outLeft is
        // what this round produced. Those bytes are valid even when the call reports an error,
        // which is why they are appended before the error is looked at.
        size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        // Saved at once, because the append below may allocate and change errno.
        const int error = errno;
        utf8.append(chunk.data(), chunk.size() - outLeft);
        if (done != static_cast<size_t>(-1)) {
            break;
        }
        // The chunk is full but the input is not used up: the next round goes on from `in` with an
        // empty chunk.
        if (error == E2BIG) {
            continue;
        }
        utf8 += "\xEF\xBF\xBD"; // EILSEQ or a sequence cut at the end
        if (error == EINVAL) {
            break;
        }
        // After EILSEQ `in` still points at the offending byte. Without this step the next round
        // would stop at the same place for ever.
        ++in;
        --inLeft;
        // Puts the descriptor back into its initial shift state, so that a stateful charset starts
        // afresh after the skipped byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return 1;
}

bool ContainsNoCase(const std::string& lowerText, const char* lowerNeedle) {
    return lowerText.find(lowerNeedle) != std::string::npos;
}

// The charset named by the first <meta> tag that names one, or "".
std::string FindMetaCharset(const std::string& lowerBody) {
    // Expects text already in lower case. In a tag with content="text/html; charset=iso-8859-2"
    // the name starts 8 characters after the match and stops at the closing quote, giving
    // iso-8859-2.
    size_t at = 0;
    while ((at = lowerBody.find("<meta", at)) != std::string::npos) {
        size_t end = lowerBody.find('>', at);
        if (end == std::string::npos) {
            end = lowerBody.size();
        }
        size_t name = lowerBody.find("charset=", at);
        // The search may run past this tag, so a match counts only when it lies before the tag's
        // end.
        if (name != std::string::npos && name < end) {
            size_t start = name + 8;
            while (start < end && (lowerBody[start] == '"' || lowerBody[start] == '\'' ||
                                   lowerBody[start] == ' ')) {
                ++start;
            }
            size_t stop = start;
            while (stop < end && (std::isalnum(static_cast<unsigned char>(lowerBody[stop])) ||
                                  lowerBody[stop] == '-' || lowerBody[stop] == '_' ||
                                  lowerBody[stop] == '.' || lowerBody[stop] == ':')) {
                ++stop;
            }
            if (stop > start) {
                return lowerBody.substr(start, stop - start);
            }
        }
        at = end;
    }
    return std::string();
}

} // namespace

CMimeDecoder::CMimeDecoder() {
    InitGMime();
}

CMimeDecoder::~CMimeDecoder() = default;

ComResult CMimeDecoder::PutProperty(const std::string& name, bool /*value*/) {
    m_errorText = "MIMEDecoder: unknown property \"" + name + "\"";
    return kComUnknownName;
}

ComResult CMimeDecoder::Invoke(const std::string& method, const std::vector<std::string>& args,
                               std::string& result) {
    result.clear();
    if (method == kMimeDecodeMethod) {
        // A wrong argument count returns before Decode runs, so the text of an earlier Decode
        // stays available.
        if (args.size() != 1) {
            m_errorText = "MIMEDecoder: Decode takes the part text as its one argument";
            return kComInvalidArgument;
        }
        return Decode(args[0], m_decodedText) ? kComOk : kComFail;
    }
    if (method == kMimeGetDecodedTextMethod) {
        if (!args.empty()) {
            m_errorText = "MIMEDecoder: GetDecodedText takes no argument";
            return kComInvalidArgument;
        }
        result = m_decodedText;
        return kComOk;
    }
    m_errorText = "MIMEDecoder: unknown method \"" + method + "\"";
    return kComUnknownName;
}

std::string CMimeDecoder::GetErrorText() const {
    return m_errorText;
}

int CMimeDecoder::Decode(const std::string& partText, std::string& decoded) {
    // Cleared before the input is read, so `decoded` must not be the string that `partText` refers
    // to.
    decoded.clear();
    m_errorText.clear();
    try {
        GObjectPtr<GMimeStream> input(
            g_mime_stream_mem_new_with_buffer(partText.data(), partText.size()));
        GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(input.get()));
        GObjectPtr<GMimeObject> object(g_mime_parser_construct_part(parser.get(), nullptr));
        if (!object) {
            m_errorText = "MIMEDecoder: the part text does not start with a MIME header";
            return 0;
        }
        // Borrowed from `object`, hence no release of its own.
        GMimeContentType* type = g_mime_object_get_content_type(object.get());
        // Multipart and message containers are not GMimePart objects, so this test must come
        // before the cast below.
        if (!GMIME_IS_PART(object.get())) {
            m_errorText = std::string("MIMEDecoder: a ") +
                          g_mime_content_type_get_media_type(type) + "/" +
                          g_mime_content_type_get_media_subtype(type) +
                          " part holds other parts, not one body";
            return 0;
        }

        std::string body;
        // A part without content leaves `body` empty and still succeeds with empty text.
        if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object.get()))) {
            GObjectPtr<GMimeStream> output(g_mime_stream_mem_new());
            if (g_mime_data_wrapper_write_to_stream(content, output.get()) < 0) {
                m_errorText = "MIMEDecoder: the body cannot be decoded";
                return 0;
            }
            // The array belongs to the output stream and goes away with it, so its bytes are
            // copied out inside this block.
            GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(output.get()));
            body.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
        }

        const bool typed = g_mime_object_get_header(object.get(), "Content-Type") != nullptr;
        std::string charset;
        bool html;
        if (typed) {
            html = g_mime_content_type_is_type(type, "text", "html");
            const char* parameter = g_mime_content_type_get_parameter(type, "charset");
            charset = parameter ? ToLower(parameter) : std::string();
        } else {
            html = ContainsNoCase(ToLower(body), "<html");
        }
        if (charset.empty() && html) {
            charset = FindMetaCharset(ToLower(body));
        }

        if (charset.empty() || IsNativeCharsetName(charset)) {
            decoded = std::move(body);
            return 1;
        }
        std::string utf8;
        // UTF-8 input skips iconv; its invalid bytes are dealt with in Utf8ToNative instead.
        if (IsUtf8Charset(charset)) {
            utf8 = std::move(body);
        } else if (!ToUtf8(body, charset, utf8)) {
            m_errorText = "MIMEDecoder: unknown character set \"" + charset + "\"";
            return 0;
        }
        if (!Utf8ToNative(utf8, html, decoded)) {
            // Drops the characters converted before the one that failed.
            decoded.clear();
            m_errorText = "MIMEDecoder: the plain text holds characters that Windows-1252 "
                          "cannot hold";
            return 0;
        }
        return 1;
    } catch (const std::exception& error) {
        decoded.clear();
        m_errorText = std::string("MIMEDecoder: ") + error.what();
        return 0;
    }
}
