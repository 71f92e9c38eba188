#include "HtmlToRtfConverter.h"

#include "HtmlTagScanner.h"
#include "HtmlToRtfStyle.h"
#include "RtfCodePage.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kDefaultHalfPoints = 24;
constexpr int kTextWidth = 9360; // twips between the default margins of a Letter page
constexpr int kMaxTableWidth = 31680;
constexpr int kListIndent = 720;
constexpr int kBulletHang = 360;
// A link's target is written again in every paragraph the link spans; longer
// targets than any browser takes are kept as text only.
constexpr size_t kMaxLinkTarget = 2048;
// libxml2's HTML parser checks each attribute of an element against those
// before it; the attributes past this many are dropped before it parses.
constexpr int kMaxAttributes = 100;

// Inherited by copy: an element starts from its parent's values, and what it does not set stays as
// it was. `font` is an index into m_fonts and `link` one into m_links, with -1 for no link.
// `color` is a colour table number: 0 is automatic and n stands for m_colors[n - 1].
struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0; // 1 superscript, -1 subscript
    int font = 0;
    int halfPoints = kDefaultHalfPoints;
    int color = 0;
    int link = -1;
    int align = 0; // 0 left, 1 centre, 2 right, 3 justified
    int indent = 0;
    bool pre = false;
};

// What a run of text looks like; a change starts a new RTF group.
struct RunFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0;
    int font = 0;
    int halfPoints = kDefaultHalfPoints;
    int color = 0;
    bool operator==(const RunFormat&) const = default;
};

struct ListLevel {
    bool ordered = false;
    long counter = 0;
    char type = '1'; // of an ordered list: 1, a, A, i or I
};

// A list type attribute's letter, or 0 when it names none.
char ListType(std::string_view value) {
    value = CHtmlToRtfStyle::Trim(value);
    return value.size() == 1 && std::string_view("1aAiI").find(value[0]) != std::string_view::npos
               ? value[0]
               : 0;
}

// The order of the tests decides for names that fit several: "DejaVu Sans Mono" contains both
// "mono" and "sans" and becomes \fmodern because that test comes first. Faces that match nothing
// get \fnil.
const char* FontClass(const std::string& face) {
    std::string lower = CHtmlToRtfStyle::Lower(face);
    if (lower.find("courier") != std::string::npos || lower.find("mono") != std::string::npos ||
        lower == "consolas") {
        return "\\fmodern";
    }
    if (lower.find("times") != std::string::npos || lower == "georgia" ||
        lower.find("garamond") != std::string::npos) {
        return "\\froman";
    }
    if (lower == "arial" || lower == "helvetica" || lower == "verdana" || lower == "tahoma" ||
        lower == "calibri" || lower.find("sans") != std::string::npos) {
        return "\\fswiss";
    }
    return "\\fnil";
}

// Appends one code point as RTF text.
void AppendRtfChar(std::string& out, uint32_t codePoint) {
    if (codePoint == '\\' || codePoint == '{' || codePoint == '}') {
        out += '\\';
        out += static_cast<char>(codePoint);
        return;
    }
    if (codePoint == '\t') {
        out += "\\tab ";
        return;
    }
    if (codePoint < 0x20 || codePoint == 0x7F) {
        return;
    }
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
        return;
    }
    if (codePoint == 0xA0) {
        out += "\\~";
        return;
    }
    unsigned char byte = 0;
    if (CRtfCodePage::UnicodeToCp1252(codePoint, byte)) {
        static const char kDigits[] = "0123456789abcdef";
        out += "\\'";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
        return;
    }
    // The fallback is written as \'3f: a bare "?" after the number is taken by
    // some readers for more than the one character \uc1 skips.
    auto unit = [&](uint32_t value) {
        int32_t signedValue =
            value > 32767 ? static_cast<int32_t>(value) - 65536 : static_cast<int32_t>(value);
        out += "\\u" + std::to_string(signedValue) + "\\'3f";
    };
    if (codePoint > 0xFFFF) {
        codePoint -= 0x10000;
        unit(0xD800 + (codePoint >> 10));
        unit(0xDC00 + (codePoint & 0x3FF));
    } else {
        unit(codePoint);
    }
}

