#include "TidyCleaner.h"

#include "HtmlTagScanner.h"
#include "TidyBudget.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char kAltText[] = "Sorry, The image cannot be displayed";

// Opens at the end of the file so that tellg gives the size, then reads it in one go. An empty
// file succeeds with empty text; a read that comes up short is a failure, so a partly read
// document is not cleaned as if it were whole.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return false;
    }
    std::streamoff size = file.tellg();
    if (size < 0) {
        return false;
    }
    text.resize(static_cast<size_t>(size));
    file.seekg(0);
    file.read(text.data(), size);
    return static_cast<std::streamoff>(file.gcount()) == size;
}

bool WriteFile(const std::string& path, const char* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    bool written = std::fwrite(data, 1, size, file) == size;
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may be written only then.
    return std::fclose(file) == 0 && written;
}

enum TagKind {
    kNesting,  // stays open until its end tag
    kInline,   // nests, and Tidy re-opens it in blocks started inside it
    kBlockOpt, // starts a block but closes by itself (p, li, td, ...)
    kEmpty,    // never has content
    kRawText,  // content is text up to its end tag
};

struct TagTraits {
    TagKind kind = kNesting;
    int inlineId = -1;      // of an inline element, for the count of those open
    bool reopens = false;   // Tidy opens the inline elements around it again inside it
    bool table = false;     // a table starts with none of the inline elements open
    bool tablePart = false; // a row, cell or row group ends what the cell before opened
    bool toggles = false;   // its start tag right inside one like it ends that one
};

constexpr int kFontId = 0;

const TagTraits& TraitsOf(const std::string& name) {
    static const std::unordered_map<std::string_view, TagTraits> traits = [] {
        std::unordered_map<std::string_view, TagTraits> map;
        int id = kFontId;
        for (const char* name :
             {"font", "a",   "abbr", "acronym", "b",    "bdo",    "big",    "cite",
              "code", "del", "dfn",  "em",      "i",    "ins",    "kbd",    "nobr",
              "q",    "s",   "samp", "small",   "span", "strike", "strong", "sub",
              "sup",  "tt",  "u",    "var",     "mark", "label"}) {
            map[name] = {kInline, id++};
        }
        for (const char* name :
             {"p",      "li",       "dt",    "dd",    "tr",    "td",       "th",
              "option", "optgroup", "thead", "tbody", "tfoot", "colgroup", "caption",
              "html",   "head",     "body",  "rb",    "rt",    "rp"}) {
            map[name].kind = kBlockOpt;
        }
        for (const char* name :
             {"area",  "base",   "basefont", "br",      "col",    "embed",  "frame",
              "hr",    "img",    "input",    "isindex", "keygen", "link",   "meta",
              "param", "source", "spacer",   "track",   "wbr",    "bgsound"}) {
            map[name].kind = kEmpty;
        }
        for (const char* name : {"script", "style", "textarea", "title", "xmp", "plaintext"}) {
            map[name].kind = kRawText;
        }
        for (const char* name : {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "dt", "dd",
                                 "pre", "blockquote", "center", "address"}) {
            map[name].reopens = true;
        }
        for (const char* name :
             {"tr", "td", "th", "thead", "tbody", "tfoot", "caption", "colgroup"}) {
            map[name].tablePart = true;
        }
        for (const char* name :
             {"a",     "abbr", "acronym", "b", "bdo",  "cite",   "code",   "dfn", "em", "i",  "kbd",
              "label", "mark", "nobr",    "s", "samp", "strike", "strong", "tt",  "u",  "var"}) {
            map[name].toggles = true;
        }
        map["table"].table = true;
        return map;
    }();
    static const TagTraits unknown;
    auto found = traits.find(name);
    return found == traits.end() ? unknown : found->second;
}

