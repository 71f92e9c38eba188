/*
 * Turns a parameter list into one script assignment per element and calls the procedure once all
 * of them have succeeded. A descriptor joins the two halves: the script wrapper writes the
 * element's value into its buffer, and the statement holds a field built from the same descriptor.
 * FindCall makes both in list order, and Execute relies on that order.
 */
#include "VXMStoredProcedure.h"

#include "ActionMessages.h"
#include "ModuleState.h"
#include "NextElement.h"
#include "VXAccessDef.h"
#include "VXClassFactory.h"
#include "VXDatabase.h"
#include "VXField.h"
#include "VXFieldInfo.h"
#include "VXMScript.h"
#include "VXSession.h"

#include <cstdint>

namespace {

constexpr char kProgramName[] = "CVXMAction";
constexpr char kNoDestination[] = "Cannot connect to the Destination Data Source";
constexpr char kNoAccessPlan[] = "Cannot create an Access Plan";
constexpr std::int32_t kParameterBuffer = 1024;

// Same rule as the script wrapper's variable naming, so a list element is matched by the name a
// script sees.
CString VariableName(const tagVXFieldInfo& info) {
    return info.m_scriptName.IsEmpty() ? info.m_name : info.m_scriptName;
}

// The parameter descriptor of one list element at `position`.
tagVXFieldInfo* NewParameter(const CPtrArray& fields, const CString& element, int position) {
    // The types come from the element's text: `"abc"` gets 1, `Amount` takes both types of the
    // field with that variable name, and `Amount + 1` equals no name and stays at 8. The field
    // match runs last and overrides the earlier choice.
    auto* info = new tagVXFieldInfo;
    info->m_name.Format("Field%d", position);
    info->m_scriptName = info->m_name;
    info->m_cType = 8;
    info->m_sqlType = 8;
    if (element.Find('"') >= 0) {
        info->m_cType = 1;
        info->m_sqlType = 1;
    }
    for (int i = 0; i < fields.GetSize(); ++i) {
        const auto* field = static_cast<const tagVXFieldInfo*>(fields[i]);
        if (field != nullptr && VariableName(*field) == element) {
            info->m_cType = field->m_cType;
            info->m_sqlType = field->m_sqlType;
            break;
        }
    }
    info->m_columnSize = 254;
    info->m_bufferLength = kParameterBuffer;
    // The extra byte lies beyond m_bufferLength and leaves room for a terminator after 1024 bytes;
    // the parentheses zero the buffer.
    info->m_data = new char[kParameterBuffer + 1]();
    info->m_lengthOrIndicator = new std::int32_t(VX_NTS);
    info->m_dataDirection = VX_INOUT_ANY;
    info->m_writable = 1;
    info->m_updatable = 1;
    info->m_ownsData = 1;
    info->m_ownsIndicator = 1;
    return info;
}

void DeleteParameter(tagVXFieldInfo* info) {
    if (info->m_ownsData != 0) {
        delete[] static_cast<char*>(info->m_data);
    }
    if (info->m_ownsIndicator != 0) {
        delete info->m_lengthOrIndicator;
    }
    delete info;
}

} // namespace

// A failed step logs its text and ends the constructor normally, so the caller still gets an
// object. Execute notices through its connection check, and the destructor releases whichever of
// session and database exist.
CVXMStoredProcedure::CVXMStoredProcedure(VXConnectionType connectionType, VXODBCType backEnd,
                                         const CString& secondDatabaseString,
                                         const CString& serverName, const CString& databasePath,
                                         const CString& userName, const CString& password,
                                         VXScriptType scriptType)
    : ScriptType(scriptType) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // The destination's texts may quote the connection that holds it.
    Logger.ProtectSecret(password);
    Factory = std::make_unique<CVXClassFactory>(backEnd);
    Script = std::make_unique<CVXMScript>();
    if (Factory->CreateVXSession(connectionType, kProgramName, userName, password, Session) != 0 ||
        Session == nullptr) {
        Logger.LogText(Factory->GetNativeErrorText(), CVXMError::kError);
        return;
    }
    if (Session->Open() != 0) {
        Logger.LogText(Session->GetNativeErrorText(), CVXMError::kError);
        return;
    }
    if (Factory->CreateVXDatabase(Session, backEnd, serverName, secondDatabaseString, databasePath,
                                  Database) != 0 ||
        Database == nullptr) {
        Logger.LogText(Factory->GetNativeErrorText(), CVXMError::kError);
        return;
    }
    if (Database->Open() != 0) {
        Logger.LogText(Database->GetNativeErrorText(), CVXMError::kError);
    }
}

// Order matters: statements go first because they were made on tables of the database, then the
// database, then its session. Factory must outlive this body, since all three are released through
// it.
CVXMStoredProcedure::~CVXMStoredProcedure() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    for (auto& entry : Calls) {
        ReleaseCall(*entry.second);
    }
    Calls.clear();
    Script.reset();
    if (Database != nullptr) {
        Database->Close();
        Factory->ReleaseVXDatabase(Database);
    }
    if (Session != nullptr) {
        Session->Close();
        Factory->ReleaseVXSession(Session);
    }
}

