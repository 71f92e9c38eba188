#pragma once

#include <cstddef>
#include <functional>
#include <string>

class CTidyBudget;

// Cleans exported rich text (HTML in the native character set) into XHTML in
// UTF-8 through HTML Tidy, in eleven fixed steps:
//    1 output-xhtml yes          7 add-xml-decl no
//    2 doctype-mode 0 (omit)     8 output-encoding "utf8"
//    3 alt-text "Sorry, The image cannot be displayed"
//    4 tidy-mark no              9 clean and repair
//    5 show-errors 0            10 force-output yes
//    6 parse the input (input encoding Latin-1)
//                               11 save the output
// Each step runs only while the previous ones succeeded; the Tidy document is
// released on every path. Tidy's diagnostics are kept away from the process's
// standard streams.
//
// Inputs that Tidy handles badly are refused by the limits below, before
// Tidy runs where the markup shows it: Tidy crashes on very deep nesting, its
// work grows with the square of the attributes of one element, and its output
// with the product of the inline elements it keeps open and the blocks it
// opens them again in (each copy with its attributes). While Tidy runs, its
// memory and its work stay within a budget (CTidyBudget): whatever the
// markup, Tidy holds at most maxMemoryFactor times the input plus
// memorySlackBytes, and makes at most maxAllocations allocations, a second or
// two of work. A refused or failed cleaning leaves the output untouched and
// says why.
//
// Ownership: the object keeps only its limits and the last error; one object
// may clean any number of documents, one at a time.
class CTidyCleaner {
public:
    struct Limits {
        size_t maxInputBytes = 4 * 1024 * 1024;
        // Elements open at once, counted from the tags: end tags that Tidy would
        // not honour keep their element open, elements with optional end tags
        // (p, li, td, ...) end where the next one starts, and empty elements
        // (br, img, ...) do not count.
        int maxNestingDepth = 200;
        // Attributes of one element.
        int maxAttributes = 100;
        // The output may be at most this multiple of the input plus kOutputSlack
        // bytes (Tidy adds its own html, head and body frame). Inputs whose
        // re-opened inline elements alone would pass it are refused before
        // parsing.
        size_t maxGrowthFactor = 8;
        // Tidy's memory, output included, at most this multiple of the input
        // plus memorySlackBytes (its tables take some 40 KB). The densest
        // ordinary markup, empty table rows or one-letter paragraphs with an
        // unclosed bold each, takes about 72 times its size.
        size_t maxMemoryFactor = 100;
        size_t memorySlackBytes = 1024 * 1024;
        // Tidy's allocations in all, the measure of its work: an ordinary page
        // takes one for every two bytes, markup full of repairs up to six a
        // byte, three to six million a second.
        size_t maxAllocations = 4000000;
    };
    static constexpr size_t kOutputSlack = 4096;

    enum class Fault {
        None,
        StepFailed, // GetFailedStep() says which; input or output files count here
        InputTooLarge,
        NestingTooDeep,
        TooManyAttributes,
        OutputTooLarge,
        MemoryTooLarge, // Tidy passed its memory budget while it ran
        TooMuchWork,    // Tidy passed its allocation budget while it ran
    };

    CTidyCleaner();
    explicit CTidyCleaner(const Limits& limits);

    // Cleans the HTML file at `inputPath` into the file at `outputPath` (the two
    // may be the same). 0 on success; -1 when a step failed or a limit refused
    // the input, with the output file unchanged and GetErrorMessage() saying why.
    int CleanFile(const std::string& inputPath, const std::string& outputPath);
    // The same steps on texts: 0 with `xhtml` set, or -1 with `xhtml` unchanged.
    int CleanText(const std::string& html, std::string& xhtml);

    const std::string& GetErrorMessage() const { return m_errorMessage; }
    Fault GetFault() const { return m_fault; }
    // 1 to 11 after a failed step, else 0.
    int GetFailedStep() const { return m_failedStep; }
    const Limits& GetLimits() const { return m_limits; }

private:
    // Steps 1 to 11 on the file at `inputPath`, or else on `html`; `save` takes
    // the output once every step and limit has passed.
    int Clean(const std::string* inputPath, const std::string* html,
              const std::function<int(const char*, size_t)>& save);
    int CheckInput(const std::string& html);
    int RefuseBudget(const CTidyBudget& budget, size_t memoryLimit);
    int FailStep(int step, const std::string& what);
    int Refuse(Fault fault, const std::string& what);

    Limits m_limits;
    std::string m_errorMessage;
    Fault m_fault = Fault::None;
    int m_failedStep = 0;
};
