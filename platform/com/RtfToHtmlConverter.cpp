/*
 * Turns RTF into a Windows-1252 HTML page in one pass over the tokens. Text bytes gather in
 * m_pendingBytes, are decoded before a token of another kind takes effect, and go through
 * Character to the destination of the current group. Body characters build m_paragraph, which the
 * end of a paragraph or cell moves into the page or into a table. The group stack carries the
 * formatting, so a closing brace brings back the state around it. Tables are held until they end,
 * then written into the cell around them or the body; Convert adds the page frame.
 */
#include "RtfToHtmlConverter.h"

#include "RtfCodePage.h"
#include "RtfTokenizer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

// Real documents nest a few dozen groups; the bound keeps hostile input from
// growing the state stack without end.
constexpr size_t kMaxGroupDepth = 1000;
// 24 half points are 12 points. Runs of this size get no font-size style.
constexpr int kDefaultHalfPoints = 24;
// Every run repeats its font's name and every paragraph of a link its target:
// the bounds keep the HTML within a fixed multiple of the RTF.
constexpr size_t kMaxFontName = 64;
constexpr size_t kMaxInstruction = 2048;
constexpr size_t kMaxCodePages = 16;
// Tables inside table cells, as deep as \itap says; past the bound a
// paragraph joins the deepest table allowed.
constexpr int kMaxTableNesting = 16;
// Indexed by the align numbers of ParaFormat and TableCell. Left is 0 and writes no style, so its
// entry is empty.
const char* const kAlignNames[] = {"", "center", "right", "justify"};

// Where the text of a group goes. A group opened inside another inherits the value, so everything
// nested in a Skip group is dropped with it.
enum class Destination { Body, Skip, FontTable, ColorTable, FieldInstruction };

// BodyCharacter compares a whole CharFormat with the one whose tags are open. A field added here
// takes part in that comparison through the defaulted operator, and a difference in it closes and
// reopens the tags.
struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0; // 1 superscript, -1 subscript
    int font = -1;
    int halfPoints = kDefaultHalfPoints;
    int color = 0;
    int background = 0;
    int link = -1; // index into the links found so far
    bool hidden = false;
    bool operator==(const CharFormat&) const = default;
};

struct ParaFormat {
    int align = 0; // 0 left, 1 centre, 2 right, 3 justified
    int leftIndent = 0;
    int nesting = 0; // 0 outside tables, else the table level of the paragraph's cell
};

// One entry of the brace stack. A new group starts as a copy of its parent except for `starred`
// and `first`, and changes made inside it vanish when it is popped.
struct Group {
    Destination destination = Destination::Body;
    CharFormat chr;
    ParaFormat para;
    int unicodeSkip = 1;
    // Index into m_fields, or -1 outside a field. The instruction and result groups inherit it
    // from the \field group, which is how the result finds its instruction.
    int field = -1;
    bool starred = false;   // \* seen: an unknown destination word skips the group
    bool nestedRow = false; // in \*\nesttableprops: the row definition of a nested table
    bool first = true;      // no control word seen yet in this group
};

struct Font {
    std::string name; // UTF-8
    int charset = 0;
};

struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
};

struct Field {
    std::string instruction; // UTF-8
    // Set once the instruction reaches its size limit and more text arrives; the field's result is
    // then shown without a link.
    bool overlong = false;
};

// Asked about a word that opens its group, so the same word further on in a group hides nothing.
// The comparison is exact, including case.
bool IsSkippedDestination(std::string_view word) {
    static const char* const kWords[] = {"annotation",    "atnauthor",
                                         "atndate",       "atnid",
                                         "author",        "bkmkend",
                                         "bkmkstart",     "buptim",
                                         "comment",       "creatim",
                                         "doccomm",       "filetbl",
                                         "footer",        "footerf",
                                         "footerl",       "footerr",
                                         "footnote",      "ftncn",
                                         "ftnsep",        "ftnsepc",
                                         "aftncn",        "aftnsep",
                                         "aftnsepc",      "header",
                                         "headerf",       "headerl",
                                         "headerr",       "info",
                                         "keywords",      "listoverridetable",
                                         "listtable",     "nonshppict",
                                         "object",        "operator",
                                         "pict",          "pn",
                                         "printim",       "private",
                                         "revtbl",        "revtim",
                                         "rxe",           "shp",
                                         "shppict",       "stylesheet",
                                         "subject",       "tc",
                                         "template",      "title",
                                         "txe",           "xe",
                                         "rsidtbl",       "pgdsctbl",
                                         "themedata",     "colorschememapping",
                                         "latentstyles",  "datastore",
                                         "xmlnstbl",      "generator",
                                         "mmathPr",       "fldtype",
                                         "userprops",     "docvar",
                                         "datafield",     "formfield",
                                         "picprop",       "blipuid",
                                         "wgrffmtfilter", "listpicture",
                                         "nonesttables"};
    for (const char* skipped : kWords) {
        if (word == skipped) {
            return true;
        }
    }
    return false;
}

// Returns 0 for a word that is not in the table, which the caller reads as "no such character".
uint32_t SpecialCharacter(std::string_view word) {
    struct Entry {
        const char* word;
        uint32_t codePoint;
    };
    static const Entry kEntries[] = {
        {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005}};
    for (const Entry& entry : kEntries) {
        if (word == entry.word) {
            return entry.codePoint;
        }
    }
    return 0;
}

