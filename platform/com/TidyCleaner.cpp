/*
 * Turns HTML into XHTML through one private routine that both public entry points share; they
 * differ only in where the HTML comes from and in the callback that takes the result. The routine
 * sets Tidy's options, loads the text, has it measured by a cheap tag scan, and only then lets
 * Tidy parse, repair and save into memory. The scan has to precede the parse, because its limits
 * keep certain inputs away from the parser. The callback runs last, so an earlier failure does not
 * touch the caller's output. Errors end up in three fields of the object, which each run resets
 * first.
 */
#include "TidyCleaner.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char kAltText[] = "Sorry, The image cannot be displayed";

// Lets unique_ptr own the opaque handle, so each early return in Clean releases the document. The
// deleter does not run for a null handle.
struct DocRelease {
    void operator()(TidyDoc doc) const { tidyRelease(doc); }
};
using DocPtr = std::unique_ptr<std::remove_pointer_t<TidyDoc>, DocRelease>;

// A Tidy buffer freed on every path.
class Buffer {
public:
    Buffer() { tidyBufInit(&m_buffer); }
    ~Buffer() { tidyBufFree(&m_buffer); }
    // Copies are ruled out because two objects would then free the same memory.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    TidyBuffer* get() { return &m_buffer; }

private:
    TidyBuffer m_buffer;
};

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
    kInline,   // nests, and Tidy re-opens it in every block started inside it
    kBlockOpt, // starts a block but closes by itself (p, li, td, ...)
    kEmpty,    // never has content
    kRawText,  // content is text up to its end tag
};

// Expects a lower-case name, as ScanTags prepares it. The map is built on the first call and its
// keys view string literals, so they stay valid. A name in none of the lists, such as div, table
// or an invented tag, counts as nesting.
TagKind KindOf(std::string_view name) {
    static const std::unordered_map<std::string_view, TagKind> kinds = [] {
        std::unordered_map<std::string_view, TagKind> map;
        for (const char* name :
             {"a",    "abbr",   "acronym", "b",   "bdo", "big",  "cite", "code", "del",  "dfn",
              "em",   "font",   "i",       "ins", "kbd", "nobr", "q",    "s",    "samp", "small",
              "span", "strike", "strong",  "sub", "sup", "tt",   "u",    "var",  "mark", "label"}) {
            map.emplace(name, kInline);
        }
        for (const char* name :
             {"p",      "li",       "dt",    "dd",    "tr",    "td",       "th",
              "option", "optgroup", "thead", "tbody", "tfoot", "colgroup", "caption",
              "html",   "head",     "body",  "rb",    "rt",    "rp"}) {
            map.emplace(name, kBlockOpt);
        }
        for (const char* name :
             {"area",  "base",   "basefont", "br",      "col",    "embed",  "frame",
              "hr",    "img",    "input",    "isindex", "keygen", "link",   "meta",
              "param", "source", "spacer",   "track",   "wbr",    "bgsound"}) {
            map.emplace(name, kEmpty);
        }
        for (const char* name : {"script", "style", "textarea", "title", "xmp", "plaintext"}) {
            map.emplace(name, kRawText);
        }
        return map;
    }();
    auto found = kinds.find(name);
    return found == kinds.end() ? kNesting : found->second;
}

// Tests fixed ASCII ranges, so the locale plays no part. The colon keeps a prefixed name such as
// o:p whole; it is looked up as that and not as o.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '-' || c == '_' || c == '.';
}

char LowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Only the text is lowered while comparing, so the needle must be lower case already. `from` may
// equal the text's length; the range is then empty and the answer is npos.
size_t FindNoCase(const std::string& text, const std::string& lowerNeedle, size_t from) {
    auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                             lowerNeedle.begin(), lowerNeedle.end(),
                             [](char a, char b) { return LowerChar(a) == b; });
    return found == text.end() ? std::string::npos : static_cast<size_t>(found - text.begin());
}

struct Scan {
    int maxDepth = 0;
    size_t reopenedBytes = 0; // what Tidy's re-opening of inline elements adds at least
    bool stoppedEarly = false;
};