// The inline elements Tidy keeps open across blocks, and what their copies
// weigh, counted only as far as Tidy is known to copy them: it keeps every
// font, but any other element once however often it is nested; a table starts
// with none, its rows and cells end what the cell before them opened, and its
// end gives back what was open before it; block end tags leave them open.
class InlineReopening {
public:
    void Open(int id, size_t copyBytes) {
        if (static_cast<size_t>(id) >= m_counts.size()) {
            m_counts.resize(static_cast<size_t>(id) + 1, 0);
        }
        if (id != kFontId && m_counts[id] > 0) {
            return;
        }
        ++m_counts[id];
        m_open.push_back({id, Total() + copyBytes});
    }
    // An end tag ends its element and those opened after it.
    void Close(int id) {
        for (size_t i = m_open.size(); i > Base(); --i) {
            if (m_open[i - 1].id == id) {
                Truncate(i - 1);
                return;
            }
        }
    }
    void BeginTable() { m_tables.push_back(m_open.size()); }
    void TablePart() { Truncate(Base()); }
    void EndTable() {
        if (!m_tables.empty()) {
            Truncate(Base());
            m_tables.pop_back();
        }
    }
    // The bytes of the copies that a block which reopens them holds.
    size_t Reopened() const {
        const size_t base = Base();
        return m_open.size() == base ? 0 : Total() - (base == 0 ? 0 : m_open[base - 1].upTo);
    }

private:
    struct Entry {
        int id;
        size_t upTo; // copy bytes of this element and of those below it
    };
    size_t Base() const { return m_tables.empty() ? 0 : m_tables.back(); }
    size_t Total() const { return m_open.empty() ? 0 : m_open.back().upTo; }
    void Truncate(size_t size) {
        while (m_open.size() > size) {
            --m_counts[m_open.back().id];
            m_open.pop_back();
        }
    }

    std::vector<Entry> m_open;
    std::vector<size_t> m_tables; // where the open elements of each open table start
    std::vector<int> m_counts;    // open elements by id
};

struct Scan {
    int maxDepth = 0;
    size_t reopenedBytes = 0; // what Tidy's re-opening of inline elements adds at least
    bool tooManyAttributes = false;
    bool stoppedEarly = false;
};

// Whether the start tag `start` ends the open element `open`, whose end tag
// is optional: a list item ends the one before, a block ends a paragraph, a
// row ends the row and cell before.
bool EndsImplicitly(const std::string& open, const std::string& start) {
    static const std::unordered_map<std::string_view, std::vector<std::string_view>> enders = {
        {"li", {"li"}},
        {"dt", {"dt", "dd"}},
        {"dd", {"dt", "dd"}},
        {"p", {"p",          "div",     "ul",     "ol",   "dl", "li", "dt", "dd",
               "table",      "h1",      "h2",     "h3",   "h4", "h5", "h6", "pre",
               "blockquote", "address", "center", "form", "tr", "td", "th"}},
        {"td", {"td", "th", "tr", "thead", "tbody", "tfoot"}},
        {"th", {"td", "th", "tr", "thead", "tbody", "tfoot"}},
        {"tr", {"tr", "thead", "tbody", "tfoot"}},
        {"thead", {"thead", "tbody", "tfoot"}},
        {"tbody", {"thead", "tbody", "tfoot"}},
        {"tfoot", {"thead", "tbody", "tfoot"}},
        {"caption", {"tr", "td", "th", "thead", "tbody", "tfoot", "colgroup"}},
        {"colgroup", {"tr", "td", "th", "thead", "tbody", "tfoot", "colgroup"}},
        {"option", {"option", "optgroup"}},
        {"optgroup", {"optgroup"}},
        {"rb", {"rb", "rt", "rp"}},
        {"rt", {"rb", "rt", "rp"}},
        {"rp", {"rb", "rt", "rp"}},
    };
    auto found = enders.find(open);
    return found != enders.end() &&
           std::find(found->second.begin(), found->second.end(), start) != found->second.end();
}