// Takes twentieths of a point and expects no negative value, since the digits are built from the
// remainder. 250 gives 12 with rest 10, so 50 hundredths and "12.5pt"; 45 gives 2 with rest 5, so
// 25 hundredths and "2.25pt".
void AppendPoints(std::string& out, int64_t twentieths) {
    // Twips and half points both come out as points with at most two decimals.
    out += std::to_string(twentieths / 20);
    int64_t rest = twentieths % 20;
    if (rest != 0) {
        int64_t hundredths = rest * 5;
        out += '.';
        out += static_cast<char>('0' + hundredths / 10);
        if (hundredths % 10 != 0) {
            out += static_cast<char>('0' + hundredths % 10);
        }
    }
    out += "pt";
}

void AppendHex2(std::string& out, int value) {
    static const char kDigits[] = "0123456789ABCDEF";
    // The clamp keeps both digit lookups inside the table. 171 then splits into 10 and 11 and is
    // written "AB".
    value = std::clamp(value, 0, 255);
    out += kDigits[value >> 4];
    out += kDigits[value & 15];
}

// Appends one code point as HTML text in Windows-1252.
void AppendHtmlChar(std::string& out, uint32_t codePoint) {
    switch (codePoint) {
    case '&':
        out += "&amp;";
        return;
    case '<':
        out += "&lt;";
        return;
    case '>':
        out += "&gt;";
        return;
    case '"':
        out += "&quot;";
        return;
    case 0xA0:
        out += "&nbsp;";
        return;
    default:
        break;
    }
    // Control characters other than the tab have no place in HTML text and are dropped.
    if (codePoint < 0x20 && codePoint != '\t') {
        return;
    }
    // A surrogate half is not a character by itself, and a numeric reference to one would be
    // invalid.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
        codePoint = 0xFFFD;
    }
    // 0x80-0x9F are written as references: readers that take the text as
    // Latin-1, as the stored MIME header says, would see control characters.
    unsigned char byte = 0;
    if (CRtfCodePage::UnicodeToCp1252(codePoint, byte) && (byte < 0x80 || byte >= 0xA0)) {
        out += static_cast<char>(byte);
        return;
    }
    // The euro sign has the Windows-1252 byte 0x80 and so ends up here as &#8364;, while e-acute
    // has already left as the byte 0xE9.
    out += "&#" + std::to_string(codePoint) + ";";
}

void AppendHtmlUtf8(std::string& out, std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        AppendHtmlChar(out, CRtfCodePage::NextUtf8(utf8, pos));
    }
}

// Reads the target of a HYPERLINK field instruction: the first argument, with
// the \l switch naming a bookmark. Empty when the field is no hyperlink.
std::string HyperlinkTarget(std::string_view instruction) {
    // HYPERLINK "page.htm" \l "part2" gives page.htm#part2, and with the \l switch alone the
    // result is #part2.
    size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < instruction.size() && (instruction[pos] == ' ' || instruction[pos] == '\t')) {
            ++pos;
        }
    };
    auto readArgument = [&] {
        std::string argument;
        skipSpace();
        if (pos < instruction.size() && instruction[pos] == '"') {
            ++pos;
            while (pos < instruction.size() && instruction[pos] != '"') {
                // Inside quotes a backslash makes the next character literal, so a doubled
                // backslash in a path is read as one.
                if (instruction[pos] == '\\' && pos + 1 < instruction.size()) {
                    ++pos;
                }
                argument += instruction[pos++];
            }
            // Steps over the closing quote. When the quote is missing, `pos` ends up one past the
            // end, so tests on it compare with < or >= and not for equality.
            ++pos;
        } else {
            while (pos < instruction.size() && instruction[pos] != ' ' &&
                   instruction[pos] != '\t') {
                argument += instruction[pos++];
            }
        }
        return argument;
    };
    skipSpace();
    std::string keyword = readArgument();
    std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (keyword != "HYPERLINK") {
        return {};
    }
    std::string target;
    std::string bookmark;
    while (true) {
        skipSpace();
        if (pos >= instruction.size()) {
            break;
        }
        if (instruction[pos] == '\\' && pos + 1 < instruction.size()) {
            char option = instruction[pos + 1];
            pos += 2;
            if (option == 'l') {
                // The argument of \l is kept as the bookmark. Those of \o and \t are read and
                // thrown away, because otherwise the loop would take them for the link target.
                bookmark = readArgument();
            } else if (option == 'o' || option == 't') {
                readArgument();
            }
            continue;
        }
        std::string argument = readArgument();
        // The first free argument wins; further ones are consumed and ignored.
        if (target.empty()) {
            target = argument;
        }
    }
    if (!bookmark.empty()) {
        target += "#" + bookmark;
    }
    return target;
}

// Stored HTML reaches browsers: a link may not run script.
bool IsSafeLink(const std::string& target) {
    size_t colon = target.find(':');
    size_t stop = target.find_first_of("/?#");
    // A colon marks a scheme only when it comes before the first slash, question mark or hash:
    // "dir/a:b" counts as relative.
    if (colon == std::string::npos || (stop != std::string::npos && stop < colon)) {
        return true; // relative
    }
    std::string scheme = target.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A list of what is allowed, so a scheme missing from it loses its link while the text stays.
    // The letter of a drive path such as c:\dir is read as a scheme too and is refused.
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "ftp" ||
           scheme == "file" || scheme == "news" || scheme == "notes";
}

