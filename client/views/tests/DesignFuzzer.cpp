// Feeds arbitrary bytes to the view-design decoders: they must answer a
// status or a design, never read past the value or crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "QzItemCodec.h"
#include "QzViewDesign.h"
#include "QzViewFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QzViewFormat format;
    if (QzViewFormat::Decode(data, size, format) == 0) {
        std::string again;
        format.Encode(again);
    }
    QzViewCollation collation;
    QzViewCollation::Decode(data, size, collation);

    // The same bytes as a whole design note's items.
    QzNoteData note;
    note.noteClass = QZ_NOTE_CLASS_VIEW;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    note.items.push_back(QzNoteItem{"$ViewFormat", QZ_TYPE_VIEW_FORMAT, 8, bytes});
    note.items.push_back(QzNoteItem{"$Collation", QZ_TYPE_COLLATION, 8, bytes});
    note.items.push_back(QzNoteItem{"$Formula", QZ_TYPE_FORMULA, 8, bytes});
    QzViewDesign design;
    QzViewDesign::Decode(note, design);
    return 0;
}
