// The reflexive operations of CVXMAction: reading the triggering record back
// and writing the applied side.
#include "VXMAction.h"

#include "ActionMessages.h"
#include "ConvertFieldValue.h"
#include "OdbcTypes.h"
#include "VXAccessDef.h"
#include "VXClassFactory.h"
#include "VXCodes.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXRecordSet.h"
#include "VXSession.h"
#include "VXTable.h"

#include <cstring>
#include <memory>

namespace {

constexpr char kCreateFailed[] = "Error creating AccessDef";
constexpr char kNoKeyField[] = "Error: no key field identifies the record";
constexpr char kSharePointId[] = "ID";

bool IsLongData(const tagVXFieldInfo& info) {
    return info.m_sqlType == SQL_LONGVARCHAR || info.m_sqlType == SQL_LONGVARBINARY;
}

// Null entries are passed over here as in AddCopies. One marked field is enough, and a record with
// several has them all put in the condition.
bool HasKeyField(const CPtrArray& fields) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        const auto* info = static_cast<const tagVXFieldInfo*>(fields[i]);
        if (info != nullptr && info->m_keyField != 0) {
            return true;
        }
    }
    return false;
}

// The table of that name, null when the database has none: any answer but 0
// counts as missing, and so does a null table.
CVXTable* FindTable(CVXDatabase* database, const CString& name) {
    CVXTable* table = nullptr;
    if (database == nullptr || database->GetTableDef(name, table) != 0) {
        return nullptr;
    }
    return table;
}

CString MissingTable(const CString& name) {
    return "Error: Table <" + name + ">does not exist";
}

// A statement made by a factory of its own, released with it.
struct Statement {
    // The record set is closed before its statement is released, and the factory outlives both
    // because members are destroyed after this body.
    ~Statement() {
        if (accessDef != nullptr) {
            // Also reached when no record set was opened, as after Update, and a second time after
            // CursorUpdate, which closes its own earlier.
            accessDef->CloseRecordSet();
            factory.ReleaseVXAccessDef(accessDef);
        }
    }
    CVXClassFactory factory;
    CVXAccessDef* accessDef = nullptr;
};

// What a reflexive statement does with the record's fields.
enum class Use { Read, Update, Delete, Cursor };

// Adds shallow copies (sharing the record's buffers) of the fields to the
// statement as `use` needs them; key fields always become search fields.
void AddCopies(CVXAccessDef& statement, CVXTable* table, const CPtrArray& fields, Use use) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        const auto* info = static_cast<const tagVXFieldInfo*>(fields[i]);
        // The plain statements leave long text and binary columns out, so Update does not write
        // them; the cursor use carries them.
        if (info == nullptr || (use != Use::Cursor && IsLongData(*info))) {
            continue;
        }
        const bool key = info->m_keyField != 0;
        tagVXFieldInfo copy = *info;
        if (use != Use::Delete) {
            // With a key field ID and a field Name, Read makes both outputs, Update makes both
            // inputs, and Cursor makes ID both and Name an input.
            copy.m_dataDirection = use == Use::Read            ? VX_INOUT_OUTPUT
                                   : use == Use::Cursor && key ? VX_INOUT_BOTH
                                                               : VX_INOUT_INPUT;
            statement.AddToFields(new CVXField(table, copy));
        }
        if (key) {
            // The same key goes in a second time as an input, now for the condition. A delete has
            // no other fields than these.
            copy.m_dataDirection = VX_INOUT_INPUT;
            statement.AddToSearchFields(new CVXField(table, copy));
        }
    }
}

// The statement of one reflexive step on the table of that name. Null when
// there is no such table, no key field (the statement would reach every
// record) or no statement; `message` (0: none) is logged with the reason.
CVXAccessDef* MakeStatement(Statement& statement, CVXMError& logger, UINT message,
                            CVXDatabase* database, const CString& name, const CPtrArray& fields,
                            VXAccessType access, Use use) {
    // The result belongs to the caller's Statement and is good only while that lives. The checks
    // run from table to key to creation, so nothing has been created when the table or the key is
    // missing.
    CVXTable* table = FindTable(database, name);
    const char* reason = nullptr;
    if (table == nullptr) {
        // CursorUpdate passes message 0, so a missing table gives it null without a log entry.
        if (message != 0) {
            logger.LogMessage(message, CVXMError::kInformation, MissingTable(name));
        }
        return nullptr;
    }
    if (!HasKeyField(fields)) {
        reason = kNoKeyField;
    } else if (statement.factory.CreateVXAccessDef(table, VX_ACCESSDEF_TABLE, access, nullptr,
                                                   statement.accessDef) != 0 ||
               statement.accessDef == nullptr) {
        reason = kCreateFailed;
    }
    // reason holds the address of one of two constants, so comparing pointers is enough to tell
    // them apart.
    if (reason != nullptr) {
        // A missing key is logged whatever the step: it is never silent.
        if (message != 0 || reason == kNoKeyField) {
            // CursorUpdate is the caller without a message of its own, and it belongs to the
            // update step, hence the update message as the substitute.
            logger.LogMessage(message != 0 ? message : IDS_REFLEXIVE_UPDATE_OP,
                              CVXMError::kInformation, reason);
        }
        return nullptr;
    }
    AddCopies(*statement.accessDef, table, fields, use);
    return statement.accessDef;
}