// A link target inside a quoted field argument: everything that would end the
// quotes, start an RTF control or leave ASCII is percent-encoded.
void AppendFieldArgument(std::string& out, std::string_view utf8) {
    static const char kDigits[] = "0123456789ABCDEF";
    // A blank becomes %20 and é, two bytes in UTF-8, becomes %C3%A9. A percent sign passes
    // unchanged, so a target that is already encoded is not encoded twice.
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '{' || c == '}') {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

// The value of an attribute, viewed in the tree (the HTML parser keeps it as one
// text node); empty when absent.
std::string_view Attribute(xmlNode* node, const char* name) {
    for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (xmlStrcasecmp(attribute->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
            // The view points into the tree and is valid only as long as the document. An
            // attribute without a value reads like an absent one.
            xmlNode* value = attribute->children;
            if (value && !value->next && value->type == XML_TEXT_NODE && value->content) {
                return reinterpret_cast<const char*>(value->content);
            }
            return {};
        }
    }
    return {};
}

bool HasName(xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool IsCell(xmlNode* node) {
    return HasName(node, "td") || HasName(node, "th");
}

// Appends CDATA content as HTML text.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
}

// The HTML as the parser gets it, in `prepared` when anything changed
// (answer true). The attributes of an element past kMaxAttributes are
// dropped; script and style are scanned for tags too, so that no idea of
// where they end can hide an element from the cap. Word's conditional
// markers (<![if ...]>, <![endif]>) are dropped and what they enclose kept,
// as browsers do; a CDATA section becomes its text.
bool PrepareMarkup(const std::string& html, std::string& prepared) {
    CHtmlTagScanner scanner(html, kMaxAttributes);
    HtmlTag tag;
    size_t copied = 0;
    bool changed = false;
    while (scanner.Next(tag)) {
        const bool marker =
            tag.kind == HtmlTag::Kind::Markup && html.compare(tag.begin, 3, "<![") == 0;
        if (tag.cut == HtmlTag::kNone && !marker) {
            continue;
        }
        changed = true;
        if (!marker) {
            prepared.append(html, copied, tag.cut - copied);
            if (html[tag.end - 1] == '>') {
                prepared += '>';
            }
            copied = tag.end;
            continue;
        }
        prepared.append(html, copied, tag.begin - copied);
        copied = tag.end;
        constexpr std::string_view kOpen = "<![CDATA[";
        if (html.compare(tag.begin, kOpen.size(), kOpen) != 0) {
            continue;
        }
        // A section never closed goes like a marker, up to its '>'.
        if (tag.end >= tag.begin + kOpen.size() + 3 && html.compare(tag.end - 3, 3, "]]>") == 0) {
            AppendEscaped(prepared,
                          std::string_view(html).substr(tag.begin + kOpen.size(),
                                                        tag.end - 3 - tag.begin - kOpen.size()));
        }
    }
    if (!changed) {
        return false;
    }
    prepared.append(html, copied, std::string::npos);
    return true;
}

// Numeric character references as browsers read them, in `prepared` when
// any changed (answer true): "&#" without digits is text, a number past
// Unicode, a surrogate or zero is U+FFFD, and 128 to 159 name the native
// characters of those bytes. The parser would drop the first ones and keep
// the control characters of the others.
bool PrepareReferences(const std::string& html, std::string& prepared) {
    size_t copied = 0;
    bool changed = false;
    for (size_t at = html.find("&#"); at != std::string::npos; at = html.find("&#", at + 2)) {
        size_t pos = at + 2;
        const bool hex = pos < html.size() && (html[pos] == 'x' || html[pos] == 'X');
        pos += hex ? 1 : 0;
        const size_t digits = pos;
        uint32_t value = 0;
        for (; pos < html.size() && (hex ? std::isxdigit(static_cast<unsigned char>(html[pos]))
                                         : std::isdigit(static_cast<unsigned char>(html[pos])));
             ++pos) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(html[pos])));
            value = std::min<uint32_t>(value * (hex ? 16 : 10) +
                                           static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10),
                                       0x110000);
        }
        std::string replacement;
        if (pos == digits) {
            replacement = "&amp;#";
        } else if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            replacement = "&#xFFFD;";
        } else if (value >= 0x80 && value <= 0x9F) {
            replacement =
                "&#" +
                std::to_string(CRtfCodePage::Cp1252ToUnicode(static_cast<unsigned char>(value))) +
                ";";
        } else {
            continue;
        }
        if (pos == digits) {
            pos = at + 2;
        } else if (pos < html.size() && html[pos] == ';') {
            ++pos;
        }
        prepared.append(html, copied, at - copied);
        prepared += replacement;
        copied = pos;
        changed = true;
    }
    if (!changed) {
        return false;
    }
    prepared.append(html, copied, std::string::npos);
    return true;
}

// The width a table is laid out in, twips: its width attribute when widths
// are kept, else the text width.
int TableWidth(xmlNode* table, bool keepWidths) {
    if (keepWidths) {
        CHtmlToRtfStyle::Length width = CHtmlToRtfStyle::ParseLength(Attribute(table, "width"));
        if (width.valid && width.value > 0) {
            int twips = width.unit == "%" ? static_cast<int>(kTextWidth * width.value / 100)
                                          : static_cast<int>(width.value * 15);
            return std::clamp(twips, 100, kMaxTableWidth);
        }
    }
    return kTextWidth;
}

// The width an HTML cell asks for, twips, or 0.
int CellWidth(xmlNode* cell, int tableWidth) {
    std::string text(Attribute(cell, "width"));
    std::string css = CHtmlToRtfStyle::Lower(Attribute(cell, "style"));
    size_t at = css.find("width:");
    if (at != std::string::npos && (at == 0 || css[at - 1] == ';' || css[at - 1] == ' ')) {
        text = css.substr(at + 6, css.find(';', at) - at - 6);
    }
    CHtmlToRtfStyle::Length width = CHtmlToRtfStyle::ParseLength(text);
    if (!width.valid || width.value <= 0) {
        return 0;
    }
    double twips = width.unit == "%"    ? tableWidth * width.value / 100
                   : width.unit == "pt" ? width.value * 20
                                        : width.value * 15;
    return static_cast<int>(std::clamp(twips, 100.0, double(kMaxTableWidth)));
}

// Whether a row's children are cells only: content between cells makes the
// row paragraphs, so that nothing of it is lost.
bool IsTabular(xmlNode* row) {
    for (xmlNode* child = row->children; child; child = child->next) {
        if (!IsCell(child) &&
            (child->type == XML_ELEMENT_NODE ||
             (child->type == XML_TEXT_NODE && child->content &&
              !CHtmlToRtfStyle::Trim(reinterpret_cast<const char*>(child->content)).empty()))) {
            return false;
        }
    }
    return true;
}

// The cells of a table on one grid of columns, as RTF rows need them: every
// row has the same column boundaries; a cell spanning rows starts a vertical
// merge, each row it spans below holds an empty cell continuing it, and a gap
// before such a cell is filled with an empty cell. A row with content between
// its cells is laid out as no RTF row (it becomes paragraphs) and ends the
// spans above it. A row holds at most 63 cells, RTF's most: the HTML cells
// past them continue its last cell.
//
// Ownership: the layout keeps pointers to the rows of the document's tree,
// which must outlive it.
class TableLayout {
public:
    static constexpr int kMaxCells = 63;

