/*
 * Runs user scripts by one chain that the three Execute methods share: start an engine and a
 * session, hand the fields in as variables, evaluate, read results back, finish. A method stops at
 * the first step that fails and passes that step to Finish, which takes the engine down in either
 * case. The two flags EngineCreated and m_sessionStarted tell Finish how far Begin came. Values
 * read back wait in buffers of their own until the last read has worked, and the attachment run
 * likewise reads both arrays before it touches the caller's list.
 */
#include "VXMScript.h"

#include "ActionMessages.h"
#include "ModuleState.h"
#include "OdbcTypes.h"
#include "VXAttach.h"
#include "VXFieldInfo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// In a script a name such as Order-Date would read as a subtraction, so a field with one of these
// characters is left out.
constexpr char kForbidden[] = "+-*/(){}\\^'";
constexpr char kAttachmentsName[] = "VX_Attachments";
constexpr char kAttachmentTypesName[] = "VX_AttachmentType";
constexpr char kDeleteName[] = "VX_DELETE";

CString VariableName(const tagVXFieldInfo& info) {
    return info.m_scriptName.IsEmpty() ? info.m_name : info.m_scriptName;
}

bool IsExposed(const tagVXFieldInfo* info, VXInOut filter) {
    if (info == nullptr || info->m_returnedValue != 0) {
        return false;
    }
    if (VariableName(*info).FindOneOf(kForbidden) >= 0) {
        return false;
    }
    // The match is exact: with the filter VX_INOUT_INPUT, a field marked VX_INOUT_BOTH is not
    // exposed.
    return filter == VX_INOUT_ANY || info->m_dataDirection == VX_INOUT_ANY ||
           info->m_dataDirection == filter;
}

// Bytes of a value of a fixed-size C type; 0 for text and binary.
std::size_t FixedSize(short cType) {
    switch (cType) {
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
        return 2;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT:
        return 4;
    case SQL_C_DOUBLE:
    // SQL_FLOAT is an SQL type code for double precision and so takes 8 bytes, unlike SQL_C_FLOAT,
    // the 4-byte float above.
    case SQL_FLOAT:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
        return 8;
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        return sizeof(DATE_STRUCT);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
        return sizeof(TIME_STRUCT);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return sizeof(TIMESTAMP_STRUCT);
    default:
        return 0;
    }
}

// A variable read into a buffer of its own; Commit copies it into the field.
struct PendingValue {
    // Starts from the field's current value and indicator, so whatever the read does not write
    // goes back unchanged on Commit.
    explicit PendingValue(tagVXFieldInfo* target)
        : field(target)
        , copy(*target) {
        const std::size_t fixed = FixedSize(target->m_cType);
        const std::size_t length =
            target->m_bufferLength > 0 ? static_cast<std::size_t>(target->m_bufferLength) : 0;
        // A fixed-size type goes by its own size whatever the descriptor says: SQL_C_DOUBLE with a
        // buffer length of 0 still copies 8 bytes, while text with a length of 50 copies 50.
        size = fixed > 0 ? fixed : length;
        // The copy still announces the field's buffer length to the engine, so the buffer must
        // hold that many bytes even when the type is smaller, and one more for a terminator. A
        // text field of 50 gets 51.
        data.assign(std::max(size, length) + 1, 0);
        if (target->m_data != nullptr) {
            std::memcpy(data.data(), target->m_data, size);
            copy.m_data = data.data();
        }
        indicator = target->m_lengthOrIndicator != nullptr ? *target->m_lengthOrIndicator : 0;
        // The copy now points into this very object, which therefore must stay at its address
        // until it is committed.
        copy.m_lengthOrIndicator = &indicator;
    }

    // Writes size bytes and leaves out the spare one, which the field's own buffer need not have.
    // A field without data or indicator is skipped for that part.
    void Commit() const {
        if (field->m_data != nullptr) {
            std::memcpy(field->m_data, data.data(), size);
        }
        if (field->m_lengthOrIndicator != nullptr) {
            *field->m_lengthOrIndicator = indicator;
        }
    }