// Walks the tags as Tidy will nest them, stopping once `depthBound` or
// `reopenBound` is passed. End tags close their element only when nothing but
// inline elements lies above it; otherwise the element stays open, as it does
// in Tidy's tree.
Scan ScanTags(const std::string& html, int depthBound, size_t reopenBound) {
    struct Open {
        std::string name;
        bool isInline;
    };
    std::vector<Open> stack;
    size_t inlineCost = 0; // bytes of one copy of every inline element open
    Scan scan;
    std::string name;
    size_t at = 0;
    const size_t n = html.size();
    while ((at = html.find('<', at)) != std::string::npos) {
        // Tags inside a comment do not count. A comment that is never closed takes up the rest of
        // the input.
        if (html.compare(at, 4, "<!--") == 0) {
            size_t end = html.find("-->", at + 4);
            at = end == std::string::npos ? n : end + 3;
            continue;
        }
        if (at + 1 < n && (html[at + 1] == '!' || html[at + 1] == '?')) {
            size_t end = html.find('>', at);
            at = end == std::string::npos ? n : end + 1;
            continue;
        }
        const bool closing = at + 1 < n && html[at + 1] == '/';
        size_t nameStart = at + 1 + (closing ? 1 : 0);
        size_t nameEnd = nameStart;
        while (nameEnd < n && IsNameChar(html[nameEnd])) {
            ++nameEnd;
        }
        if (nameEnd == nameStart) {
            ++at; // a '<' that starts no tag is text
            continue;
        }
        name.assign(html, nameStart, nameEnd - nameStart);
        for (char& c : name) {
            c = LowerChar(c);
        }
        size_t tagEnd = html.find('>', nameEnd);
        at = tagEnd == std::string::npos ? n : tagEnd + 1;
        TagKind kind = KindOf(name);

        if (closing) {
            // Searches from the innermost element outwards. With div, b, i open, an end tag for b
            // has only i above it and closes both. With b, div open it is ignored, because div
            // lies in between.
            auto match = std::find_if(stack.rbegin(), stack.rend(),
                                      [&name](const Open& open) { return open.name == name; });
            bool onlyInlineAbove =
                match != stack.rend() &&
                std::all_of(stack.rbegin(), match, [](const Open& open) { return open.isInline; });
            if (onlyInlineAbove) {
                // The distance from the match to the bottom of the stack, less one, is the match's
                // own index. For div, b, i and a match on b it is 2 - 1 = 1, so i and b go and div
                // stays.
                size_t keep = static_cast<size_t>(stack.rend() - match) - 1;
                while (stack.size() > keep) {
                    // Takes back exactly what the push added; if the two formulas differed, the
                    // unsigned sum would drift or wrap.
                    if (stack.back().isInline) {
                        inlineCost -= 2 * stack.back().name.size() + 5;
                    }
                    stack.pop_back();
                }
            }
            continue;
        }
        if (kind == kRawText) {
            // Markup inside a script or title is text. The walk resumes at the end tag, which
            // matches nothing, as raw text elements are not pushed.
            size_t end = FindNoCase(html, "</" + name, at);
            at = end == std::string::npos ? n : end;
            continue;
        }
        if (kind == kEmpty) {
            continue;
        }
        // A block started inside open inline elements gets its own copy of them. With b and i
        // open, inlineCost is 7 + 7 = 14, so 1000 p tags add 14000 bytes.
        if (kind != kInline) {
            scan.reopenedBytes += inlineCost;
            if (scan.reopenedBytes > reopenBound) {
                scan.stoppedEarly = true;
                return scan;
            }
        }
        // Comes after the cost above, because a p or td starts a block although it adds no depth.
        if (kind == kBlockOpt) {
            continue;
        }
        stack.push_back({name, kind == kInline});
        if (kind == kInline) {
            // One copy is a start and an end tag without attributes: for b that is 3 + 4 bytes, or
            // 2 * 1 + 5 = 7. Leaving attributes out keeps the sum a lower bound.
            inlineCost += 2 * name.size() + 5;
        }
        scan.maxDepth = std::max(scan.maxDepth, static_cast<int>(stack.size()));
        if (scan.maxDepth > depthBound) {
            scan.stoppedEarly = true;
            return scan;
        }
    }
    return scan;
}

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

    DocPtr doc(tidyCreate());
    if (!doc) {
        return FailStep(1, "no Tidy document could be created");
    }
    Buffer diagnostics;
    // Set before the options and the parse so that their messages land in this buffer. Nothing
    // here reads it; the return values decide.
    tidySetErrorBuffer(doc.get(), diagnostics.get());

    TidyDoc d = doc.get();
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

    // Declared outside the branch because `html` points to it until the end of the function.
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
    if (tidySetInCharEncoding(d, "latin1") < 0) {
        return FailStep(6, "input-encoding latin1");
    }
    Buffer input;
    if (!html->empty()) {
        // Attaching borrows the bytes without a copy, hence the const_cast. CheckInput has held
        // the size to UINT_MAX, so the cast to uint loses nothing.
        tidyBufAttach(input.get(), reinterpret_cast<byte*>(const_cast<char*>(html->data())),
                      static_cast<uint>(html->size()));
    }
    int status = tidyParseBuffer(d, input.get());
    // Must come before any return: the Buffer destructor would otherwise free memory that belongs
    // to the string.
    tidyBufDetach(input.get());
    // Tidy answers 1 for warnings and 2 for errors, and both go on; only a negative status is a
    // failure.
    if (status < 0) {
        return FailStep(6, "parsing answered " + std::to_string(status));
    }

    if (!tidyOptSetBool(d, TidyXmlDecl, no)) {
        return FailStep(7, "add-xml-decl");
    }
    // The input was decoded as Latin-1, so a byte E9 leaves as the two bytes C3 A9.
    if (tidySetOutCharEncoding(d, "utf8") < 0) {
        return FailStep(8, "output-encoding");
    }
    status = tidyCleanAndRepair(d);
    if (status < 0) {
        return FailStep(9, "clean and repair answered " + std::to_string(status));
    }
    // Tidy withholds the output of a document with errors unless this is set, so it has to precede
    // the save.
    if (!tidyOptSetBool(d, TidyForceOutput, yes)) {
        return FailStep(10, "force-output");
    }

    Buffer output;
    status = tidySaveBuffer(d, output.get());
    if (status < 0) {
        return FailStep(11, "saving answered " + std::to_string(status));
    }
    // The same formula as in CheckInput, now held against the real size. With the default factor,
    // 1000 input bytes allow 8000 + 4096 = 12096. The scan estimated re-opened tags alone; this
    // also catches other growth.
    const size_t limit = m_limits.maxGrowthFactor * html->size() + kOutputSlack;
    if (output.get()->size > limit) {
        return Refuse(Fault::OutputTooLarge, "the output of " + std::to_string(output.get()->size) +
                                                 " bytes is larger than the limit of " +
                                                 std::to_string(limit) + " bytes");
    }
    return save(reinterpret_cast<const char*>(output.get()->bp), output.get()->size);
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
    Scan scan = ScanTags(html, m_limits.maxNestingDepth, outputLimit);
    // Depth is tested first because the scan sets stoppedEarly for either bound. Past this test it
    // can only mean the re-opening bound.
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