    struct Cell {
        int html = -1; // which of the row's HTML cells, or -1 for an empty cell
        int right = 0; // the right boundary, twips
        int merge = 0; // 0 none, 1 first of a vertical merge, 2 continuing one
    };
    struct Row {
        std::vector<Cell> cells;
        int htmlCells = 0; // the row's HTML cells that have an RTF cell, the first ones
    };

    TableLayout(xmlNode* table, bool keepWidths);
    // The layout of `row`, or null when it is no RTF row.
    const Row* Find(xmlNode* row) const {
        auto found = m_rows.find(row);
        return found == m_rows.end() || found->second.htmlCells == 0 ? nullptr : &found->second;
    }

private:
    std::unordered_map<xmlNode*, Row> m_rows;
};

TableLayout::TableLayout(xmlNode* table, bool keepWidths) {
    // The table's rows in order, inside row groups or not, but not those of
    // tables in its cells.
    std::vector<xmlNode*> rows;
    for (xmlNode* node = table->children; node;) {
        if (HasName(node, "tr")) {
            rows.push_back(node);
        } else if (node->type == XML_ELEMENT_NODE && node->children && !IsCell(node) &&
                   !HasName(node, "table")) {
            node = node->children;
            continue;
        }
        while (node != table && !node->next) {
            node = node->parent;
        }
        node = node == table ? nullptr : node->next;
    }

    const int tableWidth = TableWidth(table, keepWidths);
    struct Cover {
        int until = -1; // the last row the cell above spans
        int start = 0;  // its first column
        int span = 1;
        Cell* origin = nullptr;
    };
    std::vector<Cover> cover(kMaxCells);
    std::vector<int> widths(kMaxCells, 0);
    struct Placed {
        Row* row;
        size_t cell;
        int last; // its last column
    };
    std::vector<Placed> placed;
    int columns = 0;
    const int rowCount = static_cast<int>(rows.size());
    for (int r = 0; r < rowCount; ++r) {
        Row& row = m_rows[rows[r]];
        if (!IsTabular(rows[r])) {
            cover.assign(kMaxCells, Cover());
            continue;
        }
        struct Start {
            int html;
            int span;
        };
        std::vector<Start> starts(kMaxCells, Start{-1, 1});
        int col = 0;
        int html = 0;
        for (xmlNode* cell = rows[r]->children; cell; cell = cell->next) {
            if (!IsCell(cell)) {
                continue;
            }
            while (col < kMaxCells && cover[col].until >= r) {
                ++col;
            }
            if (col >= kMaxCells) {
                break;
            }
            const int span = std::min(static_cast<int>(CHtmlToRtfStyle::ParseInteger(
                                          Attribute(cell, "colspan"), 1, 100, 1)),
                                      kMaxCells - col);
            long rowSpan = CHtmlToRtfStyle::ParseInteger(Attribute(cell, "rowspan"), 0, 65534, 1);
            if (rowSpan == 0 || rowSpan > rowCount - r) {
                rowSpan = rowCount - r;
            }
            starts[col] = {html++, span};
            for (int c = col; c < col + span; ++c) {
                cover[c] = {r + static_cast<int>(rowSpan) - 1, col, span, nullptr};
            }
            const int width = keepWidths ? CellWidth(cell, tableWidth) : 0;
            if (width > 0 && std::all_of(widths.begin() + col, widths.begin() + col + span,
                                         [](int w) { return w == 0; })) {
                for (int c = col; c < col + span; ++c) {
                    widths[c] =
                        c + 1 < col + span ? width / span : width - width / span * (span - 1);
                }
            }
            col += span;
        }
        row.htmlCells = html;
        int end = 0;
        for (int c = 0; c < kMaxCells; ++c) {
            if (starts[c].html >= 0 || cover[c].until >= r) {
                end = c + 1;
            }
        }
        row.cells.reserve(static_cast<size_t>(end));
        for (int c = 0; c < end;) {
            Cell cell;
            int span = 1;
            if (starts[c].html >= 0) {
                cell.html = starts[c].html;
                span = starts[c].span;
            } else if (cover[c].until >= r && cover[c].start == c && cover[c].origin) {
                cell.merge = 2;
                span = cover[c].span;
                if (row.htmlCells > 0) {
                    cover[c].origin->merge = 1; // else the row is not written
                }
            }
            row.cells.push_back(cell);
            placed.push_back({&row, row.cells.size() - 1, c + span - 1});
            if (starts[c].html >= 0) {
                for (int k = c; k < c + span; ++k) {
                    cover[k].origin = &row.cells.back();
                }
            }
            c += span;
        }
        columns = std::max(columns, end);
    }

    // Column widths: those the cells give, the rest shared equally.
    int given = 0;
    int givenColumns = 0;
    for (int c = 0; c < columns; ++c) {
        if (widths[c] > 0) {
            given += widths[c];
            ++givenColumns;
        }
    }
    const int rest = columns - givenColumns;
    const int perColumn = rest > 0 ? std::max(100, (tableWidth - given) / rest) : 0;
    std::vector<int> rights(static_cast<size_t>(columns), 0);
    int64_t right = 0;
    for (int c = 0; c < columns; ++c) {
        right =
            std::min<int64_t>(right + (widths[c] > 0 ? widths[c] : perColumn), kMaxTableWidth * 2);
        rights[c] = static_cast<int>(right);
    }
    for (const Placed& cell : placed) {
        cell.row->cells[cell.cell].right = rights[cell.last];
    }
}

