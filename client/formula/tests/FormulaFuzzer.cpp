// Fuzzes the parser and the evaluator: any text must compile or fail with a
// position, and any compiled formula must evaluate or fail with a status,
// within the engine's limits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QzFormulaBlock.h"
#include "QzFormulaComputation.h"
#include "QzFormulaEvaluator.h"
#include "QzFormulaMemoryNote.h"
#include "QzFormulaProgram.h"

namespace {

class FuzzDatabase : public IQzFormulaDatabase {
public:
    std::string GetTitle() const override { return "Alpha"; }
    std::string GetServer() const override { return "Local"; }
    std::string GetFilePath() const override { return "tessaly\\alpha\\main.qdb"; }
};

// Holds an item of each kind set here: text, number, text list and date. A formula that names
// Form, Amount, Tags or Due thus gets past the missing-item case and works on typed values.
QzFormulaMemoryNote MakeNote() {
    QzFormulaMemoryNote note;
    note.SetNoteID(0x1F6);
    note.AddText("Form", "Page");
    note.AddText("Subject", "Quarterly report");
    note.AddNumber("Amount", 150);
    note.AddText("Tags", QzText(std::vector<std::string>{"red", "green", "blue"}));
    QzDatetime due;
    due.SetDate(3, 15, 2024);
    note.AddDatetimes("Due", QzDatetimes(due));
    return note;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    QzFormulaError error;
    auto program = QzFormulaProgram::Compile(text, error);
    if (!program) {
        // A failed compile must set a status and point inside the text. An offset equal to the
        // size is allowed, but only with length 0: "a = " fails at offset 4 of 4 bytes.
        if (error.status == 0 || error.offset > text.size() ||
            error.offset + error.length > text.size()) {
            // The trap ends the process, which makes the fuzzer keep this input as a failure.
            __builtin_trap();
        }
        return 0;
    }
    QzFormulaMemoryNote note = MakeNote();
    FuzzDatabase database;
    QzFormulaContext context;
    context.database = &database;
    // Taking the flag from the parity of the size covers both values without using up input bytes.
    context.parentSelected = size % 2 == 0;
    QzFormulaEvaluator evaluator(program);
    // The status is ignored because failing is a permitted outcome. The value is encoded either
    // way, so GetValue must also work after a failed run.
    evaluator.Evaluate(note, context);
    std::vector<BYTE> result;
    evaluator.GetValue().EncodeResult(result);

    std::vector<BYTE> block;
    if (QzFormulaBlock::Compile("", text, block, error) == 0) {
        QzFormulaBlock::AddColumnName(block, "c");
        // The block is passed both as source bytes and as the block argument, so Merge has to cope
        // with the two sharing storage.
        QzFormulaBlock::Merge(block.data(), block.size(), block);
        QzFormulaComputation computation;
        if (computation.Start(block.data(), block.size()) == 0) {
            bool matches = false;
            bool modified = false;
            computation.Evaluate(note, context, &result, matches, modified);
        }
    }
    // The block decoder sees the raw bytes too.
    QzFormulaBlock decoded;
    QzFormulaBlock::Decode(data, size, decoded);
    return 0;
}