// A finished cell. `right` and `width` hold real values once `bounded` is set, that is when the
// row definition had a \cellx for it.
struct TableCell {
    std::string html;
    int align = 0;
    int64_t width = 0; // twips, 0 when unknown
    int64_t right = 0; // the right boundary, when known
    bool bounded = false;
    int rowSpan = 1;
    bool merged = false; // continues the cell above it, which spans its row
    // Position in Table::rows of the topmost cell of the vertical merge, meaningful when `merged`
    // is set.
    size_t originRow = 0;
    size_t originCell = 0;
};
struct CellDefinition {
    int64_t right; // \cellx, twips
    int merge;     // 0, 1 first of a vertical merge (\clvmgf), 2 continuing one (\clvmrg)
};
// A table being read. Its rows are written when it ends, once every row span
// is known: into the body, or into the cell of the table around it.
struct Table {
    std::string cell; // HTML of the cell being read
    bool cellHasContent = false;
    bool cellEndsInTable = false; // a table inside it was the last thing written
    std::vector<TableCell> rowCells;
    int64_t rowLeft = 0;                            // \trleft of the row definition, twips
    // Kept when a row ends and cleared by \trowd, so a row without a definition of its own reuses
    // the one before it.
    std::vector<CellDefinition> rowCellDefinitions; // of the row definition
    int cellMerge = 0;                              // \clvmgf or \clvmrg before the next \cellx
    std::vector<std::vector<TableCell>> rows;
};

class RtfReader {
public:
    bool Read(std::string_view rtf, std::string& body, std::string& error);

private:
    bool Fail(std::string& error, const char* text);
    Group& Top() { return m_groups.back(); }
    const Group& Top() const { return m_groups.back(); }
    void ControlWord(const RtfToken& token);
    void ControlSymbol(char symbol);
    void AddBytes(std::string_view bytes);
    void FlushBytes();
    void Character(uint32_t codePoint);
    void BodyCharacter(uint32_t codePoint);
    void UnicodeCharacter(int32_t parameter);
    int CurrentCodePage() const;
    CRtfCodePage& CodePage(int codePage);
    void EndParagraph();
    // The open table of `level` (1 the outermost), opened when needed.
    Table& TableAt(int level);
    // The table a row definition word is for: a nested one inside
    // \*\nesttableprops, else the outermost.
    Table& RowTable();
    // \nestcell and \nestrow speak of a table inside a table, so the level is at least 2 even when
    // no \itap gave a depth.
    int NestedLevel() const { return std::max(Top().para.nesting, 2); }
    void AddToCell(Table& table, const std::string& html, bool block);
    void EndCell(int level);
    void EndRow(int level);
    // Closes the tables deeper than `keep` levels.
    void CloseTables(size_t keep);
    void Finish();
    void OpenFormat(const CharFormat& format);
    void CloseFormat();
    void CloseLink();
    std::string ParagraphStyle(const ParaFormat& para) const;

    std::vector<Group> m_groups;
    std::map<int, Font> m_fonts;
    // Indexed by the numbers that \cf, \cb and \highlight give. A red of -1 marks an entry without
    // components, which stands for the automatic colour.
    std::vector<Color> m_colors;
    Color m_color;
    bool m_colorSet = false;
    int m_fontNumber = 0;
    std::vector<Field> m_fields;
    std::vector<std::string> m_links; // UTF-8 targets
    int m_ansiCodePage = 1252;
    std::map<int, std::unique_ptr<CRtfCodePage>> m_codePages;
    // Collects text and \'hh bytes across tokens, so a double-byte character whose two bytes
    // arrive in separate tokens is decoded whole.
    std::string m_pendingBytes;
    int m_pendingCodePage = 0;
    std::vector<uint32_t> m_decoded;
    uint32_t m_highSurrogate = 0;
    int64_t m_skip = 0; // fallback characters still to skip after \u

    // Set by Read to the caller's string and not owned.
    std::string* m_body = nullptr;
    std::string m_paragraph; // HTML of the paragraph being read
    bool m_paragraphHasContent = false;
    bool m_formatOpen = false;
    CharFormat m_openFormat;
    // The closing tags for the open format, innermost first.
    std::string m_closeTags;
    int m_openLink = -1;
    std::vector<Table> m_tables; // the open tables, the outermost first
};