    tagVXFieldInfo* field;
    tagVXFieldInfo copy;
    std::vector<unsigned char> data;
    std::size_t size = 0;
    std::int32_t indicator = 0;
};

CString AttachmentName(const CString& path) {
    // The later of the two separators counts: "C:\docs/a.txt" gives "a.txt". Without a separator
    // both searches answer -1 and the whole path is the name.
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return slash < 0 ? path : path.Mid(slash + 1);
}

} // namespace

CVXMScript::CVXMScript() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
}

CVXMScript::~CVXMScript() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Finish clears this flag at the end of a run, so an engine is left here only if a run was
    // broken off, as by an exception.
    if (EngineCreated != 0) {
        DestroyScriptEngine();
    }
}

int CVXMScript::ExecuteScript(CPtrArray& fields, CString script, VXInOut direction, int expression,
                              int& result, VXScriptType scriptType) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Given a value in each failing branch before its address is taken; success passes null to
    // Finish instead.
    Step failed;
    if (Begin(scriptType, fields) != 0) {
        failed = Step::Engine;
    } else if (SetVariables(fields, direction, nullptr) != 0) {
        failed = Step::Variable;
    } else if (EvaluateScript(script, expression, result) != 0) {
        // Begin, SetVariables and ReadBack log the engine's text themselves, but EvaluateScript
        // belongs to the base class, so its failure is logged here.
        LogEngineText();
        failed = Step::Evaluation;
    } else if (expression == 0 && ReadBack(fields, direction, nullptr) != 0) {
        failed = Step::ReadBack;
    } else {
        return Finish(nullptr, scriptType);
    }
    return Finish(&failed, scriptType);
}

int CVXMScript::ExecuteReflexiveScript(CPtrArray& triggeringFields, CPtrArray& appliedFields,
                                       short side, CString script, VXInOut direction,
                                       int expression, int& result, VXScriptType scriptType) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // VX_DELETE has no field in either record, so a descriptor over these two locals lets ReadBack
    // fetch it like one. It is not handed in beforehand; the script has to set it.
    std::int32_t deleteValue = 0;
    std::int32_t deleteIndicator = 0;
    tagVXFieldInfo deleteFlag;
    deleteFlag.m_name = kDeleteName;
    deleteFlag.m_sqlType = SQL_INTEGER;
    deleteFlag.m_cType = SQL_C_LONG;
    deleteFlag.m_columnSize = sizeof deleteValue;
    deleteFlag.m_bufferLength = sizeof deleteValue;
    deleteFlag.m_data = &deleteValue;
    deleteFlag.m_lengthOrIndicator = &deleteIndicator;

    Step failed;
    if (Begin(scriptType, appliedFields, &triggeringFields) != 0) {
        failed = Step::Engine;
    } else if (SetVariables(appliedFields, direction, nullptr) != 0 ||
               SetVariables(triggeringFields, direction, &side) != 0) {
        failed = Step::Variable;
    } else if (EvaluateScript(script, expression, result) != 0) {
        LogEngineText();
        failed = Step::Evaluation;
    } else if (expression == 0 && ReadBack(appliedFields, direction, &deleteFlag) != 0) {
        failed = Step::ReadBack;
    } else {
        // Statements have no value of their own, so result takes the flag: a script that sets
        // VX_DELETE = 1 gives 1. An expression run keeps the result of its evaluation.
        if (expression == 0) {
            result = deleteIndicator == VX_NULL_DATA ? 0 : deleteValue;
        }
        return Finish(nullptr, scriptType);
    }
    return Finish(&failed, scriptType);
}