int CVXMStoredProcedure::Execute(CPtrArray& fields, CString ProcedureName, CString /*reserved*/,
                                 CString ParameterList, CString /*RunBefore*/) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (Database == nullptr || Database->IsConnected() == 0) {
        Logger.LogText(kNoDestination, CVXMError::kError);
        return -1;
    }
    Call* call = FindCall(fields, ProcedureName, ParameterList);
    if (call == nullptr) {
        return -1;
    }
    const int entrySize = fields.GetSize();
    int answer = 0;
    int start = 0;
    int end = 0;
    for (int i = 0; GetNextElement(ParameterList, start, end, ';') != 0; ++i, start = end + 1) {
        // The call was made for this very list, so every element has its
        // descriptor.
        auto* parameter = static_cast<tagVXFieldInfo*>(call->Parameters[i]);
        // Example: `Amount;Field0 * 2` runs `Field0 = Amount` and then `Field1 = Field0 * 2`. The
        // second works because the first descriptor is already in the array with its value read
        // back.
        const CString script =
            VariableName(*parameter) + " = " + ParameterList.Mid(start, end - start);
        fields.Add(parameter);
        int result = 0;
        answer = Script->ExecuteScript(fields, script, VX_INOUT_ANY, 0, result, ScriptType);
        if (answer != 0) {
            Logger.LogText(Script->GetNativeErrorText(), CVXMError::kError);
            break;
        }
    }
    if (answer == 0) {
        // PrepareSQL runs on every call, also for a kept statement, and ExecuteSQL is skipped when
        // it fails.
        if (call->Statement->PrepareSQL() != 0 || call->Statement->ExecuteSQL() != 0) {
            Logger.LogText(call->Statement->GetNativeErrorText(), CVXMError::kError);
            Logger.LogMessage(IDS_STORED_PROCEDURE, CVXMError::kError, ProcedureName);
            answer = -1;
        }
        // Closed after a failure as well, because the statement stays in Calls for the next use.
        call->Statement->CloseRecordSet();
    }
    // Reached after a failed script or statement too. Only the array entries go; the descriptors
    // stay with the call for its next use.
    while (fields.GetSize() > entrySize) {
        fields.RemoveAt(fields.GetSize() - 1);
    }
    return answer;
}

CString& CVXMStoredProcedure::GetNativeErrorText() {
    int severity = 0;
    Logger.GetLastText(NativeText, severity);
    return NativeText;
}

// The list's exact text is part of the key, so `A;B` and `A; B` are two statements. Types are
// chosen from the fields of the call that makes the entry and kept for later ones.
CVXMStoredProcedure::Call* CVXMStoredProcedure::FindCall(CPtrArray& fields,
                                                         const CString& procedureName,
                                                         const CString& parameterList) {
    const CallKey key(procedureName, parameterList);
    auto found = Calls.find(key);
    if (found != Calls.end()) {
        return found->second.get();
    }
    // Any answer but 0, or no table, means the data source does not know the
    // name yet.
    CVXTable* table = nullptr;
    if (Database->GetTableDef(procedureName, table) != 0 || table == nullptr) {
        table = nullptr;
        if (Database->CreateTableDef(procedureName, procedureName, table) != 0 ||
            table == nullptr) {
            Logger.LogText(Database->GetNativeErrorText(), CVXMError::kError);
            Logger.LogMessage(IDS_STORED_PROCEDURE, CVXMError::kError, procedureName);
            return nullptr;
        }
    }
    // Until it is in Calls, nothing else knows this call, and destroying a Call frees neither its
    // statement nor its descriptors. Each failure below therefore runs ReleaseCall before
    // returning.
    auto call = std::make_unique<Call>();
    if (Factory->CreateVXAccessDef(table, VX_ACCESSDEF_PROCEDURE, VX_ACCESS_STORED_PROCEDURE,
                                   nullptr, call->Statement) != 0 ||
        call->Statement == nullptr) {
        Logger.LogText(kNoAccessPlan, CVXMError::kError);
        ReleaseCall(*call);
        return nullptr;
    }
    int start = 0;
    int end = 0;
    for (int i = 0; GetNextElement(parameterList, start, end, ';') != 0; ++i, start = end + 1) {
        tagVXFieldInfo* parameter = NewParameter(fields, parameterList.Mid(start, end - start), i);
        // Added before AddToFields, so after a refusal there ReleaseCall still finds the
        // descriptor and frees it.
        call->Parameters.Add(parameter);
        if (call->Statement->AddToFields(new CVXField(table, *parameter)) != 0) {
            Logger.LogText(call->Statement->GetNativeErrorText(), CVXMError::kError);
            ReleaseCall(*call);
            return nullptr;
        }
    }
    return Calls.emplace(key, std::move(call)).first->second.get();
}

void CVXMStoredProcedure::ReleaseCall(Call& call) {
    for (int i = call.Parameters.GetSize() - 1; i >= 0; --i) {
        DeleteParameter(static_cast<tagVXFieldInfo*>(call.Parameters[i]));
    }
    call.Parameters.RemoveAll();
    if (call.Statement != nullptr) {
        Factory->ReleaseVXAccessDef(call.Statement);
    }
}