class RtfWriter {
public:
    // `expectedSize` sizes the RTF buffer once instead of growing it step by step.
    RtfWriter(const HtmlToRtfOptions& options, size_t expectedSize);
    void Walk(xmlNode* root);
    std::string Document();

private:
    bool Enter(xmlNode* node);
    void Leave(xmlNode* node);
    void ApplyAttributes(xmlNode* node, std::string_view name, Style& style);
    void ApplyCss(std::string_view css, Style& style, const Style& parent);
    void Text(std::string_view utf8);
    void Character(uint32_t codePoint);
    void LineBreak();
    void EnsureParagraph();
    void EndParagraph();
    void DropTrailingBreak();
    void EnsureRun(const Style& style);
    void CloseRun();
    void CloseField();
    void BeginRow(xmlNode* row);
    void EndCell();
    // The empty cells of the row's layout before its next HTML cell.
    void WriteEmptyCells();
    void EndRow();
    void HorizontalRule();
    int AddFont(const std::string& face);
    int AddColor(const CHtmlToRtfStyle::Rgb& rgb);
    int AddLink(const std::string& href);

    HtmlToRtfOptions m_options;
    std::vector<Style> m_styles; // one per open element, the document's default first
    std::vector<ListLevel> m_lists;
    std::vector<std::string> m_fonts;
    std::unordered_map<std::string, int> m_fontIndex; // by face in lower case
    std::vector<CHtmlToRtfStyle::Rgb> m_colors;     // colour table entries after the automatic one
    std::unordered_map<uint32_t, int> m_colorIndex; // by 0xRRGGBB
    std::vector<std::string> m_links;
    std::string m_body;

    bool m_paragraphOpen = false;
    bool m_paragraphPending = false; // ended, its \par not yet written
    bool m_paragraphHasText = false;
    size_t m_trailingBreak = std::string::npos; // where a \line ends the text so far
    bool m_lineStart = true;
    bool m_spacePending = false; // a blank between words, written before the next one
    Style m_spaceStyle;
    // Marker of the current list item, kept until EnsureParagraph writes it at the start of the
    // next paragraph.
    std::string m_bullet;
    bool m_runOpen = false;
    RunFormat m_run;
    // Index in m_links of the open field, -1 for none. The field's group encloses the runs, so a
    // run must be closed before the field.
    int m_field = -1;

    int m_tableDepth = 0;
    xmlNode* m_table = nullptr;            // the table that is written as an RTF table
    std::unique_ptr<TableLayout> m_layout; // of m_table
    xmlNode* m_row = nullptr;              // the row being written
    const TableLayout::Row* m_rowLayout = nullptr;
    int m_rowCells = 0; // HTML cells with an RTF cell in the row, at most 63
    int m_cellsEntered = 0;
    int m_cellsExited = 0;
    size_t m_cellsWritten = 0; // RTF cells of the row begun, empty ones included
    bool m_inCell = false;
};

RtfWriter::RtfWriter(const HtmlToRtfOptions& options, size_t expectedSize)
    : m_options(options) {
    m_body.reserve(expectedSize);
    m_styles.emplace_back();
    AddFont("Times New Roman");
}

// Walks depth first without recursion, so deep nesting uses no call stack. From a node with no
// children to visit, the inner loop leaves it and climbs until a node has a next sibling. Each
// Enter thus gets one Leave, even when it turned the children down; the style stack depends on
// that.
void RtfWriter::Walk(xmlNode* root) {
    xmlNode* node = root;
    while (node) {
        bool descend = Enter(node);
        if (descend && node->children) {
            node = node->children;
            continue;
        }
        while (node) {
            Leave(node);
            if (node == root) {
                node = nullptr;
                break;
            }
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
        }
    }
    CloseRun();
    CloseField();
    if (m_paragraphOpen || m_paragraphPending) {
        m_body += "\\par\n";
    }
}

bool RtfWriter::Enter(xmlNode* node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content && !(m_row && !m_inCell)) {
            Text(reinterpret_cast<const char*>(node->content));
        }
        return false;
    }
    if (node->type != XML_ELEMENT_NODE) {
        return false;
    }
    // The HTML parser gives element names in lower case.
    std::string_view name(reinterpret_cast<const char*>(node->name));
    Style style = m_styles.back();
    m_styles.push_back(style);
    static constexpr std::string_view kSkipped[] = {"head",     "script",   "style",  "title",
                                                    "noscript", "template", "select", "iframe"};
    for (std::string_view skipped : kSkipped) {
        if (name == skipped) {
            return false;
        }
    }
    static constexpr std::string_view kBlocks[] = {
        "p",   "div",        "h1",       "h2",      "h3",         "h4",      "h5",
        "h6",  "blockquote", "pre",      "address", "center",     "dl",      "dt",
        "dd",  "form",       "fieldset", "section", "article",    "header",  "footer",
        "nav", "aside",      "main",     "figure",  "figcaption", "caption", "body"};
    bool block = false;
    for (std::string_view blockName : kBlocks) {
        block = block || name == blockName;
    }
    if (block) {
        EndParagraph();
    }
    ApplyAttributes(node, name, style);
    if (name == "br") {
        LineBreak();
    } else if (name == "hr") {
        HorizontalRule();
    } else if (name == "img") {
        std::string_view alt = Attribute(node, "alt");
        m_styles.back() = style;
        Text(alt);
    } else if (name == "ul" || name == "ol" || name == "menu" || name == "dir") {
        EndParagraph();
        ListLevel level;
        level.ordered = name == "ol";
        if (level.ordered) {
            level.counter =
                CHtmlToRtfStyle::ParseInteger(Attribute(node, "start"), -1000000, 1000000, 1) - 1;
            level.type = std::max(ListType(Attribute(node, "type")), '1');
        }
        m_lists.push_back(level);
        style.indent += kListIndent;
    } else if (name == "li") {
        EndParagraph();
        std::string text = "\\'95";
        if (!m_lists.empty() && m_lists.back().ordered) {
            std::string_view value = Attribute(node, "value");
            if (!value.empty()) {
                m_lists.back().counter =
                    CHtmlToRtfStyle::ParseInteger(value, -1000000, 1000000, 1) - 1;
            }
            const char type = ListType(Attribute(node, "type"));
            text = CHtmlToRtfStyle::ListNumber(++m_lists.back().counter,
                                               type != 0 ? type : m_lists.back().type) +
                   ".";
        }
        if (m_lists.empty()) {
            style.indent += kListIndent;
        }
        m_bullet = "{" + text + "\\tab}";
    } else if (name == "table") {
        EndParagraph();
        ++m_tableDepth;
        if (m_options.PreserveTables && m_tableDepth == 1) {
            m_table = node;
            m_layout = std::make_unique<TableLayout>(node, m_options.PreserveTableWidth);
        }
    } else if (name == "tr") {
        if (m_table && m_tableDepth == 1 && !m_row && !m_inCell) {
            BeginRow(node);
        } else {
            EndParagraph();
        }
    } else if (IsCell(node)) {
        // Cells past the row's last RTF cell continue that cell as paragraphs.
        if (m_row && node->parent == m_row && m_cellsEntered++ < m_rowCells) {
            WriteEmptyCells();
            ++m_cellsWritten;
            m_inCell = true;
            m_lineStart = true;
            m_spacePending = false;
        } else {
            EndParagraph();
        }
    }
    m_styles.back() = style;
    return name != "img";
}

