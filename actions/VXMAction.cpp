/*
 * Selects the catalogue's actions for one data operation and runs them. Each Execute call switches
 * to this module's state, enters Guarded, lets Frame reset the log and check the input, and then
 * gives Walk a lambda that decides which kinds of a definition run. Walk does the filtering and
 * turns the lambda's failed flag into a logged error and a final -1. The script wrapper, the
 * stored-procedure connections, the log and the announced names are members shared by these calls,
 * with no lock around them, so calls on one object must not overlap.
 */
#include "VXMAction.h"

#include "ActionMessages.h"
#include "Exception.h"
#include "ModuleState.h"
#include "VXCodes.h"
#include "VXMScript.h"
#include "VXMStoredProcedure.h"
#include "VXRecordSet.h"
#include "VXSysCats.h"

#include <exception>

namespace {

// The two texts do not identify a single entry point: the first is used by ExecuteBefore and
// ExecuteReflexive, the second by ExecuteAfter and ExecuteAttachmentAction.
constexpr char kInternalErrorBefore[] = "Action module: Internal Error 0100";
constexpr char kInternalErrorAfter[] = "Action module: Internal Error 0200";
constexpr char kNoDestination[] = "Cannot connect to the Destination Data Source";

// The operation's bit in a definition's OperationMask; 0 selects nothing.
unsigned short MaskOf(VX_OPERATION operation) {
    // Walk ANDs this bit with the definition's mask. A mask of 5 covers insert and update: an
    // update gives 5 & 1 = 1 and is selected, a delete gives 5 & 2 = 0 and is skipped.
    switch (operation) {
    case VX_OP_INSERT:
        return 4;
    case VX_OP_DELETE:
        return 2;
    case VX_OP_UPDATE:
        return 1;
    default:
        // With 0 the AND in Walk fails for each definition, so an unlisted operation runs nothing
        // and is not an error.
        return 0;
    }
}

// `kind` may combine several bits, and one of them is enough; ExecuteReflexive relies on this when
// it asks for script or stored procedure.
bool Has(const CVXActionDef& action, unsigned short kind) {
    return (action.Kinds & kind) != 0;
}

// Runs `body`; anything it throws becomes -1 with its text logged.
template <typename BODY>
int Guarded(CVXMError& logger, BODY&& body) {
    // The try block surrounds the whole walk, not one action. An action that sets `failed` lets
    // the next one run, but an exception leaves Walk and the remaining definitions are not
    // reached.
    try {
        return body();
    } catch (CException* ex) {
        // Starts as an empty string, so the log line below stays well formed even if no message is
        // filled in.
        char text[512] = "";
        ex->GetErrorMessage(text, sizeof text);
        // An MFC exception caught by pointer belongs to the catcher and is released with Delete,
        // here after its text has been copied out.
        ex->Delete();
        logger.LogText(CString("Action module: ") + text, CVXMError::kError);
    } catch (const std::exception& ex) {
        logger.LogText(CString("Action module: ") + ex.what(), CVXMError::kError);
    } catch (...) {
        logger.LogText("Action module: unexpected failure", CVXMError::kError);
    }
    return -1;
}

} // namespace

CVXMAction::CVXMAction(VXScriptType scriptType)
    : ScriptType(scriptType) {
    // Comes before the wrapper is made, so that its construction already runs under this library's
    // module state.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    Script = std::make_unique<CVXMScript>();
}

CVXMAction::~CVXMAction() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // The members are released by hand because the module state set above lasts only to the end of
    // this body; the automatic destruction of members comes after it, under the caller's state.
    AnnouncedActions.clear();
    Script.reset();
    StoredProcedures.clear();
    FreeDeepCopies();
}