// Walks the tags as Tidy will nest them, stopping at an element with more than
// `maxAttributes` attributes or once `depthBound` or `reopenBound` is passed.
// An element whose end tag is optional ends where the next one starts, and
// with it what is open inside it; most inline elements end where one like them
// starts right inside them. An end tag closes its element only when
// nothing lies above it but inline elements (and, for a block, elements with
// optional end tags); otherwise the element stays open, as it does in Tidy's
// tree.
Scan ScanTags(const std::string& html, int maxAttributes, int depthBound, size_t reopenBound) {
    struct Open {
        std::string name;
        TagKind kind;
    };
    std::vector<Open> stack;
    InlineReopening reopening;
    Scan scan;
    CHtmlTagScanner scanner(html, maxAttributes);
    HtmlTag tag;
    while (scanner.Next(tag)) {
        if (tag.kind == HtmlTag::Kind::Markup || tag.name == "html" || tag.name == "head" ||
            tag.name == "body") {
            continue;
        }
        const TagTraits& traits = TraitsOf(tag.name);
        if (tag.kind == HtmlTag::Kind::End) {
            const bool isInline = traits.kind == kInline;
            for (size_t i = stack.size(); i > 0; --i) {
                const Open& open = stack[i - 1];
                if (open.name == tag.name) {
                    stack.resize(i - 1);
                    break;
                }
                if (open.kind != kInline && (isInline || open.kind != kBlockOpt)) {
                    break;
                }
            }
            if (isInline) {
                reopening.Close(traits.inlineId);
            } else if (traits.table) {
                reopening.EndTable();
            } else if (traits.tablePart) {
                reopening.TablePart();
            }
            continue;
        }
        if (tag.attributes > maxAttributes) {
            scan.tooManyAttributes = true;
            scan.stoppedEarly = true;
            return scan;
        }
        if (traits.kind == kRawText) {
            scanner.SkipRawText(tag.name);
            continue;
        }
        if (traits.kind == kEmpty) {
            continue;
        }
        if (traits.kind != kInline) {
            for (size_t i = stack.size(); i > 0 && stack[i - 1].kind != kNesting; --i) {
                if (stack[i - 1].kind == kBlockOpt && EndsImplicitly(stack[i - 1].name, tag.name)) {
                    stack.resize(i - 1);
                }
            }
        } else if (traits.toggles && !stack.empty() && stack.back().name == tag.name) {
            stack.pop_back();
        }
        if (traits.table) {
            reopening.BeginTable();
        } else if (traits.tablePart) {
            reopening.TablePart();
        }
        if (traits.reopens) {
            scan.reopenedBytes += reopening.Reopened();
            if (scan.reopenedBytes > reopenBound) {
                scan.stoppedEarly = true;
                return scan;
            }
        }
        if (traits.kind == kInline) {
            // The copy as Tidy writes it: start tag with its attributes, end tag.
            reopening.Open(traits.inlineId, 2 * tag.name.size() + 5 + tag.attributeBytes);
        }
        stack.push_back({tag.name, traits.kind});
        scan.maxDepth = std::max(scan.maxDepth, static_cast<int>(stack.size()));
        if (scan.maxDepth > depthBound) {
            scan.stoppedEarly = true;
            return scan;
        }
    }
    return scan;
}

int ParseStep(TidyDoc doc, TidyBuffer* input) {
    return tidyParseBuffer(doc, input);
}

int CleanStep(TidyDoc doc, TidyBuffer* /*none*/) {
    return tidyCleanAndRepair(doc);
}

int SaveStep(TidyDoc doc, TidyBuffer* output) {
    return tidySaveBuffer(doc, output);
}

// A Tidy document with its diagnostics and output buffers, all on the
// budget's memory: released on every path, except after an exceeded budget,
// which freed them already.
class BudgetDocument {
public:
    explicit BudgetDocument(CTidyBudget& budget)
        : m_budget(budget)
        , m_doc(tidyCreateWithAllocator(budget.GetAllocator())) {
        tidyBufInitWithAllocator(&m_diagnostics, budget.GetAllocator());
        tidyBufInitWithAllocator(&m_output, budget.GetAllocator());
    }
    ~BudgetDocument() {
        if (m_budget.GetExceeded() != CTidyBudget::Exceeded::None) {
            return;
        }
        tidyBufFree(&m_output);
        tidyBufFree(&m_diagnostics);
        if (m_doc != nullptr) {
            tidyRelease(m_doc);
        }
    }
    BudgetDocument(const BudgetDocument&) = delete;
    BudgetDocument& operator=(const BudgetDocument&) = delete;

