// Formula compiling, merging and computations of the procedural interface.
#include <string_view>

#include "QzBodyDatabase.h"
#include "QzFormulaBlock.h"
#include "QzFormulaStoredNote.h"
#include "ScvHandles.h"
#include "nSCRIVA.h"

namespace {

using Guard = std::lock_guard<std::mutex>;

// Successful calls pass through here as well (a merge returns Code(0)), so QzErrorNumber has to
// map 0 to 0.
ScvStatus Code(QzStatus status) {
    return QzErrorNumber(status);
}

// Writes an answer the caller may have declined by passing null. The calls name T explicitly
// because a literal 0 would be deduced as int and clash with a WORD pointer.
template <typename T>
void Put(T* out, T value) {
    if (out != nullptr) {
        *out = value;
    }
}

// Caps instead of cutting off the high bits: 70000 becomes 65535, where a plain cast would give
// 4464, a believable but false position.
WORD Clamp16(std::uint32_t value) {
    return static_cast<WORD>(value > 0xFFFF ? 0xFFFF : value);
}

// The block of a formula handle that may be changed (not locked).
QzStatus WritableFormula(ScvFormulaHandle formula, ScvMemBlock*& block) {
    block = ScvHandles::Get().FindMem(formula);
    if (block == nullptr) {
        return QZ_ERR_INVALID_HANDLE;
    }
    // Changing the bytes may move them, which would leave a pointer obtained from ScvMemLock
    // dangling; hence a locked block is refused.
    return block->locks > 0 ? QZ_ERR_INVALID_ARG : 0;
}

} // namespace

ScvStatus ScvFormulaCompile(const char* name, WORD nameLength, const char* text, WORD textLength,
                            ScvFormulaHandle* formula, WORD* formulaLength, ScvStatus* compileError,
                            WORD* line, WORD* column, WORD* offset, WORD* length) {
    // The optional answers are cleared before the first check, so they are defined on each way
    // out, including invalid arguments.
    Put<ScvStatus>(compileError, 0);
    Put<WORD>(line, 0);
    Put<WORD>(column, 0);
    Put<WORD>(offset, 0);
    Put<WORD>(length, 0);
    Put<WORD>(formulaLength, 0);
    if (formula == nullptr || (text == nullptr && textLength != 0) ||
        (name == nullptr && nameLength != 0)) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *formula = 0;
    const std::string_view nameView = name != nullptr ? std::string_view(name, nameLength) : "";
    const std::string_view source = text != nullptr ? std::string_view(text, textLength) : "";
    std::vector<BYTE> bytes;
    QzFormulaError error;
    const QzStatus status = QzFormulaBlock::Compile(nameView, source, bytes, error);
    if (status != 0) {
        // Only an error located in the source fills compileError and the position. Other failures
        // leave those at 0 and show in the return value alone.
        if (error.Failed()) {
            Put<ScvStatus>(compileError, Code(status));
            Put<WORD>(line, Clamp16(error.line));
            Put<WORD>(column, Clamp16(error.column));
            Put<WORD>(offset, Clamp16(error.offset));
            Put<WORD>(length, Clamp16(error.length));
        }
        return Code(status);
    }
    auto block = std::make_unique<ScvMemBlock>();
    block->bytes = std::move(bytes);
    // The size has to be read before the block is moved into the table. Compiling ran without the
    // lock, which is needed only to add the finished block.
    const WORD size = static_cast<WORD>(block->bytes.size());
    Guard guard(ScvHandles::Get().Lock());
    *formula = ScvHandles::Get().AddMem(std::move(block));
    if (*formula == 0) {
        return Code(QZ_ERR_NO_MEMORY);
    }
    Put<WORD>(formulaLength, size);
    return 0;
}