int CVXMAction::ExecuteBefore(CVXSysCats* cats, VX_OPERATION operation, CString firstKey,
                              CString secondKey, CPtrArray& fields, CVXAccessDef* /*accessDef*/,
                              CVXRecordSet* /*recordSet*/) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return Guarded(Logger, [&] {
        // Has to succeed before `*cats` is formed below, since Frame is what rejects a null
        // catalogue.
        if (Frame(cats, fields, kInternalErrorBefore) != 0) {
            return -1;
        }
        return Walk(*cats, operation, firstKey, secondKey, false,
                    [&](const CVXActionDef& action, bool& failed) {
                        // One evaluation of the condition covers both kinds below. A script that
                        // fails only sets `failed`; a stored procedure in the same definition
                        // still gets its turn.
                        if (!ConditionHolds(action, fields, failed)) {
                            return;
                        }
                        if (Has(action, CVXActionDef::kScript)) {
                            Announce(action);
                            int result = 0;
                            if (Script->ExecuteScript(
                                    fields, action.ScriptText, VX_INOUT_INPUT, 0, result,
                                    static_cast<VXScriptType>(action.ActionScriptType)) == -1) {
                                // The wrapper keeps its own error text, while GetNativeErrorText
                                // reads only Logger, so the text has to be copied over.
                                Logger.LogText(Script->GetNativeErrorText(), CVXMError::kError);
                                failed = true;
                            }
                        }
                        if (Has(action, CVXActionDef::kStoredProcedure)) {
                            Announce(action);
                            // RunBefore divides the stored procedures between the two calls: a
                            // non-empty one runs here, an empty one in ExecuteAfter, so no
                            // definition runs its procedure in both.
                            if (!action.RunBefore.IsEmpty()) {
                                StoredProcedure(*cats, action, fields, failed);
                            }
                        }
                    });
    });
}

int CVXMAction::ExecuteAfter(CVXSysCats* cats, VX_OPERATION operation, CString firstKey,
                             CString secondKey, CPtrArray& fields, CVXAccessDef* accessDef,
                             CVXRecordSet* recordSet) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return Guarded(Logger, [&] {
        if (Frame(cats, fields, kInternalErrorAfter) != 0) {
            return -1;
        }
        return Walk(
            *cats, operation, firstKey, secondKey, false,
            [&](const CVXActionDef& action, bool& failed) {
                if (!ConditionHolds(action, fields, failed)) {
                    return;
                }
                Announce(action);
                // A definition with an attachment script is left to ExecuteAttachmentAction, which
                // tests for the opposite, so the two calls never handle the same attachment
                // action.
                if (Has(action, CVXActionDef::kFileAttachment) &&
                    action.AttachmentScript.IsEmpty()) {
                    if (ActionFileAttachment(fields, action.AttachmentName, action.AttachmentPath,
                                             accessDef, recordSet, operation) == -1) {
                        failed = true;
                    }
                }
                // The kind is tested first, and && then keeps ActionSendMail from being called for
                // definitions that are not mail actions.
                if (Has(action, CVXActionDef::kSendMail) &&
                    ActionSendMail(fields, cats->GetMailType(), action.MailTo, action.MailCc,
                                   action.MailBcc, action.MailSubject, action.MailBody) == -1) {
                    failed = true;
                }
                if (Has(action, CVXActionDef::kStoredProcedure) && action.RunBefore.IsEmpty()) {
                    StoredProcedure(*cats, action, fields, failed);
                }
                // An empty native script is passed over without counting as a failure.
                if (Has(action, CVXActionDef::kNativeScript) && !action.NativeScript.IsEmpty()) {
                    NativeScript(action, recordSet, failed);
                }
            });
    });
}

int CVXMAction::ExecuteAttachmentAction(CVXSysCats* cats, VX_OPERATION operation, CString firstKey,
                                        CString secondKey, CPtrArray& fields,
                                        CObArray& attachments) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return Guarded(Logger, [&] {
        if (Frame(cats, fields, kInternalErrorAfter) != 0) {
            return -1;
        }
        return Walk(*cats, operation, firstKey, secondKey, false,
                    [&](const CVXActionDef& action, bool& failed) {
                        // The cheap tests come before the condition on purpose: a definition that
                        // is no concern of this call must not have its condition evaluated,
                        // because a syntax error there would be logged and make the call answer
                        // -1.
                        if (!Has(action, CVXActionDef::kFileAttachment) ||
                            action.AttachmentScript.IsEmpty() ||
                            !ConditionHolds(action, fields, failed)) {
                            return;
                        }
                        Announce(action);
                        int result = 1;
                        if (Script->ExecuteAttachmentScript(
                                fields, attachments, action.AttachmentScript, VX_INOUT_ANY, 0,
                                result, static_cast<VXScriptType>(action.ActionScriptType)) == -1) {
                            Logger.LogText(Script->GetNativeErrorText(), CVXMError::kError);
                            failed = true;
                        }
                    });
    });
}