int CVXMScript::ExecuteAttachmentScript(CPtrArray& fields, CObArray& attachments, CString script,
                                        VXInOut direction, int expression, int& result,
                                        VXScriptType scriptType) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    Step failed;
    if (Begin(scriptType, fields) != 0) {
        failed = Step::Engine;
    } else if (SetVariables(fields, direction, nullptr) != 0 ||
               AddAttachmentArrayVariables(scriptType, attachments) != 0) {
        failed = Step::Variable;
    } else if (EvaluateScript(script, expression, result) != 0) {
        LogEngineText();
        failed = Step::Evaluation;
    } else if (expression == 0 && ReadAttachmentArrayVariables(scriptType, attachments) != 0) {
        failed = Step::ReadBack;
    } else {
        return Finish(nullptr, scriptType);
    }
    return Finish(&failed, scriptType);
}

// The reference is to a member that the next call overwrites, so a caller who wants to keep the
// text must copy it.
CString& CVXMScript::GetNativeErrorText() {
    int severity = 0;
    Logger.GetLastText(NativeText, severity);
    return NativeText;
}

int CVXMScript::AddAttachmentArrayVariables(VXScriptType /*scriptType*/, CObArray& attachments) {
    CStringArray paths;
    CWordArray types;
    for (int i = 0; i < attachments.GetSize(); ++i) {
        const auto* attachment = dynamic_cast<const CVXAttach*>(attachments[i]);
        // An entry that is no CVXAttach still adds an empty path and a type of 0, so that the two
        // arrays keep the same indexes.
        paths.Add(attachment != nullptr ? attachment->GetAttachPath() : CString());
        types.Add(attachment != nullptr && attachment->GetVirtualFlag() == 1 ? 1 : 0);
    }
    if (SetScriptStringArrayVariable(kAttachmentsName, paths, 1) != 0 ||
        SetScriptWordArrayVariable(kAttachmentTypesName, types, 1) != 0) {
        LogEngineText();
        return -1;
    }
    return 0;
}

int CVXMScript::ReadAttachmentArrayVariables(VXScriptType /*scriptType*/, CObArray& attachments) {
    CStringArray paths;
    CWordArray types;
    // Both arrays are read before the list is touched, so a failed read leaves the caller's
    // attachments in place.
    if (GetScriptStringArrayVariable(kAttachmentsName, paths) != 0 ||
        GetScriptWordArrayVariable(kAttachmentTypesName, types) != 0) {
        LogEngineText();
        return -1;
    }
    for (int i = 0; i < attachments.GetSize(); ++i) {
        // A CObArray holds bare pointers and does not delete its elements, so they are deleted
        // before RemoveAll drops them.
        delete attachments[i];
    }
    attachments.RemoveAll();
    // A script may resize one array and not the other. With 3 paths and 2 types no type can be
    // matched reliably, and all 3 attachments become non-virtual.
    const bool typed = types.GetSize() == paths.GetSize();
    for (int i = 0; i < paths.GetSize(); ++i) {
        auto attachment = std::make_unique<CVXAttach>(VX_ATTACH_FILE);
        attachment->PutAttachName(AttachmentName(paths[i]));
        attachment->PutAttachPath(paths[i]);
        attachment->SetVirtualFlag(typed && types[i] == 1 ? 1 : 0);
        // Added before it is released, so the attachment is still freed if Add throws.
        attachments.Add(attachment.get());
        static_cast<void>(attachment.release()); // the caller's list owns it now
    }
    return 0;
}

int CVXMScript::Begin(VXScriptType scriptType, CPtrArray& fields, CPtrArray* moreFields) {
    // Clears what an earlier run logged, so that the last text belongs to this one.
    Logger.Reset();
    Logger.ProtectValues(fields);
    if (moreFields != nullptr) {
        Logger.ProtectValues(*moreFields);
    }
    // Reset before the engine is created, so that after a failure there Finish does not end a
    // session that was not started.
    m_sessionStarted = 0;
    if (CreateScriptEngine(scriptType) != 0) {
        LogEngineText();
        return -1;
    }
    // Set before the session starts: if that fails, Finish still has an engine to destroy.
    EngineCreated = 1;
    if (StartScriptSession() != 0) {
        LogEngineText();
        return -1;
    }
    m_sessionStarted = 1;
    return 0;
}