void RtfWriter::Leave(xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE) {
        return;
    }
    std::string_view name(reinterpret_cast<const char*>(node->name));
    m_styles.pop_back();
    if (name == "ul" || name == "ol" || name == "menu" || name == "dir") {
        if (!m_lists.empty()) {
            m_lists.pop_back();
        }
        EndParagraph();
    } else if (IsCell(node) && m_row && node->parent == m_row) {
        if (m_cellsExited++ < m_rowCells - 1) {
            EndCell();
        } else {
            EndParagraph();
        }
    } else if (name == "tr" && node == m_row) {
        if (m_inCell) {
            EndCell();
        }
        WriteEmptyCells();
        EndRow();
    } else if (name == "table") {
        EndParagraph();
        --m_tableDepth;
        if (node == m_table) {
            m_table = nullptr;
            m_layout.reset();
        }
    } else if (name == "li" || name == "p" || name == "div" || name == "tr" || IsCell(node) ||
               (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') ||
               name == "blockquote" || name == "pre" || name == "address" || name == "center" ||
               name == "dt" || name == "dd" || name == "caption" || name == "figcaption" ||
               name == "section" || name == "article" || name == "header" || name == "footer") {
        EndParagraph();
    }
}

void RtfWriter::ApplyAttributes(xmlNode* node, std::string_view name, Style& style) {
    // Enter has already pushed this element's copy, so the parent is the entry below the top.
    // Relative sizes are measured against it, not against a size this element has just been given.
    const Style& parent = m_styles[m_styles.size() - 2];
    if (name == "b" || name == "strong") {
        style.bold = true;
    } else if (name == "i" || name == "em" || name == "cite" || name == "var" || name == "dfn") {
        style.italic = true;
    } else if (name == "u" || name == "ins") {
        style.underline = true;
    } else if (name == "s" || name == "strike" || name == "del") {
        style.strike = true;
    } else if (name == "sup") {
        style.vertical = 1;
    } else if (name == "sub") {
        style.vertical = -1;
    } else if (name == "th") {
        style.bold = true;
        style.align = 1;
    } else if (name == "center") {
        style.align = 1;
    } else if (name == "blockquote" || name == "dd") {
        style.indent += kListIndent;
    } else if (name == "pre" || name == "code" || name == "tt" || name == "kbd" || name == "samp") {
        style.pre = style.pre || name == "pre";
        if (m_options.PreserveFontFace) {
            style.font = AddFont("Courier New");
        }
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        // Points for h1 to h6, doubled for RTF: h2 gives 18 * 2 = 36 half-points.
        static const int kHeadingPoints[] = {24, 18, 14, 12, 10, 8};
        style.bold = true;
        if (m_options.PreserveFontSize) {
            style.halfPoints = kHeadingPoints[name[1] - '1'] * 2;
        }
    } else if (name == "big" || name == "small") {
        if (m_options.PreserveFontSize) {
            style.halfPoints = CHtmlToRtfStyle::ClampHalfPoints(
                name == "big" ? parent.halfPoints * 1.2 : parent.halfPoints / 1.2);
        }
    } else if (name == "font") {
        std::string_view face = Attribute(node, "face");
        if (m_options.PreserveFontFace && !CHtmlToRtfStyle::FirstFontFamily(face).empty()) {
            style.font = AddFont(CHtmlToRtfStyle::FirstFontFamily(face));
        }
        int size = CHtmlToRtfStyle::FontElementSize(Attribute(node, "size"));
        if (m_options.PreserveFontSize && size > 0) {
            style.halfPoints = size;
        }
        CHtmlToRtfStyle::Rgb rgb;
        if (m_options.PreserveFontColor &&
            CHtmlToRtfStyle::ParseColor(Attribute(node, "color"), rgb)) {
            style.color = AddColor(rgb);
        }
    } else if (name == "a") {
        std::string href(CHtmlToRtfStyle::Trim(Attribute(node, "href")));
        if (m_options.PreserveHyperlinks && !href.empty() && href.size() <= kMaxLinkTarget) {
            style.link = AddLink(href);
        }
    }
    // On a table or an image, align places the box and not the text inside it.
    if (name != "table" && name != "img") {
        int align = CHtmlToRtfStyle::ParseAlign(Attribute(node, "align"));
        if (align >= 0) {
            style.align = align;
        }
    }
    // Applied last so that an inline style overrides the element's own look and its older
    // attributes, as in a browser.
    std::string_view css = Attribute(node, "style");
    if (!css.empty()) {
        ApplyCss(css, style, parent);
    }
}