    TidyDoc Doc() const { return m_doc; }
    TidyBuffer* Diagnostics() { return &m_diagnostics; }
    TidyBuffer* Output() { return &m_output; }

private:
    CTidyBudget& m_budget;
    TidyDoc m_doc;
    TidyBuffer m_diagnostics;
    TidyBuffer m_output;
};

} // namespace

CTidyCleaner::CTidyCleaner() = default;

CTidyCleaner::CTidyCleaner(const Limits& limits)
    : m_limits(limits) {}

// Clean has the whole input in memory before this callback opens the output path, which is why
// both paths may name one file. A write error counts as step 11, like a failed save.
int CTidyCleaner::CleanFile(const std::string& inputPath, const std::string& outputPath) {
    return Clean(&inputPath, nullptr, [&](const char* data, size_t size) {
        if (!WriteFile(outputPath, data, size)) {
            return FailStep(11, "the output file \"" + outputPath + "\" cannot be written");
        }
        return 0;
    });
}

// The result is copied from Tidy's own buffer after the last use of `html`, so both arguments may
// be the same string.
int CTidyCleaner::CleanText(const std::string& html, std::string& xhtml) {
    return Clean(nullptr, &html, [&xhtml](const char* data, size_t size) {
        xhtml.assign(data, size);
        return 0;
    });
}

int CTidyCleaner::Clean(const std::string* inputPath, const std::string* html,
                        const std::function<int(const char*, size_t)>& save) {
    m_errorMessage.clear();
    m_fault = Fault::None;
    m_failedStep = 0;

    std::string fileText;
    if (inputPath) {
        if (!ReadFile(*inputPath, fileText)) {
            return FailStep(6, "the input file \"" + *inputPath + "\" cannot be read");
        }
        html = &fileText;
    }
    if (CheckInput(*html) != 0) {
        return -1;
    }
    const size_t memoryLimit = m_limits.maxMemoryFactor * html->size() + m_limits.memorySlackBytes;
    CTidyBudget budget(memoryLimit, m_limits.maxAllocations);
    BudgetDocument document(budget);
    TidyDoc d = document.Doc();
    if (!d) {
        return FailStep(1, "no Tidy document could be created");
    }
    tidySetErrorBuffer(d, document.Diagnostics());

    if (!tidyOptSetBool(d, TidyXhtmlOut, yes)) {
        return FailStep(1, "output-xhtml");
    }
    if (!tidyOptSetInt(d, TidyDoctypeMode, TidyDoctypeOmit)) {
        return FailStep(2, "doctype-mode");
    }
    if (!tidyOptSetValue(d, TidyAltText, kAltText)) {
        return FailStep(3, "alt-text");
    }
    if (!tidyOptSetBool(d, TidyMark, no)) {
        return FailStep(4, "tidy-mark");
    }
    if (!tidyOptSetInt(d, TidyShowErrors, 0)) {
        return FailStep(5, "show-errors");
    }
    if (tidySetInCharEncoding(d, "latin1") < 0) {
        return FailStep(6, "input-encoding latin1");
    }
    TidyBuffer input;
    tidyBufInit(&input);
    if (!html->empty()) {
        tidyBufAttach(&input, reinterpret_cast<byte*>(const_cast<char*>(html->data())),
                      static_cast<uint>(html->size()));
    }
    int status = 0;
    const bool parsed = budget.Run(ParseStep, d, &input, status);
    tidyBufDetach(&input);
    if (!parsed) {
        return RefuseBudget(budget, memoryLimit);
    }
    if (status < 0) {
        return FailStep(6, "parsing answered " + std::to_string(status));
    }

    if (!tidyOptSetBool(d, TidyXmlDecl, no)) {
        return FailStep(7, "add-xml-decl");
    }
    if (tidySetOutCharEncoding(d, "utf8") < 0) {
        return FailStep(8, "output-encoding");
    }
    if (!budget.Run(CleanStep, d, nullptr, status)) {
        return RefuseBudget(budget, memoryLimit);
    }
    if (status < 0) {
        return FailStep(9, "clean and repair answered " + std::to_string(status));
    }
    if (!tidyOptSetBool(d, TidyForceOutput, yes)) {
        return FailStep(10, "force-output");
    }

    TidyBuffer* output = document.Output();
    if (!budget.Run(SaveStep, d, output, status)) {
        return RefuseBudget(budget, memoryLimit);
    }
    if (status < 0) {
        return FailStep(11, "saving answered " + std::to_string(status));
    }
    const size_t limit = m_limits.maxGrowthFactor * html->size() + kOutputSlack;
    if (output->size > limit) {
        return Refuse(Fault::OutputTooLarge, "the output of " + std::to_string(output->size) +
                                                 " bytes is larger than the limit of " +
                                                 std::to_string(limit) + " bytes");
    }
    return save(reinterpret_cast<const char*>(output->bp), output->size);
}

