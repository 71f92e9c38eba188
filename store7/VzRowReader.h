#pragma once

#include <cstddef>
#include <vector>

#include "ObArray.h"
#include "QzDocument.h"
#include "QzItemNames.h"
#include "String.h"
#include "VzFieldType.h"

class CVzField;

// How the data set reads the fields of its rows, worked out once for a list
// of fields and used row after row: each field's reader (its kind, the role
// its item name plays and the item it reads), and the items a row needs,
// found in one walk over the page's items instead of one search per field.
//
// A list of fields may change between fetches: Prepare keeps the readers
// while the fields have the same kinds and item names and makes them anew
// otherwise. The reader holds no pointer to the fields.
class CVzRowReader {
public:
    // What a field takes from the page.
    enum class Role {
        kSkip,    // a null entry of the list
        kNothing, // rich text and static text: served in pieces elsewhere
        kDates,   // the item's date-times
        kNumbers, // the item's first number
        kItem,    // the item as it is
        kAuthor,  // the page's author, created and modified times, size
        kCreated,
        kModified,
        kSize,
        kTexts,        // the item's texts, the first one as the value
        kComputedKey,  // "Computed_Key": the page key, else the universal id
        kComputedUnid, // "Computed_UNID": read as the key
        kUnid,         // "UNID"
        kRef,          // "$REF": the parent's key
        kDocType,      // "DocType"
        kNameList,     // "h_Authors", "h_Readers", "h_Members": joined with ","
        kGroups,       // "h_Groups": the groups that list the page
        kFileName,     // the database's file name
        kTitle,        // "@DBTitle"
        kReplicaId,    // "$ZQ_DBReplicaID"
        kServer,       // "$ZQ_CorvaleServer"
        kNoteId,       // "@NoteID"
        kFolder,       // "$Folder"
        kForm,         // "$Form"
        kFolderPath,   // "FOLDERPATH": filled by the version-8 fetch
    };

    struct Reader {
        Role role = Role::kSkip;
        ::VzFieldType kind = VZ_FIELD_UNKNOWN;
        CString itemName; // the field's internal name
        int item = -1;    // its index among the row's wanted items, -1 none
    };

    CVzRowReader();

    // The readers of `fields` (null entries skipped), kept when they are
    // those of fields of the same kinds and item names.
    void Prepare(const CObArray& fields);
    // The reader of entry `index` of the fields prepared last.
    const Reader& GetReader(int index) const;

    // One walk over the open `page` for the wanted items of its row; again
    // after the row's page was written.
    void FindItems(const QzDocument& page);
    // The position of the reader's item on the page found last, for the
    // client's reads by position (QZ_ITEM_POSITION_ANY when it reads none).
    int Position(const Reader& reader) const;
    // The same for the page's "h_Form".
    int FormPosition() const;

    // The role of a field of kind `kind` named `itemName`.
    static Role RoleOf(::VzFieldType kind, const CString& itemName);

private:
    bool Fits(const CObArray& fields) const;
    static bool ReadsItem(Role role);

    std::vector<Reader> m_readers; // by entry of the list
    QzItemNames m_items;           // the row's wanted items
    std::size_t m_formItem;        // "h_Form" among them
    std::vector<int> m_positions;  // of the wanted items on the page found last
};