// Takes the declarations from left to right, so a later one overrides an earlier one; pieces
// without a colon and properties not listed are passed over. In "color:red; font-weight:700" the
// first round gives color and red, the second font-weight and 700.
void RtfWriter::ApplyCss(std::string_view css, Style& style, const Style& parent) {
    size_t pos = 0;
    while (pos < css.size()) {
        size_t end = css.find(';', pos);
        if (end == std::string_view::npos) {
            end = css.size();
        }
        std::string_view declaration = css.substr(pos, end - pos);
        pos = end + 1;
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string property =
            CHtmlToRtfStyle::Lower(CHtmlToRtfStyle::Trim(declaration.substr(0, colon)));
        std::string_view value = CHtmlToRtfStyle::Trim(declaration.substr(colon + 1));
        std::string lower = CHtmlToRtfStyle::Lower(value);
        if (property == "font-weight") {
            // 700 passes the limit of 600 and sets bold; 400 clears a bold inherited from outside.
            long weight = CHtmlToRtfStyle::ParseInteger(lower, 0, 1000, 0);
            style.bold = lower == "bold" || lower == "bolder" || weight >= 600;
        } else if (property == "font-style") {
            style.italic = lower == "italic" || lower == "oblique";
        } else if (property == "text-decoration" || property == "text-decoration-line") {
            // Lines add to inherited ones unless "none" has cleared those first.
            if (lower.find("none") != std::string::npos) {
                style.underline = false;
                style.strike = false;
            }
            style.underline = style.underline || lower.find("underline") != std::string::npos;
            style.strike = style.strike || lower.find("line-through") != std::string::npos;
        } else if (property == "vertical-align") {
            style.vertical = lower == "super" ? 1 : lower == "sub" ? -1 : 0;
        } else if (property == "font-family") {
            std::string face = CHtmlToRtfStyle::FirstFontFamily(value);
            if (m_options.PreserveFontFace && !face.empty()) {
                style.font = AddFont(face);
            }
        } else if (property == "font-size") {
            int size = CHtmlToRtfStyle::CssFontSize(value, parent.halfPoints);
            if (m_options.PreserveFontSize && size > 0) {
                style.halfPoints = size;
            }
        } else if (property == "color") {
            CHtmlToRtfStyle::Rgb rgb;
            if (m_options.PreserveFontColor && CHtmlToRtfStyle::ParseColor(value, rgb)) {
                style.color = AddColor(rgb);
            }
        } else if (property == "text-align") {
            int align = CHtmlToRtfStyle::ParseAlign(value);
            if (align >= 0) {
                style.align = align;
            }
        }
    }
}

// NextUtf8 moves pos on by one character. Outside pre, a stretch of white space becomes one
// pending blank, and none at the start of a line. Inside pre each blank counts, a line feed
// becomes a break and a carriage return is dropped, so a CR LF pair breaks once.
void RtfWriter::Text(std::string_view utf8) {
    bool pre = m_styles.back().pre;
    size_t pos = 0;
    while (pos < utf8.size()) {
        uint32_t codePoint = CRtfCodePage::NextUtf8(utf8, pos);
        if (pre) {
            if (codePoint == '\n') {
                LineBreak();
            } else if (codePoint != '\r') {
                Character(codePoint);
            }
        } else if (CHtmlToRtfStyle::IsHtmlSpace(codePoint)) {
            // The blank is only noted. If the line or block ends before more text comes, it
            // vanishes, as trailing space does in a browser.
            if (!m_lineStart && !m_spacePending) {
                m_spacePending = true;
                m_spaceStyle = m_styles.back();
            }
        } else {
            Character(codePoint);
        }
    }
}

void RtfWriter::Character(uint32_t codePoint) {
    EnsureParagraph();
    m_trailingBreak = std::string::npos;
    m_paragraphHasText = true;
    // For a bold "a" followed by plain " b" this gives {\b a}{ b}, with the blank in the plain
    // run.
    if (m_spacePending) {
        // The blank keeps the look of the element it was written in.
        EnsureRun(m_spaceStyle);
        m_body += ' ';
        m_spacePending = false;
    }
    EnsureRun(m_styles.back());
    AppendRtfChar(m_body, codePoint);
    m_lineStart = false;
}

void RtfWriter::LineBreak() {
    EnsureParagraph();
    // A break after text may prove to be the last thing in its block, so its position is kept for
    // DropTrailingBreak. In a paragraph without text it is not noted and therefore stays.
    m_trailingBreak = m_paragraphHasText ? m_body.size() : std::string::npos;
    m_body += "\\line ";
    m_lineStart = true;
    m_spacePending = false;
}