// PrepareSQL, then ExecuteSQL; the first answer that is not 0, logged
// with `message`.
long PrepareAndExecute(CVXAccessDef& statement, CVXMError& logger, UINT message) {
    long answer = statement.PrepareSQL();
    if (answer == 0) {
        answer = statement.ExecuteSQL();
    }
    if (answer != 0) {
        logger.LogMessage(message, CVXMError::kInformation, statement.GetNativeErrorText());
    }
    return answer;
}

} // namespace

// Selects the record by its key fields. The output copies share the record's buffers, so the fetch
// puts the values straight into the caller's fields and nothing is copied afterwards.
int CVXMAction::ReadTriggerSide(CString table, CVXDatabase* database, CPtrArray& fields) {
    Statement statement;
    CVXAccessDef* select = MakeStatement(statement, Logger, IDS_REFLEXIVE_SELECT_OP, database,
                                         table, fields, VX_ACCESS_SELECT, Use::Read);
    // MakeStatement has already logged why, as it was given a message.
    if (select == nullptr) {
        return -1;
    }
    CVXRecordSet* rows = nullptr;
    if (PrepareAndExecute(*select, Logger, IDS_REFLEXIVE_SELECT_OP) != 0) {
        return -1;
    }
    if (select->OpenRecordSet(rows) != 0 || rows == nullptr) {
        Logger.LogMessage(IDS_REFLEXIVE_SELECT_OP, CVXMError::kInformation,
                          select->GetNativeErrorText());
        return -1;
    }
    rows->SetCurrentRow(0);
    // One record is fetched, even if the key values match several.
    const long fetched = rows->FetchNextRecord();
    // A record that is no longer there leaves the fields as they were.
    if (fetched != 0 && fetched != VX_NO_MORE_DATA) {
        Logger.LogMessage(IDS_REFLEXIVE_SELECT_OP, CVXMError::kInformation,
                          rows->GetNativeErrorText());
        return -1;
    }
    return 0;
}

long CVXMAction::UpdateAppliedSide(CString table, CVXDatabase* database, CPtrArray& fields) {
    // A null database gives a null session and falls through to Update, where FindTable turns it
    // into a logged missing table and -1.
    const CVXSession* session = database != nullptr ? database->GetSession() : nullptr;
    if (session != nullptr && session->GetVXConnectionType() == VX_CONNECTION_SHAREPOINT) {
        // CursorUpdate hands on VX_NO_MORE_DATA from its fetch, so the case can be told from a
        // real failure here.
        const long answer = CursorUpdate(table, database, fields);
        // No applied record to update is logged, and no failure.
        return answer == VX_NO_MORE_DATA ? 0 : answer;
    }
    return Update(table, database, fields);
}

// Writes the record with one update statement whose condition is the key fields. Answers -1 when
// no statement could be made, else the answer of the preparation or the execution.
long CVXMAction::Update(CString table, CVXDatabase* database, CPtrArray& fields) {
    Statement statement;
    CVXAccessDef* update = MakeStatement(statement, Logger, IDS_REFLEXIVE_UPDATE_OP, database,
                                         table, fields, VX_ACCESS_UPDATE, Use::Update);
    return update == nullptr ? -1 : PrepareAndExecute(*update, Logger, IDS_REFLEXIVE_UPDATE_OP);
}

// The record's values matter here only through its key fields, which make up the condition.
long CVXMAction::DeleteAppliedSide(CString table, CVXDatabase* database, CPtrArray& fields) {
    Statement statement;
    CVXAccessDef* remove = MakeStatement(statement, Logger, IDS_REFLEXIVE_DELETE_OP, database,
                                         table, fields, VX_ACCESS_DELETE, Use::Delete);
    return remove == nullptr ? -1 : PrepareAndExecute(*remove, Logger, IDS_REFLEXIVE_DELETE_OP);
}