bool RtfReader::Read(std::string_view rtf, std::string& body, std::string& error) {
    // White space before the first brace is tolerated. Because the text from there must begin with
    // {\rtf, the first token opens a group, and the handlers can use Top without testing for an
    // empty stack.
    size_t start = rtf.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || rtf.substr(start, 5) != "{\\rtf") {
        return Fail(error, "The input is not RTF text.");
    }
    m_body = &body;
    CRtfTokenizer tokenizer(rtf.substr(start));
    RtfToken token;
    bool rootClosed = false;
    while (!rootClosed && tokenizer.Next(token)) {
        if (m_skip > 0) {
            if (token.type == RtfTokenType::Text) {
                size_t count = static_cast<size_t>(
                    std::min<int64_t>(m_skip, static_cast<int64_t>(token.text.size())));
                m_skip -= static_cast<int64_t>(count);
                token.text.remove_prefix(count);
                if (token.text.empty()) {
                    continue;
                }
            } else if (token.type != RtfTokenType::GroupStart &&
                       token.type != RtfTokenType::GroupEnd) {
                // A hex byte, control word or control symbol counts as one fallback character.
                --m_skip;
                continue;
            } else {
                // A brace ends the skipping early; swallowing it would put the group stack out of
                // step with the text.
                m_skip = 0;
            }
        }
        // Pending bytes must be delivered while the group they were read in is still on top with
        // its format unchanged, so this comes before the token is handled.
        if (token.type != RtfTokenType::Text && token.type != RtfTokenType::HexByte) {
            FlushBytes();
        }
        switch (token.type) {
        case RtfTokenType::GroupStart:
            if (m_groups.size() >= kMaxGroupDepth) {
                return Fail(error, "The RTF groups are nested too deeply.");
            }
            if (m_groups.empty()) {
                m_groups.emplace_back();
            } else {
                Group group = Top();
                group.starred = false;
                group.first = true;
                m_groups.push_back(group);
            }
            break;
        case RtfTokenType::GroupEnd:
            if (m_groups.size() == 1) {
                // The root group stays on the stack, because Finish still reads its paragraph
                // format. Whatever follows the closing brace is not read.
                Finish();
                rootClosed = true;
            } else {
                // Takes in a last colour that was not closed by a semicolon.
                if (Top().destination == Destination::ColorTable && m_colorSet) {
                    m_colors.push_back(m_color);
                    m_colorSet = false;
                }
                m_groups.pop_back();
            }
            break;
        case RtfTokenType::ControlWord:
            ControlWord(token);
            break;
        case RtfTokenType::ControlSymbol:
            ControlSymbol(token.symbol);
            break;
        case RtfTokenType::HexByte:
            AddBytes(std::string_view(reinterpret_cast<const char*>(&token.byte), 1));
            break;
        case RtfTokenType::Text:
            AddBytes(token.text);
            break;
        case RtfTokenType::Binary:
            break; // picture and object data only
        }
        if (!m_groups.empty()) {
            // True only for the token right after an opening brace. \* uses that up as well, but
            // sets `starred`, so the word after it is still treated as the one that names the
            // destination.
            Top().first = token.type == RtfTokenType::GroupStart;
        }
    }
    // Checked before the unclosed groups, since a tokenizer error also ends the loop early and
    // would otherwise be reported as a missing brace.
    if (tokenizer.HasError()) {
        return Fail(error, tokenizer.GetErrorText().c_str());
    }
    if (!rootClosed) {
        return Fail(error, "The RTF text ends before its groups are closed.");
    }
    return true;
}

bool RtfReader::Fail(std::string& error, const char* text) {
    error = text;
    return false;
}