// Opens a paragraph on demand. The \par owed to the previous one comes first; \pard then resets
// its properties, which is why \intbl, alignment and indent are written anew each time.
void RtfWriter::EnsureParagraph() {
    if (m_paragraphOpen) {
        return;
    }
    if (m_paragraphPending) {
        m_body += "\\par\n";
        m_paragraphPending = false;
    }
    const Style& style = m_styles.back();
    m_body += "\\pard";
    if (m_inCell) {
        m_body += "\\intbl";
    }
    if (m_options.PreserveAlignment && style.align > 0) {
        static const char* const kAlign[] = {"", "\\qc", "\\qr", "\\qj"};
        m_body += kAlign[style.align];
    }
    int indent = std::min(style.indent, kMaxTableWidth);
    // A waiting marker brings the hanging first line; later paragraphs of the same item get the
    // indent alone and line up with the item's text.
    if (!m_bullet.empty()) {
        m_body += "\\li" + std::to_string(indent) + "\\fi-" + std::to_string(kBulletHang);
    } else if (indent > 0) {
        m_body += "\\li" + std::to_string(indent);
    }
    m_paragraphOpen = true;
    m_paragraphHasText = false;
    m_lineStart = true;
    m_body += m_bullet;
    m_bullet.clear();
}

// A break that ends a block after text shows no empty line in a browser.
void RtfWriter::DropTrailingBreak() {
    // 6 is the length of "\line ", so the test holds only if nothing was written after the break.
    // Of two breaks at the end just the second is removed.
    if (m_trailingBreak != std::string::npos && m_body.size() == m_trailingBreak + 6) {
        m_body.erase(m_trailingBreak);
    }
    m_trailingBreak = std::string::npos;
}

// Puts the \par off: EnsureParagraph, BeginRow or Walk writes it later, or EndCell uses \cell in
// its place, as \par and \cell together would leave an empty line in the cell. Repeated calls owe
// no second \par, so nested blocks may each make one. The break goes before the groups are closed,
// because a closing brace after it would defeat the size test.
void RtfWriter::EndParagraph() {
    DropTrailingBreak();
    CloseRun();
    CloseField();
    if (m_paragraphOpen) {
        m_paragraphOpen = false;
        m_paragraphPending = true;
    }
    m_lineStart = true;
    m_spacePending = false;
}

// Brings the open groups in line with a style before text is written. The link comes first because
// a change of field closes the run as well. An equal format keeps the open run, so neighbours that
// look alike share one group.
void RtfWriter::EnsureRun(const Style& style) {
    if (m_field != style.link) {
        CloseRun();
        CloseField();
        if (style.link >= 0) {
            m_body += "{\\field{\\*\\fldinst{ HYPERLINK ";
            const std::string& href = m_links[style.link];
            // "#top" points into the same document: the field gets the \l switch and the name
            // without its "#". The backslash is doubled because the field code is itself RTF text.
            // ApplyAttributes stores no empty target, so there is a first character.
            if (href[0] == '#') {
                m_body += "\\\\l \"";
                AppendFieldArgument(m_body, std::string_view(href).substr(1));
            } else {
                m_body += "\"";
                AppendFieldArgument(m_body, href);
            }
            m_body += "\" }}{\\fldrslt ";
            m_field = style.link;
        }
    }
    RunFormat format{style.bold,     style.italic, style.underline,  style.strike,
                     style.vertical, style.font,   style.halfPoints, style.color};
    if (m_runOpen && format == m_run) {
        return;
    }
    CloseRun();
    m_body += '{';
    size_t start = m_body.size();
    if (format.bold) {
        m_body += "\\b";
    }
    if (format.italic) {
        m_body += "\\i";
    }
    if (format.underline) {
        m_body += "\\ul";
    }
    if (format.strike) {
        m_body += "\\strike";
    }
    if (format.vertical != 0) {
        m_body += format.vertical > 0 ? "\\super" : "\\sub";
    }
    if (format.font != 0) {
        m_body += "\\f" + std::to_string(format.font);
    }
    if (format.halfPoints != kDefaultHalfPoints) {
        m_body += "\\fs" + std::to_string(format.halfPoints);
    }
    if (format.color != 0) {
        m_body += "\\cf" + std::to_string(format.color);
    }
    // The blank ends the last control word and is not shown. After a bare brace it would be text,
    // so a plain run is written {x} and a bold one {\b x}.
    if (m_body.size() != start) {
        m_body += ' ';
    }
    m_runOpen = true;
    m_run = format;
}

void RtfWriter::CloseRun() {
    if (m_runOpen) {
        m_body += '}';
        m_runOpen = false;
    }
}

void RtfWriter::CloseField() {
    if (m_field >= 0) {
        // One brace ends the visible text of the link, the other the field.
        m_body += "}}";
        m_field = -1;
    }
}

void RtfWriter::BeginRow(xmlNode* row) {
    const TableLayout::Row* layout = m_layout ? m_layout->Find(row) : nullptr;
    if (!layout) {
        return; // content between cells: the row becomes paragraphs, nothing is lost
    }
    EndParagraph();
    if (m_paragraphPending) {
        m_body += "\\par\n";
        m_paragraphPending = false;
    }
    m_body += "\\trowd\\trgaph108\\trleft0";
    // Cells have borders when the table has a border of at least one pixel
    // (the parser gives attribute names in lower case).
    const bool bordered =
        xmlHasProp(m_table, reinterpret_cast<const xmlChar*>("border")) != nullptr &&
        CHtmlToRtfStyle::ParseInteger(Attribute(m_table, "border"), 0, 100, 1) > 0;
    for (const TableLayout::Cell& cell : layout->cells) {
        if (bordered) {
            m_body += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                      "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
        }
        if (cell.merge != 0) {
            m_body += cell.merge == 1 ? "\\clvmgf" : "\\clvmrg";
        }
        m_body += "\\cellx" + std::to_string(cell.right);
    }
    m_body += "\n";
    m_row = row;
    m_rowLayout = layout;
    m_rowCells = layout->htmlCells;
    m_cellsEntered = 0;
    m_cellsExited = 0;
    m_cellsWritten = 0;
}