int CVXMAction::ExecuteReflexive(CVXSysCats* cats, VX_OPERATION operation, CString firstKey,
                                 CString triggeringTable, CString appliedTable,
                                 CPtrArray& triggeringFields, CPtrArray& appliedFields,
                                 CVXDatabase* triggeringDatabase, CVXDatabase* appliedDatabase) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return Guarded(Logger, [&] {
        if (Frame(cats, triggeringFields, kInternalErrorBefore) != 0) {
            return -1;
        }
        // Frame has registered only the triggering fields with the logger; the applied record is a
        // second set of values and needs the same before a script runs.
        Logger.ProtectValues(appliedFields);
        if (operation == VX_OP_INSERT) {
            return 0;
        }
        // Inserts have returned already, so an update gives 1 and a delete gives 2.
        const short side = static_cast<short>(MaskOf(operation));
        // The triggering record is read at most once, on the first selected definition, so a table
        // without reflexive actions costs no read. The two flags live outside the lambda because
        // they must last from one definition to the next.
        bool readBack = false;
        bool readFailed = false;
        const int answer = Walk(
            *cats, operation, firstKey, triggeringTable, true,
            [&](const CVXActionDef& action, bool& failed) {
                if (readFailed) {
                    return;
                }
                if (!readBack) {
                    readBack = true;
                    if (ReadTriggerSide(triggeringTable, triggeringDatabase, triggeringFields) ==
                        -1) {
                        Logger.LogMessage(IDS_REFLEXIVE_READ_BACK, CVXMError::kError, action.Name);
                        // `failed` stays false here, so Walk adds no action error and would itself
                        // answer 0. The flag makes the later definitions return at once and is
                        // turned into -1 after the walk.
                        readFailed = true;
                        return;
                    }
                }
                // Evaluated over the triggering fields, and therefore only after the read above.
                if (!ConditionHolds(action, triggeringFields, failed)) {
                    return;
                }
                const bool afterUpdate = operation == VX_OP_UPDATE;
                // After an update, either the script or the stored-procedure kind qualifies; after
                // a delete, only the reflexive-delete kind does. Anything else is skipped without
                // being announced.
                const bool fits =
                    afterUpdate
                        ? Has(action, CVXActionDef::kScript | CVXActionDef::kStoredProcedure)
                        : Has(action, CVXActionDef::kReflexiveDelete);
                if (!fits) {
                    return;
                }
                Announce(action);
                // Starts at 0, so no applied record is deleted unless the script call changes it.
                int deleteFlag = 0;
                if (Script->ExecuteReflexiveScript(
                        triggeringFields, appliedFields, side,
                        afterUpdate ? action.ReflexiveUpdateScript : action.ReflexiveDeleteScript,
                        VX_INOUT_ANY, 0, deleteFlag,
                        static_cast<VXScriptType>(action.ActionScriptType)) == -1) {
                    Logger.LogText(Script->GetNativeErrorText(), CVXMError::kError);
                    failed = true;
                    return;
                }
                // Any answer but 0 from the applied side is a failure.
                if (afterUpdate && Has(action, CVXActionDef::kScript)) {
                    if (UpdateAppliedSide(appliedTable, appliedDatabase, appliedFields) != 0) {
                        Logger.LogMessage(IDS_REFLEXIVE_UPDATE, CVXMError::kError, action.Name);
                        failed = true;
                    }
                } else if (deleteFlag != 0) {
                    // Reached after a delete, and also after an update whose definition has the
                    // stored-procedure kind but not the script kind.
                    if (DeleteAppliedSide(appliedTable, appliedDatabase, appliedFields) != 0) {
                        Logger.LogMessage(IDS_REFLEXIVE_DELETE, CVXMError::kError, action.Name);
                        failed = true;
                    }
                }
            });
        // A failed read outranks Walk's own answer, which knows nothing of it.
        return readFailed ? -1 : answer;
    });
}

CString& CVXMAction::GetNativeErrorText() {
    int severity = 0;
    // The text is copied into a member and returned by reference, so the next call overwrites what
    // an earlier caller still refers to. The severity is dropped.
    Logger.GetLastText(NativeText, severity);
    return NativeText;
}

int CVXMAction::ActionSearchConditionOK(CPtrArray& fields, CString condition, int& ok) {
    // Set before the test for an empty condition, so a definition without a condition applies to
    // each record.
    ok = 1;
    if (condition.IsEmpty()) {
        return 0;
    }
    if (Script->ExecuteScript(fields, condition, VX_INOUT_ANY, 1, ok, ScriptType) == -1) {
        Logger.LogText(Script->GetNativeErrorText(), CVXMError::kError);
        // Logged after the engine's own text, so the log gives the specific cause first and the
        // general message second.
        Logger.LogMessage(IDS_SEARCH_CONDITION_SYNTAX, CVXMError::kError);
        return -1;
    }
    return 0;
}