ScvStatus ScvFormulaSize(ScvFormulaHandle formula, WORD* length) {
    Guard guard(ScvHandles::Get().Lock());
    ScvMemBlock* block = ScvHandles::Get().FindMem(formula);
    if (block == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    // The size is checked against the limit before it is narrowed to the 16-bit answer.
    if (length == nullptr || block->bytes.size() > QzFormulaBlock::kMaxSize) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *length = static_cast<WORD>(block->bytes.size());
    return 0;
}

ScvStatus ScvFormulaAddColumnName(ScvFormulaHandle selection, const char* name, WORD nameLength) {
    if (name == nullptr && nameLength != 0) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    Guard guard(ScvHandles::Get().Lock());
    ScvMemBlock* block = nullptr;
    QzStatus status = WritableFormula(selection, block);
    if (status == 0) {
        // The block is edited in place, so the handle stays the same while its length may change;
        // ScvFormulaSize gives the new one.
        status = QzFormulaBlock::AddColumnName(
            block->bytes, name != nullptr ? std::string_view(name, nameLength) : "");
    }
    return Code(status);
}

// Adds the column formula to the selection, which is the only block written, so the column may be
// locked and the selection may not. Both being the same handle is refused, because the merge would
// read from the bytes it is changing. The selection is checked first: if it is locked, that is
// reported even when the column handle is stale.
ScvStatus ScvFormulaMerge(ScvFormulaHandle column, ScvFormulaHandle selection) {
    Guard guard(ScvHandles::Get().Lock());
    ScvMemBlock* columnBlock = ScvHandles::Get().FindMem(column);
    ScvMemBlock* selectionBlock = nullptr;
    QzStatus status = WritableFormula(selection, selectionBlock);
    if (status == 0 && (columnBlock == nullptr || column == selection)) {
        status = columnBlock == nullptr ? QZ_ERR_INVALID_HANDLE : QZ_ERR_INVALID_ARG;
    }
    if (status == 0) {
        status = QzFormulaBlock::Merge(columnBlock->bytes.data(), columnBlock->bytes.size(),
                                       selectionBlock->bytes);
    }
    return Code(status);
}

ScvStatus ScvComputeStart(WORD /*flags*/, void* lockedFormula, ScvCompute* compute) {
    if (compute == nullptr || lockedFormula == nullptr) {
        return Code(QZ_ERR_INVALID_ARG);
    }
    *compute = 0;
    Guard guard(ScvHandles::Get().Lock());
    // Only a pointer that ScvMemLock gave is followed, so its length is known.
    ScvMemBlock* block = ScvHandles::Get().FindLockedMem(lockedFormula);
    if (block == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    // Held by the unique_ptr until it has started, so a formula that fails to start is destroyed
    // here and never gets a handle.
    auto computation = std::make_unique<QzFormulaComputation>();
    const QzStatus status = computation->Start(block->bytes.data(), block->bytes.size());
    if (status != 0) {
        return Code(status);
    }
    *compute = ScvHandles::Get().AddCompute(std::move(computation));
    return *compute != 0 ? 0 : Code(QZ_ERR_NO_MEMORY);
}

// Runs a started computation on the raw note in memory. Without a result pointer no value is asked
// for, and the caller gets only the two flags. A returned value lives in a new memory block, which
// the caller releases with ScvMemFree.
ScvStatus ScvComputeEvaluate(ScvCompute compute, ScvNote note, ScvMem* result, WORD* resultLength,
                             BOOL* noteMatches, BOOL* noteModified) {
    Put<BOOL>(noteMatches, FALSE);
    Put<BOOL>(noteModified, FALSE);
    Put<WORD>(resultLength, 0);
    Put<ScvMem>(result, 0);
    Guard guard(ScvHandles::Get().Lock());
    QzFormulaComputation* computation = ScvHandles::Get().FindCompute(compute);
    ScvRawNote* raw = ScvHandles::Get().FindNote(note);
    if (computation == nullptr || raw == nullptr) {
        return Code(QZ_ERR_INVALID_HANDLE);
    }
    QzBodyDatabase database(raw->GetDatabase());
    QzFormulaContext context;
    context.database = &database;
    context.userName = raw->GetDatabase().GetUserName();
    QzFormulaStoredNote view(&raw->GetNote());
    std::vector<BYTE> value;
    bool matches = false;
    bool modified = false;
    QzStatus status = computation->Evaluate(view, context, result != nullptr ? &value : nullptr,
                                            matches, modified);
    // Done before the status is examined, so a note that was changed by a formula which then
    // failed is renumbered too.
    if (modified) {
        raw->Renumber();
    }
    Put<BOOL>(noteMatches, matches ? TRUE : FALSE);
    Put<BOOL>(noteModified, modified ? TRUE : FALSE);
    if (status != 0 || result == nullptr) {
        return Code(status);
    }
    // The limit is inclusive: 65535 bytes are returned, 65536 are refused. The match and modified
    // flags have been written by then, and changes to the note stay.
    if (value.size() > 0xFFFF) {
        return Code(QZ_ERR_BUFFER_SMALL); // its length would not fit the 16-bit answer
    }
    auto block = std::make_unique<ScvMemBlock>();
    block->bytes = std::move(value);
    const WORD size = static_cast<WORD>(block->bytes.size());
    *result = ScvHandles::Get().AddMem(std::move(block));
    if (*result == 0) {
        return Code(QZ_ERR_NO_MEMORY);
    }
    Put<WORD>(resultLength, size);
    return 0;
}

ScvStatus ScvComputeStop(ScvCompute compute) {
    Guard guard(ScvHandles::Get().Lock());
    return ScvHandles::Get().RemoveCompute(compute) ? 0 : Code(QZ_ERR_INVALID_HANDLE);
}
