#pragma once

#include "ObArray.h"
#include "Object.h"
#include "PtrArray.h"
#include "String.h"
#include "VXMError.h"
#include "VXTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CVXAccessDef;
class CVXActionDef;
class CVXDatabase;
class CVXMScript;
class CVXMStoredProcedure;
class CVXRecordSet;
class CVXSysCats;
class CVXTable;
struct tagVXFieldInfo;

// Registry option under HKEY_SERVER: the directories (';'-separated) that
// file-attachment paths must lie in. Without it only the record set's
// attachment directory is allowed.
inline constexpr char kActionOptionsKey[] = "ActionOptions";
inline constexpr char kAttachmentDirectoriesValue[] = "AttachmentDirectories";

// Runs the actions of the system catalogue that belong to the current job
// (first key), table (second key) and operation, around each data operation
// on a record. The host makes one object per job and calls ExecuteBefore and
// ExecuteAfter around each operation, ExecuteAttachmentAction for attachment
// scripts and ExecuteReflexive after updates and deletes.
//
// A definition is selected when both keys equal the call's exactly, it is
// enabled, its operation mask holds the operation (insert 4, delete 2,
// update 1) and its search condition holds for the record. A failing action
// never stops the walk: the next one still runs, and the call answers -1 at
// the end. Progress and failures go to the log; GetNativeErrorText answers
// the last text logged.
//
// Stored procedures run on the data source their action names, through one
// connection per data source kept for the object's life. The applied side of
// a reflexive action is written only under a key condition.
//
// Ownership: the object owns its script wrapper and its stored-procedure
// connections. Catalogue, fields, access definitions, record sets and
// attachments stay the caller's.
class CVXMAction : public CObject {
public:
    explicit CVXMAction(VXScriptType scriptType);
    ~CVXMAction() override;

    CVXMAction(const CVXMAction&) = delete;
    CVXMAction& operator=(const CVXMAction&) = delete;

    // Script (kind 1) and stored-procedure actions with a RunBefore. 0, or -1
    // when an action failed or the call was unusable (no catalogue, no fields).
    int ExecuteBefore(CVXSysCats* cats, VX_OPERATION operation, CString firstKey, CString secondKey,
                      CPtrArray& fields, CVXAccessDef* accessDef, CVXRecordSet* recordSet);
    // File attachment (8, without an attachment script), mail (4), stored
    // procedures without a RunBefore (2) and native scripts (0x20) through
    // `recordSet`, in that order. 0, or -1.
    int ExecuteAfter(CVXSysCats* cats, VX_OPERATION operation, CString firstKey, CString secondKey,
                     CPtrArray& fields, CVXAccessDef* accessDef, CVXRecordSet* recordSet);
    // Kind 8 with an attachment script, over the record's attachments. 0, or -1.
    int ExecuteAttachmentAction(CVXSysCats* cats, VX_OPERATION operation, CString firstKey,
                                CString secondKey, CPtrArray& fields, CObArray& attachments);
    // Reflexive actions (the two source ids differ), after an update or a
    // delete; an insert answers 0. 0, or -1.
    int ExecuteReflexive(CVXSysCats* cats, VX_OPERATION operation, CString firstKey,
                         CString triggeringTable, CString appliedTable, CPtrArray& triggeringFields,
                         CPtrArray& appliedFields, CVXDatabase* triggeringDatabase,
                         CVXDatabase* appliedDatabase);
    // Kind 4: one mail of `VXMailType` with the five expressions over the
    // record. 0 when the mail was handed over, -1 otherwise.
    int ActionSendMail(CPtrArray& fields, int VXMailType, CString To, CString CC, CString BCC,
                       CString Subject, CString Body);
    // The last text logged.
    CString& GetNativeErrorText();

protected:
    // Kind 8 without an attachment script: attaches the file of the two
    // expressions to the record set's current record (the statement's own
    // after an insert when none is given). 0, or -1.
    int ActionFileAttachment(CPtrArray& fields, CString nameExpression, CString pathExpression,
                             CVXAccessDef* accessDef, CVXRecordSet* recordSet,
                             VX_OPERATION operation);
    // A shallow copy shares the source's buffers; a deep one (`deep` 1) gets
    // buffers of its own, which the caller frees (both ownership flags 1).
    void CopyVXFieldInfo(tagVXFieldInfo& target, const tagVXFieldInfo* source, int deep);
    // `ok` 1 when the condition is empty or its value is not 0. 0, or -1 when
    // it cannot be evaluated (the texts are logged).
    int ActionSearchConditionOK(CPtrArray& fields, CString condition, int& ok);

private:
    // Runs the kinds of one selected definition; sets `failed` when the
    // action failed.
    using KindRunner = std::function<void(const CVXActionDef& action, bool& failed)>;

    // The checks common to every call: 0, or -1 with `internalError` logged.
    int Frame(CVXSysCats* cats, const CPtrArray& fields, const char* internalError);
    // Walks the catalogue in its order and runs each selected definition:
    // ordinary ones (equal source ids) or, with `reflexive`, the others.
    int Walk(const CVXSysCats& cats, VX_OPERATION operation, const CString& firstKey,
             const CString& secondKey, bool reflexive, const KindRunner& run);
    // The search condition of a selected definition; false when the action
    // does not run (a failure sets `failed`).
    bool ConditionHolds(const CVXActionDef& action, CPtrArray& fields, bool& failed);
    void Announce(const CVXActionDef& action);
    void StoredProcedure(const CVXSysCats& cats, const CVXActionDef& action, CPtrArray& fields,
                         bool& failed);
    void NativeScript(const CVXActionDef& action, CVXRecordSet* recordSet, bool& failed);

    // Reflexive steps: 0, or the failing step's answer (-1 for a missing
    // table, a statement that cannot be made or no key field).
    int ReadTriggerSide(CString table, CVXDatabase* database, CPtrArray& fields);
    long UpdateAppliedSide(CString table, CVXDatabase* database, CPtrArray& fields);
    long Update(CString table, CVXDatabase* database, CPtrArray& fields);
    long DeleteAppliedSide(CString table, CVXDatabase* database, CPtrArray& fields);
    long CursorUpdate(CString table, CVXDatabase* database, CPtrArray& fields);
    void AddSharePointIDToFieldCollection(CVXTable* table, CVXAccessDef* accessDef,
                                          CPtrArray& fields);
    void FreeDeepCopies();

    VXScriptType ScriptType;
    std::unique_ptr<CVXMScript> Script; // owned
    // One connection per data-source name, made on first need; owned.
    std::map<CString, std::unique_ptr<CVXMStoredProcedure>> StoredProcedures;
    // Deep copies handed to the current cursor update; owns their buffers.
    std::vector<std::unique_ptr<tagVXFieldInfo>> DeepCopies;
    CVXMError Logger;
    CString NativeText;
    std::set<CString> AnnouncedActions; // names announced with "Applying Action: %s"
};