int CVXMAction::Frame(CVXSysCats* cats, const CPtrArray& fields, const char* internalError) {
    // Resets before the checks, so that even the internal error below belongs to this call and not
    // to the previous one.
    Logger.Reset();
    if (cats == nullptr || fields.GetSize() == 0) {
        Logger.LogText(internalError, CVXMError::kError);
        return -1;
    }
    Logger.ProtectValues(fields);
    return 0;
}

int CVXMAction::Walk(const CVXSysCats& cats, VX_OPERATION operation, const CString& firstKey,
                     const CString& secondKey, bool reflexive, const KindRunner& run) {
    const unsigned short mask = MaskOf(operation);
    int answer = 0;
    for (int i = 0; i < cats.GetActionCount(); ++i) {
        const CVXActionDef& action = *cats.GetAction(i);
        const bool selected = action.FirstKey == firstKey && action.SecondKey == secondKey &&
                              action.Enabled != 0 && (action.OperationMask & mask) != 0;
        // The ids must differ exactly when `reflexive` is true. With ids 3 and 3 the comparison
        // gives false, so an ordinary walk runs the definition and a reflexive one skips it; with
        // 3 and 7 it is the other way round.
        if (!selected || (action.FirstSourceId != action.SecondSourceId) != reflexive) {
            continue;
        }
        // Made anew for each definition, so one failure is not reported under the names of the
        // actions after it.
        bool failed = false;
        run(action, failed);
        if (failed) {
            Logger.LogMessage(IDS_ACTION_ERROR, CVXMError::kError, action.Name);
            // Nothing sets it back to 0, so a later success cannot hide an earlier failure.
            answer = -1;
        }
    }
    return answer;
}

bool CVXMAction::ConditionHolds(const CVXActionDef& action, CPtrArray& fields, bool& failed) {
    int ok = 0;
    // Keeps two reasons for not running apart: a condition that cannot be evaluated marks the
    // action as failed, while one that evaluates to 0 just skips it.
    if (ActionSearchConditionOK(fields, action.SearchCondition, ok) == -1) {
        failed = true;
        return false;
    }
    return ok != 0;
}

void CVXMAction::Announce(const CVXActionDef& action) {
    // The insertion succeeds only for a name not yet in the set. Frame does not clear the set, so
    // a name is announced once in the object's life, and definitions with equal names share that
    // announcement.
    if (AnnouncedActions.insert(action.Name).second) {
        Logger.LogMessage(IDS_APPLYING_ACTION, CVXMError::kInformation, action.Name);
    }
}

void CVXMAction::StoredProcedure(const CVXSysCats& cats, const CVXActionDef& action,
                                 CPtrArray& fields, bool& failed) {
    // Only the data source the action names will do; another one would
    // receive the procedure's writes.
    const CVXDataSourceDef* source = cats.FindDataSource(action.DataSourceName);
    if (source == nullptr) {
        Logger.LogText(kNoDestination, CVXMError::kError);
        Logger.LogText("No data source named \"" + action.DataSourceName + "\" in the catalogue",
                       CVXMError::kError);
        failed = true;
        return;
    }
    // Looking up a new name inserts an empty pointer, which the test below takes as the first
    // need. If making the object throws, the entry stays empty and the next use tries again.
    std::unique_ptr<CVXMStoredProcedure>& procedure = StoredProcedures[action.DataSourceName];
    if (procedure == nullptr) {
        procedure = std::make_unique<CVXMStoredProcedure>(
            source->ConnectionType, source->BackEndType, source->SecondDatabaseString,
            source->ServerName, source->DatabasePath, source->UserName, source->GetPassword(),
            ScriptType);
    }
    if (procedure->Execute(fields, action.ProcedureName, action.Reserved, action.ParameterList,
                           action.RunBefore) == -1) {
        Logger.LogText(procedure->GetNativeErrorText(), CVXMError::kError);
        failed = true;
    }
}

void CVXMAction::NativeScript(const CVXActionDef& action, CVXRecordSet* recordSet, bool& failed) {
    if (recordSet == nullptr) {
        Logger.LogText("No record set to run the Native Script on", CVXMError::kError);
        failed = true;
        return;
    }
    // Three outcomes follow: 0 is success, VX_NOT_SUPPORTED gets a message naming the feature, and
    // any other answer is explained by the record set's own text.
    const long answer = recordSet->ExecuteNativeScript(action.NativeScript);
    if (answer == 0) {
        return;
    }
    failed = true;
    if (answer == VX_NOT_SUPPORTED) {
        Logger.LogMessage(IDS_NOT_AVAILABLE, CVXMError::kError, "Native Script");
    } else {
        Logger.LogText(recordSet->GetNativeErrorText(), CVXMError::kError);
    }
}