// With side null the variables go by the fields' own names. The first variable refused ends the
// run; those already set vanish with the engine in Finish.
int CVXMScript::SetVariables(CPtrArray& fields, VXInOut direction, const short* side) {
    for (int i = 0; i < fields.GetSize(); ++i) {
        auto* info = static_cast<tagVXFieldInfo*>(fields[i]);
        if (!IsExposed(info, direction)) {
            continue;
        }
        int answer = 0;
        if (side != nullptr) {
            // The triggering record's variables go by its side names; the
            // descriptor itself keeps its script name.
            tagVXFieldInfo named = *info;
            named.m_scriptName = *side == 1 ? info->m_firstSideName : info->m_secondSideName;
            answer = SetScriptVariable(&named, 1);
        } else {
            answer = SetScriptVariable(info, 1);
        }
        if (answer != 0) {
            LogEngineText();
            return -1;
        }
    }
    return 0;
}

int CVXMScript::ReadBack(CPtrArray& fields, VXInOut direction, tagVXFieldInfo* extra) {
    // Held by pointer because a PendingValue points into itself, and growing the vector must not
    // move it.
    std::vector<std::unique_ptr<PendingValue>> pending;
    for (int i = 0; i < fields.GetSize(); ++i) {
        auto* info = static_cast<tagVXFieldInfo*>(fields[i]);
        // The same test as in SetVariables with the same direction, so the variables read are
        // those that were handed in.
        if (IsExposed(info, direction)) {
            pending.push_back(std::make_unique<PendingValue>(info));
        }
    }
    if (extra != nullptr) {
        pending.push_back(std::make_unique<PendingValue>(extra));
    }
    // Two passes: all the reads that can fail come first, and the record is written in the second,
    // once none has.
    for (const auto& value : pending) {
        if (GetScriptVariable(&value->copy) != 0) {
            LogEngineText();
            return -1;
        }
    }
    for (const auto& value : pending) {
        value->Commit();
    }
    return 0;
}

// Ends each run, good or bad. The failing step has logged the engine's text before this point, so
// destroying the engine does not lose it.
int CVXMScript::Finish(const Step* failed, VXScriptType scriptType) {
    // The session runs inside the engine and is ended first; clearing each flag keeps a later
    // Finish or the destructor from doing the work again.
    if (m_sessionStarted != 0) {
        EndScriptSession();
        m_sessionStarted = 0;
    }
    if (EngineCreated != 0) {
        DestroyScriptEngine();
        EngineCreated = 0;
    }
    if (failed == nullptr) {
        return 0;
    }
    // A script type other than JavaScript gets the VBScript messages.
    const bool javaScript = scriptType == VX_SCRIPT_JAVASCRIPT;
    UINT message = 0;
    switch (*failed) {
    case Step::Engine:
        message = javaScript ? IDS_JS_ENGINE_INIT : IDS_VB_ENGINE_INIT;
        break;
    case Step::Variable:
        message = javaScript ? IDS_JS_VARIABLE_INIT : IDS_VB_VARIABLE_INIT;
        break;
    case Step::Evaluation:
        message = javaScript ? IDS_JS_EVALUATION : IDS_VB_EVALUATION;
        break;
    case Step::ReadBack:
        message = javaScript ? IDS_JS_VARIABLE_RETRIEVAL : IDS_VB_VARIABLE_RETRIEVAL;
        break;
    }
    Logger.LogMessage(message, CVXMError::kError);
    return -1;
}

void CVXMScript::LogEngineText() {
    // The base class is named on purpose: the override answers this wrapper's own log, not the
    // engine's reason.
    const CString text = CVXScript::GetNativeErrorText();
    Logger.LogText(text.IsEmpty() ? CString("The script engine gave no reason") : text,
                   CVXMError::kError);
}