int CTidyCleaner::CheckInput(const std::string& html) {
    // Tidy counts buffer sizes in 32 bits, whatever the configured limit.
    const size_t sizeLimit = std::min<size_t>(m_limits.maxInputBytes, UINT_MAX);
    if (html.size() > sizeLimit) {
        return Refuse(Fault::InputTooLarge, "the input of " + std::to_string(html.size()) +
                                                " bytes is larger than the limit of " +
                                                std::to_string(sizeLimit) + " bytes");
    }
    const size_t outputLimit = m_limits.maxGrowthFactor * html.size() + kOutputSlack;
    Scan scan = ScanTags(html, m_limits.maxAttributes, m_limits.maxNestingDepth, outputLimit);
    if (scan.tooManyAttributes) {
        return Refuse(Fault::TooManyAttributes, "the input has an element with more than " +
                                                    std::to_string(m_limits.maxAttributes) +
                                                    " attributes");
    }
    if (scan.maxDepth > m_limits.maxNestingDepth) {
        return Refuse(Fault::NestingTooDeep, "the input nests elements deeper than " +
                                                 std::to_string(m_limits.maxNestingDepth) +
                                                 " levels");
    }
    if (scan.stoppedEarly) {
        return Refuse(Fault::OutputTooLarge,
                      "the input re-opens inline elements in so many blocks that its output "
                      "would be larger than the limit of " +
                          std::to_string(outputLimit) + " bytes");
    }
    return 0;
}

int CTidyCleaner::RefuseBudget(const CTidyBudget& budget, size_t memoryLimit) {
    if (budget.GetExceeded() == CTidyBudget::Exceeded::Allocations) {
        return Refuse(Fault::TooMuchWork, "cleaning the input takes more than the limit of " +
                                              std::to_string(m_limits.maxAllocations) +
                                              " allocations");
    }
    return Refuse(Fault::MemoryTooLarge, "cleaning the input takes more than the limit of " +
                                             std::to_string(memoryLimit) + " bytes of memory");
}

// Returns -1 so that a caller can record the error and leave in one statement.
int CTidyCleaner::FailStep(int step, const std::string& what) {
    m_fault = Fault::StepFailed;
    m_failedStep = step;
    m_errorMessage = "HTML Tidy: step " + std::to_string(step) + " failed: " + what;
    return -1;
}

int CTidyCleaner::Refuse(Fault fault, const std::string& what) {
    m_fault = fault;
    // Step 0 tells a refusal by a limit from a step that failed.
    m_failedStep = 0;
    m_errorMessage = "HTML Tidy: refused: " + what;
    return -1;
}
