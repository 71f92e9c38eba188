#pragma once

#include "Object.h"
#include "String.h"

// One action definition of the system catalogue: what to run, for which job
// (FirstKey), table (SecondKey) and operations, and when (SearchCondition).
// Members in the catalogue's order; the catalogue owns its definitions.
class CVXActionDef : public CObject {
public:
    CVXActionDef() = default;
    ~CVXActionDef() override;

    // Action kinds (Kinds); reflexive actions use 1, 2 and 0x100.
    static constexpr unsigned short kScript = 1;
    static constexpr unsigned short kStoredProcedure = 2;
    static constexpr unsigned short kSendMail = 4;
    static constexpr unsigned short kFileAttachment = 8;
    static constexpr unsigned short kNativeScript = 0x20;
    static constexpr unsigned short kReflexiveDelete = 0x100;

    CString Name;
    CString FirstKey;
    CString SecondKey;
    CString SearchCondition;          // script expression; empty holds always
    unsigned short OperationMask = 0; // 4 insert, 2 delete, 1 update
    unsigned short Kinds = 0;
    CString ScriptText;
    int ActionScriptType = 0; // VXScriptType of the action's own scripts
    CString NativeScript;
    CString MailTo;
    CString MailCc;
    CString MailBcc;
    CString MailSubject;
    CString MailBody;
    CString AttachmentPath;
    CString AttachmentName;
    CString DataSourceName;
    CString ProcedureName;
    CString ParameterList;
    CString Reserved;  // carried for the stored-procedure call, never read
    CString RunBefore; // not empty: the procedure runs before the operation
    CString ReflexiveUpdateScript;
    CString ReflexiveDeleteScript;
    unsigned short FirstSourceId = 0;
    unsigned short SecondSourceId = 0; // differs from FirstSourceId: reflexive
    CString AttachmentScript;
    int Enabled = 1;
};