void RtfReader::ControlWord(const RtfToken& token) {
    Group& group = Top();
    std::string_view word = token.word;
    int32_t value = token.parameter;
    // A toggle word without a number, or with a nonzero one, switches on; \b0 switches off.
    bool on = !token.hasParameter || value != 0;
    if (group.destination == Destination::Skip) {
        return;
    }
    // A word names a destination only at the start of its group or right after \*. Elsewhere it
    // falls through to the formatting words below.
    if (group.first || group.starred) {
        bool starred = group.starred;
        group.starred = false;
        if (word == "fldinst") {
            group.destination = Destination::FieldInstruction;
            return;
        }
        if (word == "fldrslt") {
            group.destination = Destination::Body;
            // The instruction group was closed and its bytes decoded before this word, so the
            // target can be read now. A missing, refused or overlong target leaves the link index
            // as it was, and the result text is shown either way.
            if (group.field >= 0 && !m_fields[group.field].overlong) {
                std::string target = HyperlinkTarget(m_fields[group.field].instruction);
                if (!target.empty() && IsSafeLink(target)) {
                    m_links.push_back(target);
                    group.chr.link = static_cast<int>(m_links.size()) - 1;
                }
            }
            return;
        }
        if (word == "fonttbl") {
            group.destination = Destination::FontTable;
            return;
        }
        if (word == "nesttableprops") {
            // The destination stays as it is, so the row definition words inside the group are
            // still acted on and RowTable sends them to the nested table.
            group.nestedRow = true;
            return;
        }
        if (word == "colortbl") {
            group.destination = Destination::ColorTable;
            m_colorSet = false;
            return;
        }
        // Comes after the destinations handled above, so those keep working when \* precedes them;
        // any other starred word hides its group.
        if (starred || IsSkippedDestination(word)) {
            group.destination = Destination::Skip;
            return;
        }
    }
    if (group.destination == Destination::FontTable) {
        if (word == "f") {
            m_fontNumber = value;
            // Creates the entry even if neither a charset nor a name follows.
            m_fonts[m_fontNumber];
        } else if (word == "fcharset") {
            m_fonts[m_fontNumber].charset = value;
        }
        return;
    }
    if (group.destination == Destination::ColorTable) {
        int component = std::clamp(value, 0, 255);
        if (word == "red") {
            m_color.red = component;
            m_colorSet = true;
        } else if (word == "green") {
            m_color.green = component;
            m_colorSet = true;
        } else if (word == "blue") {
            m_color.blue = component;
            m_colorSet = true;
        }
        return;
    }
    if (word == "u") {
        UnicodeCharacter(value);
        m_skip = group.unicodeSkip;
        return;
    }
    if (group.destination == Destination::FieldInstruction) {
        return;
    }
    CharFormat& chr = group.chr;
    ParaFormat& para = group.para;
    if (word == "par" || word == "sect" || word == "page") {
        EndParagraph();
    } else if (word == "line") {
        BodyCharacter('\n');
    } else if (word == "tab") {
        BodyCharacter('\t');
    } else if (word == "cell") {
        EndCell(1);
    } else if (word == "nestcell") {
        EndCell(NestedLevel());
    } else if (word == "row") {
        EndRow(1);
    } else if (word == "nestrow") {
        EndRow(NestedLevel());
    } else if (word == "b") {
        chr.bold = on;
    } else if (word == "i") {
        chr.italic = on;
    } else if (word == "ulnone") {
        chr.underline = false;
    } else if (word.substr(0, 2) == "ul" && word != "ulc") {
        chr.underline = on;
    } else if (word == "strike" || word == "striked") {
        chr.strike = on;
    } else if (word == "v" || word == "webhidden") {
        chr.hidden = on;
    } else if (word == "super") {
        chr.vertical = 1;
    } else if (word == "sub") {
        chr.vertical = -1;
    } else if (word == "up" || word == "dn") {
        // Raised or lowered by half points, as some word processors write
        // super- and subscript; \up6 without a number.
        chr.vertical = token.hasParameter && value == 0 ? 0 : word == "up" ? 1 : -1;
    } else if (word == "nosupersub") {
        chr.vertical = 0;
    } else if (word == "f") {
        chr.font = value;
    } else if (word == "fs") {
        chr.halfPoints = token.hasParameter ? value : kDefaultHalfPoints;
    } else if (word == "cf") {
        chr.color = value;
    } else if (word == "cb" || word == "highlight" || word == "chcbpat") {
        chr.background = value;
    } else if (word == "plain") {
        // \plain resets the character format, but the link comes from the field around the text
        // and must survive it.
        int link = chr.link;
        chr = CharFormat();
        chr.link = link;
    } else if (word == "pard") {
        para = ParaFormat();
    } else if (word == "ql") {
        para.align = 0;
    } else if (word == "qc") {
        para.align = 1;
    } else if (word == "qr") {
        para.align = 2;
    } else if (word == "qj") {
        para.align = 3;
    } else if (word == "li") {
        para.leftIndent = value;
    } else if (word == "intbl") {
        // Raises the depth to 1 but does not lower a greater one already set by \itap.
        para.nesting = std::max(para.nesting, 1);
    } else if (word == "itap") {
        para.nesting = std::clamp(value, 0, kMaxTableNesting);
    } else if (word == "trowd") {
        Table& table = RowTable();
        table.rowCellDefinitions.clear();
        table.rowLeft = 0;
        table.cellMerge = 0;
    } else if (word == "trleft") {
        RowTable().rowLeft = value;
    } else if (word == "clvmgf" || word == "clvmrg") {
        RowTable().cellMerge = word == "clvmgf" ? 1 : 2;
    } else if (word == "cellx") {
        Table& table = RowTable();
        // \cellx completes one cell definition: the merge word before it belongs to this cell, and
        // the reset keeps it from reaching the next.
        table.rowCellDefinitions.push_back({value, table.cellMerge});
        table.cellMerge = 0;
    } else if (word == "uc") {
        group.unicodeSkip = std::max(0, value);
    } else if (word == "field") {
        // Fields are appended and not removed, so the index held by a group stays valid until the
        // end of the text.
        m_fields.emplace_back();
        group.field = static_cast<int>(m_fields.size()) - 1;
    } else if (word == "ansicpg") {
        m_ansiCodePage = value;
    } else if (word == "mac") {
        m_ansiCodePage = 10000;
    } else if (word == "pc") {
        m_ansiCodePage = 437;
    } else if (word == "pca") {
        m_ansiCodePage = 850;
    } else if (uint32_t special = SpecialCharacter(word)) {
        BodyCharacter(special);
    }
}

void RtfReader::ControlSymbol(char symbol) {
    Group& group = Top();
    if (group.destination == Destination::Skip) {
        return;
    }
    switch (symbol) {
    case '*':
        // Anywhere but at the start of a group \* has no effect.
        if (group.first) {
            group.starred = true;
        }
        break;
    case '\\':
    case '{':
    case '}':
        AddBytes(std::string_view(&symbol, 1));
        break;
    case '~':
        Character(0xA0);
        break;
    case '_':
        Character('-');
        break;
    // A backslash before a line break ends the paragraph as \par does.
    case '\n':
        if (group.destination == Destination::Body) {
            EndParagraph();
        }
        break;
    case '\t':
        Character('\t');
        break;
    default:
        break; // \- optional hyphen, \: index entry, \| formula
    }
}

void RtfReader::AddBytes(std::string_view bytes) {
    Group& group = Top();
    if (group.destination == Destination::Skip) {
        return;
    }
    if (group.destination == Destination::ColorTable) {
        for (char c : bytes) {
            if (c == ';') {
                // A semicolon closes one colour entry. In ";\red255\green0\blue0;" the first,
                // without components, becomes entry 0 with -1 values and the second becomes entry
                // 1, so \cf1 selects red.
                m_colors.push_back(m_colorSet ? m_color : Color{-1, -1, -1});
                m_color = Color();
                m_colorSet = false;
            }
        }
        return;
    }
    int codePage = CurrentCodePage();
    // The buffer is decoded with a single code page, so bytes of another page may not join it.
    if (!m_pendingBytes.empty() && codePage != m_pendingCodePage) {
        FlushBytes();
    }
    m_pendingCodePage = codePage;
    m_pendingBytes.append(bytes);
}

// Must run while the group the bytes came from is on top, since Character looks at that group for
// destination and format.
void RtfReader::FlushBytes() {
    if (m_pendingBytes.empty()) {
        return;
    }
    m_decoded.clear();
    CodePage(m_pendingCodePage).Decode(m_pendingBytes, m_decoded);
    m_pendingBytes.clear();
    for (uint32_t codePoint : m_decoded) {
        Character(codePoint);
    }
}