void RtfWriter::EndCell() {
    DropTrailingBreak();
    CloseRun();
    CloseField();
    // An empty cell still needs a paragraph marked as part of the table. In a filled one \cell
    // itself ends the last paragraph, so a pending \par is dropped below, not written.
    if (!m_paragraphOpen && !m_paragraphPending) {
        m_body += "\\pard\\intbl";
    }
    m_body += "\\cell\n";
    m_paragraphOpen = false;
    m_paragraphPending = false;
    m_inCell = false;
    m_lineStart = true;
    m_spacePending = false;
}

void RtfWriter::WriteEmptyCells() {
    const std::vector<TableLayout::Cell>& cells = m_rowLayout->cells;
    while (m_cellsWritten < cells.size() && cells[m_cellsWritten].html < 0) {
        m_body += "\\pard\\intbl\\cell\n";
        ++m_cellsWritten;
    }
}

void RtfWriter::EndRow() {
    m_body += "\\row\n";
    m_row = nullptr;
    m_rowLayout = nullptr;
}

// The line is the bottom border of an empty paragraph. Border words are paragraph properties, so
// they follow the \pard that EnsureParagraph writes.
void RtfWriter::HorizontalRule() {
    EndParagraph();
    EnsureParagraph();
    m_body += "\\brdrb\\brdrs\\brdrw10\\brsp20 ";
    EndParagraph();
}

int RtfWriter::AddFont(const std::string& face) {
    auto [found, added] =
        m_fontIndex.try_emplace(CHtmlToRtfStyle::Lower(face), static_cast<int>(m_fonts.size()));
    if (added) {
        m_fonts.push_back(face);
    }
    return found->second;
}

int RtfWriter::AddColor(const CHtmlToRtfStyle::Rgb& rgb) {
    const uint32_t key = static_cast<uint32_t>(rgb.red) << 16 |
                         static_cast<uint32_t>(rgb.green) << 8 | static_cast<uint32_t>(rgb.blue);
    auto [found, added] = m_colorIndex.try_emplace(key, static_cast<int>(m_colors.size()) + 1);
    if (added) {
        m_colors.push_back(rgb);
    }
    return found->second;
}

// Only the last target is compared, so the cost does not grow with the number of links; a target
// that comes back later gets a new index. Equal neighbours share an index and can so share one
// field.
int RtfWriter::AddLink(const std::string& href) {
    if (!m_links.empty() && m_links.back() == href) {
        return static_cast<int>(m_links.size()) - 1;
    }
    m_links.push_back(href);
    return static_cast<int>(m_links.size()) - 1;
}

std::string RtfWriter::Document() {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    rtf.reserve(256 + m_fonts.size() * 48 + m_colors.size() * 32);
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        rtf += "{\\f" + std::to_string(i) + FontClass(m_fonts[i]) + "\\fcharset0 ";
        size_t pos = 0;
        while (pos < m_fonts[i].size()) {
            AppendRtfChar(rtf, CRtfCodePage::NextUtf8(m_fonts[i], pos));
        }
        rtf += ";}";
    }
    rtf += "}\n{\\colortbl;";
    for (const CHtmlToRtfStyle::Rgb& rgb : m_colors) {
        rtf += "\\red" + std::to_string(rgb.red) + "\\green" + std::to_string(rgb.green) +
               "\\blue" + std::to_string(rgb.blue) + ";";
    }
    rtf += "}\n\\viewkind4\n";
    m_body.insert(0, rtf);
    m_body += "}\n";
    return std::move(m_body);
}

} // namespace

CHtmlToRtfConverter::CHtmlToRtfConverter(const HtmlToRtfOptions& options)
    : m_options(options) {}

bool CHtmlToRtfConverter::Convert(std::string_view html, std::string& rtf) {
    m_errorText.clear();
    rtf.clear();
    // The text is Windows-1252 whatever its meta tags say; libxml2 gets UTF-8.
    std::string utf8;
    utf8.reserve(html.size() + html.size() / 8);
    for (unsigned char byte : html) {
        if (byte != 0) {
            CRtfCodePage::AppendUtf8(utf8, CRtfCodePage::Cp1252ToUnicode(byte));
        }
    }
    RtfWriter writer(m_options, html.size() + html.size() / 2);
    if (CHtmlToRtfStyle::Trim(utf8).empty()) {
        rtf = writer.Document();
        return true;
    }
    if (utf8.size() > static_cast<size_t>(INT32_MAX)) {
        m_errorText = "The HTML text is too large to convert.";
        return false;
    }
    std::string prepared;
    if (PrepareMarkup(utf8, prepared)) {
        utf8.swap(prepared);
        prepared.clear();
    }
    if (PrepareReferences(utf8, prepared)) {
        utf8.swap(prepared);
    }
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> context(htmlNewParserCtxt(),
                                                                         htmlFreeParserCtxt);
    if (!context) {
        m_errorText = "The HTML parser could not be created.";
        return false;
    }
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
        htmlCtxtReadMemory(
            context.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
            HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD | HTML_PARSE_COMPACT),
        xmlFreeDoc);
    // These two errors stop the parser and lose the rest of the text.
    if (context->errNo == XML_ERR_INTERNAL_ERROR) {
        m_errorText = "The HTML text is nested too deeply to convert.";
        return false;
    }
    if (context->errNo == XML_ERR_NO_MEMORY || !document) {
        m_errorText = "The HTML text could not be parsed.";
        return false;
    }
    std::string().swap(utf8); // the tree holds the text now
    if (xmlNode* root = xmlDocGetRootElement(document.get())) {
        writer.Walk(root);
    }
    rtf = writer.Document();
    return true;
}