// Selects the applied record by key, fetches it and writes it through the open record set instead
// of an update statement. A fetch that finds nothing is logged and its VX_NO_MORE_DATA is
// returned.
long CVXMAction::CursorUpdate(CString table, CVXDatabase* database, CPtrArray& fields) {
    Statement statement;
    CVXAccessDef* select =
        MakeStatement(statement, Logger, 0, database, table, fields, VX_ACCESS_SELECT, Use::Cursor);
    if (select == nullptr) {
        return -1;
    }
    // database is not null here: FindTable refuses a null one, and select would then be null.
    const CVXSession* session = database->GetSession();
    if (session != nullptr && session->GetVXConnectionType() == VX_CONNECTION_SHAREPOINT) {
        // Must come before the preparation, because it adds a field to the statement.
        AddSharePointIDToFieldCollection(select->GetAssociatedTable(), select, fields);
    }
    long answer = PrepareAndExecute(*select, Logger, IDS_REFLEXIVE_UPDATE_OP);
    CVXRecordSet* rows = nullptr;
    // The second operand runs only after a successful execution, so an earlier failure keeps its
    // own answer and is not logged twice.
    if (answer == 0 && (select->OpenRecordSet(rows) != 0 || rows == nullptr)) {
        Logger.LogMessage(IDS_REFLEXIVE_UPDATE_OP, CVXMError::kInformation,
                          select->GetNativeErrorText());
        answer = -1;
    }
    if (answer == 0) {
        rows->SetCurrentRow(0);
        answer = rows->FetchNextRecord();
        // The cursor update writes to the row just fetched, so it is tried only when the fetch
        // found one.
        if (answer == 0) {
            answer = rows->CursorUpdate();
        }
        if (answer != 0) {
            Logger.LogMessage(IDS_REFLEXIVE_UPDATE_OP, CVXMError::kInformation,
                              rows->GetNativeErrorText());
        }
    }
    // The ID field was made over buffers that FreeDeepCopies deletes, so the record set is closed
    // first. Leaving this to the destructor of Statement would be too late.
    select->CloseRecordSet();
    FreeDeepCopies();
    return answer;
}

void CVXMAction::AddSharePointIDToFieldCollection(CVXTable* table, CVXAccessDef* accessDef,
                                                  CPtrArray& fields) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        const auto* info = static_cast<const tagVXFieldInfo*>(fields[i]);
        // The cursor use of AddCopies has already put this field into the statement; adding it
        // again would list the column twice.
        if (info != nullptr && info->m_name == kSharePointId) {
            return;
        }
    }
    if (table == nullptr) {
        return;
    }
    CVXField* idField = nullptr;
    // The table may not have listed its columns yet.
    if (table->GetField(kSharePointId, idField) != 0 &&
        (table->BuildFieldCollection(0) != 0 || table->GetField(kSharePointId, idField) != 0)) {
        // Without an ID column the select is left as it is, and CursorUpdate goes on.
        return;
    }
    if (idField == nullptr) {
        return;
    }
    const tagVXFieldInfo source = idField->GetFieldInfo();
    auto copy = std::make_unique<tagVXFieldInfo>();
    // A deep copy gives the ID value buffers of its own, since the record has no field to lend
    // them.
    CopyVXFieldInfo(*copy, &source, 1);
    copy->m_dataDirection = VX_INOUT_BOTH;
    accessDef->AddToFields(new CVXField(table, *copy));
    // The list keeps the descriptor and its buffers alive through the fetch and the update. The
    // move comes last because it leaves copy null.
    DeepCopies.push_back(std::move(copy));
}

// With deep 0 the target shares the source's buffers. Otherwise it gets a new data buffer and a
// new indicator, which the holder must free as FreeDeepCopies does. Whatever the target pointed to
// before is overwritten, not freed.
void CVXMAction::CopyVXFieldInfo(tagVXFieldInfo& target, const tagVXFieldInfo* source, int deep) {
    target = *source;
    if (deep == 0) {
        return;
    }
    std::int32_t length = source->m_bufferLength;
    std::int32_t indicator =
        source->m_lengthOrIndicator != nullptr ? *source->m_lengthOrIndicator : 0;
    // A source without a buffer length gets an empty zeroed buffer sized by its column: a column
    // size of 50 gives 51 bytes, and 0 gives 1.
    if (length <= 0) {
        length = source->m_columnSize > 0 ? source->m_columnSize + 1 : 1;
        indicator = 0;
        target.m_data = new char[length]();
        target.m_bufferLength = length;
    } else {
        // One byte more than the announced length keeps text terminated: for a length of 50, 51
        // zeroed bytes are made and m_bufferLength stays 50.
        auto* data = new char[length + 1]();
        if (source->m_data != nullptr && indicator != VX_NULL_DATA) {
            // A value that does not convert leaves the copy empty.
            const long sourceLength = indicator >= 0 ? indicator : source->m_bufferLength;
            ConvertFieldValue(source->m_data, source->m_cType, sourceLength, data, source->m_cType,
                              length + 1);
        }
        target.m_data = data;
    }
    // The indicator is carried over, so a null value stays null in the copy.
    target.m_lengthOrIndicator = new std::int32_t(indicator);
    target.m_ownsData = 1;
    target.m_ownsIndicator = 1;
}

// Each entry was filled by a deep CopyVXFieldInfo, so the data is a char array and must be deleted
// as one. The buffers go first, since clearing the list drops the last pointers to them.
void CVXMAction::FreeDeepCopies() {
    for (auto& copy : DeepCopies) {
        delete[] static_cast<char*>(copy->m_data);
        delete copy->m_lengthOrIndicator;
    }
    DeepCopies.clear();
}