int RtfReader::CurrentCodePage() const {
    const Group& group = m_groups.back();
    // Inside the font table the font being defined decides, so a font's name is decoded with its
    // own charset.
    int font = group.destination == Destination::FontTable ? m_fontNumber : group.chr.font;
    auto found = m_fonts.find(font);
    if (found != m_fonts.end()) {
        int codePage = CRtfCodePage::CodePageFromCharset(found->second.charset);
        if (codePage != 0) {
            return codePage;
        }
    }
    return m_ansiCodePage;
}

CRtfCodePage& RtfReader::CodePage(int codePage) {
    // A document names a handful of code pages; past the bound hostile input
    // gets Windows-1252 rather than one decoder per number it names.
    auto found = m_codePages.find(codePage);
    if (found == m_codePages.end()) {
        if (m_codePages.size() >= kMaxCodePages) {
            // Windows-1252 may still be added once the bound is reached, so the map holds at most
            // one decoder more than the bound.
            codePage = 1252;
            found = m_codePages.find(codePage);
        }
        if (found == m_codePages.end()) {
            found = m_codePages.emplace(codePage, std::make_unique<CRtfCodePage>(codePage)).first;
        }
    }
    return *found->second;
}

// Routes a character to the destination of the group it was read in; bytes are
// decoded before any token that could change the group or its destination.
void RtfReader::Character(uint32_t codePoint) {
    m_highSurrogate = 0; // a surrogate half pairs only with the \u right after it
    Destination destination = Top().destination;
    switch (destination) {
    case Destination::Body:
        BodyCharacter(codePoint);
        break;
    case Destination::FontTable:
        if (codePoint == ';') {
            // The semicolon ends the name. With -1 further text is ignored until the next \f names
            // a font.
            m_fontNumber = -1;
        } else if (m_fontNumber >= 0 && codePoint >= 0x20 &&
                   m_fonts[m_fontNumber].name.size() < kMaxFontName) {
            CRtfCodePage::AppendUtf8(m_fonts[m_fontNumber].name, codePoint);
        }
        break;
    case Destination::FieldInstruction:
        if (Top().field >= 0) {
            Field& field = m_fields[Top().field];
            if (field.instruction.size() < kMaxInstruction) {
                CRtfCodePage::AppendUtf8(field.instruction, codePoint);
            } else {
                field.overlong = true; // a cut target would be a wrong one
            }
        }
        break;
    default:
        break;
    }
}

void RtfReader::UnicodeCharacter(int32_t parameter) {
    uint32_t codePoint =
        parameter < 0 ? static_cast<uint32_t>(parameter + 65536) : static_cast<uint32_t>(parameter);
    if (parameter < -32768 || codePoint > 0xFFFF) {
        codePoint = 0xFFFD;
    }
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        m_highSurrogate = codePoint;
        return;
    }
    if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
        // A low half without a high one before it is dropped.
        if (m_highSurrogate == 0) {
            return;
        }
        // Each half carries ten bits. For 0xD83D and 0xDE00 that is 0x3D shifted to 0xF400, plus
        // 0x200, plus 0x10000, which makes U+1F600.
        codePoint = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (codePoint - 0xDC00);
    }
    m_highSurrogate = 0;
    Character(codePoint);
}

void RtfReader::BodyCharacter(uint32_t codePoint) {
    // Hidden text stops here, before a tag is opened, so it leaves no empty elements behind.
    if (Top().destination != Destination::Body || Top().chr.hidden) {
        return;
    }
    // Word writes list bullets in the Symbol font, as its byte or its private code point.
    auto font = m_fonts.find(Top().chr.font);
    if (codePoint == 0xF0B7 ||
        (codePoint == 0xB7 && font != m_fonts.end() && font->second.charset == 2)) {
        codePoint = 0x2022;
    }
    const CharFormat& format = Top().chr;
    // The anchor encloses the format tags, so those must be closed before the link changes or the
    // tags would overlap.
    if (m_openLink != format.link) {
        CloseFormat();
        CloseLink();
        if (format.link >= 0) {
            m_paragraph += "<a href=\"";
            AppendHtmlUtf8(m_paragraph, m_links[format.link]);
            m_paragraph += "\">";
            m_openLink = format.link;
        }
    }
    // Tags are opened by the first character that needs them, not by the control word. Format
    // changes without text between them therefore write nothing, and neighbouring runs of equal
    // format share one set of tags.
    if (!m_formatOpen || !(m_openFormat == format)) {
        CloseFormat();
        OpenFormat(format);
    }
    if (codePoint == '\n') {
        m_paragraph += "<br>";
    } else {
        AppendHtmlChar(m_paragraph, codePoint);
    }
    m_paragraphHasContent = true;
}

void RtfReader::OpenFormat(const CharFormat& format) {
    m_formatOpen = true;
    m_openFormat = format;
    m_closeTags.clear();
    auto open = [&](const char* tag) {
        m_paragraph += "<";
        m_paragraph += tag;
        m_paragraph += ">";
        // Inserted at the front, so the tags close in reverse order: bold and italic leave
        // "</i></b>".
        m_closeTags.insert(0, std::string("</") + tag + ">");
    };
    if (format.bold) {
        open("b");
    }
    if (format.italic) {
        open("i");
    }
    if (format.underline) {
        open("u");
    }
    if (format.strike) {
        open("s");
    }
    if (format.vertical != 0) {
        open(format.vertical > 0 ? "sup" : "sub");
    }
    std::string style;
    auto found = m_fonts.find(format.font);
    if (found != m_fonts.end() && !found->second.name.empty()) {
        style += "font-family:'";
        std::string name;
        AppendHtmlUtf8(name, found->second.name);
        for (char c : name) {
            if (c != '\'' && c != ';') {
                style += c;
            }
        }
        style += "';";
    }
    if (format.halfPoints != kDefaultHalfPoints && format.halfPoints > 0) {
        style += "font-size:";
        // One half point is ten twentieths: \fs21 gives 210, written as 10.5pt. The cap bounds the
        // size a document can ask for.
        AppendPoints(style, static_cast<int64_t>(std::min(format.halfPoints, 3276)) * 10);
        style += ';';
    }
    auto color = [&](const char* property, int index) {
        // Index 0, an index beyond the table and an entry without components all write no style,
        // which leaves the reader's default colour.
        if (index > 0 && static_cast<size_t>(index) < m_colors.size() && m_colors[index].red >= 0) {
            style += property;
            style += ":#";
            AppendHex2(style, m_colors[index].red);
            AppendHex2(style, m_colors[index].green);
            AppendHex2(style, m_colors[index].blue);
            style += ';';
        }
    };
    color("color", format.color);
    color("background-color", format.background);
    if (!style.empty()) {
        // Removes the last semicolon. The attribute stands in double quotes, which is why the font
        // name above uses single ones.
        style.pop_back();
        m_paragraph += "<span style=\"" + style + "\">";
        m_closeTags.insert(0, "</span>");
    }
}

// Does nothing when no format is open, so callers need not check. The next character opens the
// tags again, even for the same format.
void RtfReader::CloseFormat() {
    if (m_formatOpen) {
        m_paragraph += m_closeTags;
        m_closeTags.clear();
        m_formatOpen = false;
    }
}

// Call CloseFormat first, because the format tags sit inside the anchor.
void RtfReader::CloseLink() {
    if (m_openLink >= 0) {
        m_paragraph += "</a>";
        m_openLink = -1;
    }
}

std::string RtfReader::ParagraphStyle(const ParaFormat& para) const {
    std::string style;
    if (para.align > 0) {
        style += "text-align:";
        style += kAlignNames[para.align];
        style += ';';
    }
    if (para.leftIndent > 0) {
        style += "margin-left:";
        // Indents are twips, so 720 becomes 36pt; the cap of 31680 is 1584pt. Zero and negative
        // indents write no margin.
        AppendPoints(style, std::min(para.leftIndent, 31680));
        style += ';';
    }
    if (style.empty()) {
        return style;
    }
    style.pop_back();
    // Starts with a space so that the result, empty or not, can follow the tag name directly.
    return " style=\"" + style + "\"";
}

void RtfReader::EndParagraph() {
    // Tags may not reach across the paragraph's end. A run that goes on into the next paragraph is
    // reopened by its first character.
    CloseFormat();
    CloseLink();
    const ParaFormat& para = Top().para;
    // Ends the tables deeper than this paragraph before it is written, which keeps them in
    // document order. A depth of 0 closes them all.
    CloseTables(static_cast<size_t>(para.nesting));
    if (para.nesting > 0) {
        Table& table = TableAt(para.nesting);
        // Paragraphs within a cell are parted by a line break. None is needed after a nested
        // table, which already ends its line.
        if (table.cellHasContent && !table.cellEndsInTable) {
            table.cell += "<br>";
        }
        // An empty paragraph also marks the cell as having content, so blank lines between
        // paragraphs are kept.
        AddToCell(table, m_paragraph, false);
    } else {
        *m_body += "<p" + ParagraphStyle(para) + ">";
        *m_body += m_paragraphHasContent ? m_paragraph : "<br>";
        *m_body += "</p>\n";
    }
    m_paragraph.clear();
    m_paragraphHasContent = false;
}

// Levels start at 1. Opening a table may move the others in memory, so a reference from an earlier
// call does not outlast one that opens a deeper level.
Table& RtfReader::TableAt(int level) {
    while (m_tables.size() < static_cast<size_t>(level)) {
        m_tables.emplace_back();
    }
    return m_tables[static_cast<size_t>(level) - 1];
}

Table& RtfReader::RowTable() {
    return TableAt(Top().nestedRow ? NestedLevel() : 1);
}

void RtfReader::AddToCell(Table& table, const std::string& html, bool block) {
    table.cell += html;
    table.cellHasContent = true;
    table.cellEndsInTable = block;
}

void RtfReader::EndCell(int level) {
    CloseFormat();
    CloseLink();
    // Tables nested in this cell are finished first, so their HTML is part of the cell before it
    // is stored.
    CloseTables(static_cast<size_t>(level));
    Table& table = TableAt(level);
    // Text after the last \par of the cell. Nothing is added when there is none, so a cell does
    // not gain a blank line at its end.
    if (m_paragraphHasContent) {
        if (table.cellHasContent && !table.cellEndsInTable) {
            table.cell += "<br>";
        }
        AddToCell(table, m_paragraph, false);
    }
    m_paragraph.clear();
    m_paragraphHasContent = false;
    TableCell cell;
    cell.html = std::move(table.cell);
    // HTML aligns the cell as a whole, so the paragraph format in force at the cell's end decides.
    cell.align = Top().para.align;
    table.rowCells.push_back(std::move(cell));
    table.cell.clear();
    table.cellHasContent = false;
    table.cellEndsInTable = false;
}

void RtfReader::EndRow(int level) {
    CloseTables(static_cast<size_t>(level));
    Table& table = TableAt(level);
    // Text behind the last cell mark becomes one more cell.
    if (table.cellHasContent || m_paragraphHasContent) {
        EndCell(level);
    }
    if (table.rowCells.empty()) {
        return; // a row mark without cells
    }
    int64_t left = table.rowLeft;
    const std::vector<TableCell>* above = table.rows.empty() ? nullptr : &table.rows.back();
    // Cells and definitions pair up by position. A cell without a definition keeps width 0 and
    // cannot take part in a merge.
    for (size_t i = 0; i < table.rowCells.size() && i < table.rowCellDefinitions.size(); ++i) {
        TableCell& cell = table.rowCells[i];
        const CellDefinition& definition = table.rowCellDefinitions[i];
        // \cellx gives right edges, so a width is the distance from the previous edge. With
        // \trleft-108 and edges at 2000 and 5000 the widths are 2108 and 3000.
        cell.width = definition.right - left;
        cell.right = definition.right;
        cell.bounded = true;
        left = definition.right;
        // A continuing cell in the first row has nothing above it and stays an ordinary cell.
        if (definition.merge != 2 || above == nullptr) {
            continue;
        }
        // A continued cell joins the cell above it with the same boundary.
        auto upper =
            std::find_if(above->begin(), above->end(), [&cell](const TableCell& candidate) {
                // Matched by right edge and not by position, since the rows of one table may have
                // different numbers of cells.
                return candidate.bounded && candidate.right == cell.right;
            });
        if (upper == above->end()) {
            continue;
        }
        cell.merged = true;
        // The current row is not stored yet, so size less one is the row above. If the cell there
        // is itself merged, its origin is taken over: in a merge of three rows, the second and
        // third both point at the first, whose rowSpan grows to 3.
        cell.originRow = upper->merged ? upper->originRow : table.rows.size() - 1;
        cell.originCell =
            upper->merged ? upper->originCell : static_cast<size_t>(upper - above->begin());
        TableCell& origin = table.rows[cell.originRow][cell.originCell];
        ++origin.rowSpan;
        if (!cell.html.empty()) {
            origin.html += "<br>" + cell.html; // no word is lost to the merge
        }
    }
    // Has to come after the loop, because `above` points into `rows` and growing it could move the
    // rows.
    table.rows.push_back(std::move(table.rowCells));
    table.rowCells.clear();
}

void RtfReader::CloseTables(size_t keep) {
    while (m_tables.size() > keep) {
        const int level = static_cast<int>(m_tables.size());
        Table& table = m_tables.back();
        // A row without its end mark is completed here. This table is the deepest one open, so the
        // calls made by EndRow open and close none, and `table` stays valid.
        if (!table.rowCells.empty() || table.cellHasContent) {
            EndRow(level);
        }
        std::string html;
        if (!table.rows.empty()) {
            html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n";
            for (const std::vector<TableCell>& row : table.rows) {
                html += "<tr>";
                for (const TableCell& cell : row) {
                    // The rowspan of the origin cell covers this place; writing a cell here as
                    // well would push the rest of the row to the right.
                    if (cell.merged) {
                        continue;
                    }
                    std::string style;
                    if (cell.width > 0) {
                        style += "width:";
                        AppendPoints(style, std::min<int64_t>(cell.width, 31680));
                        style += ';';
                    }
                    if (cell.align > 0) {
                        style += "text-align:";
                        style += kAlignNames[cell.align];
                        style += ';';
                    }
                    html += "<td";
                    if (cell.rowSpan > 1) {
                        html += " rowspan=\"" + std::to_string(cell.rowSpan) + "\"";
                    }
                    if (!style.empty()) {
                        style.pop_back();
                        html += " style=\"" + style + "\"";
                    }
                    html += ">" + cell.html + "</td>";
                }
                html += "</tr>\n";
            }
            html += "</table>\n";
        }
        // The table is removed first, so that the back of the stack is the table around it. Its
        // HTML is already in a local string.
        m_tables.pop_back();
        // A table opened but left without rows, for instance by a row definition alone, writes
        // nothing.
        if (html.empty()) {
            continue;
        }
        if (m_tables.empty()) {
            *m_body += html;
        } else {
            AddToCell(m_tables.back(), html, true);
        }
    }
}

// Delivers text that no \par or \cell closed, to a cell or a paragraph according to its depth, and
// then writes the tables still open.
void RtfReader::Finish() {
    const int nesting = Top().para.nesting;
    if (m_paragraphHasContent) {
        if (nesting > 0) {
            EndCell(nesting);
        } else {
            EndParagraph();
        }
    }
    CloseTables(0);
}

} // namespace

bool CRtfToHtmlConverter::Convert(std::string_view rtf, std::string& html) {
    m_errorText.clear();
    // Cleared before `rtf` is read, so `rtf` must not be a view of the same string.
    html.clear();
    // Built apart from `html`, so a failure halfway leaves the caller's string empty.
    std::string body;
    RtfReader reader;
    if (!reader.Read(rtf, body, m_errorText)) {
        return false;
    }
    // The declared charset must match the bytes AppendHtmlChar writes, or characters from 0xA0 up
    // would be misread.
    html = "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=windows-1252\">\n</head>\n<body>\n";
    html += body;
    html += "</body>\n</html>\n";
    return true;
}
