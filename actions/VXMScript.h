#pragma once

#include "ObArray.h"
#include "PtrArray.h"
#include "String.h"
#include "VXMError.h"
#include "VXScript.h"
#include "VXTypes.h"

// Runs one user script over the current record: the record's fields
// (tagVXFieldInfo* of the caller's array) become script variables, the script
// or expression runs in a fresh engine, and after statements the variables
// are copied back into the fields. Each run makes its engine and destroys it
// before it returns.
//
// A field is a variable unless it is marked as a returned value, its variable
// name (script name, else name) holds one of "+-*/(){}\^'", or a direction
// filter other than 0 is given and its direction is neither 0 nor the
// filter's. Values read back land in the record only when every read of the
// run succeeded: a failed run leaves the record as it was.
//
// Every failure logs the engine's text and then the failing step's message
// for the language; GetNativeErrorText answers the last text logged.
//
// Ownership: fields and attachments stay the caller's; an attachment script
// replaces the caller's CVXAttach objects with new ones the caller then owns.
class CVXMScript : public CVXScript {
public:
    CVXMScript();
    ~CVXMScript() override;

    CVXMScript(const CVXMScript&) = delete;
    CVXMScript& operator=(const CVXMScript&) = delete;

    // `expression` 1 evaluates an expression into `result` and reads nothing
    // back; 0 runs statements. 0, or -1.
    int ExecuteScript(CPtrArray& fields, CString script, VXInOut direction, int expression,
                      int& result, VXScriptType scriptType);
    // Variables of the applied fields, then of the triggering fields under
    // their first side name (`side` 1) or second side name (other sides);
    // reads back the applied fields and VX_DELETE, whose value (0 when the
    // script never set it) goes to `result`. 0, or -1.
    int ExecuteReflexiveScript(CPtrArray& triggeringFields, CPtrArray& appliedFields, short side,
                               CString script, VXInOut direction, int expression, int& result,
                               VXScriptType scriptType);
    // With the arrays VX_Attachments (paths) and VX_AttachmentType (1 for a
    // virtual attachment); after statements the attachment list is rebuilt
    // from the two arrays (fields are not read back). 0, or -1.
    int ExecuteAttachmentScript(CPtrArray& fields, CObArray& attachments, CString script,
                                VXInOut direction, int expression, int& result,
                                VXScriptType scriptType);
    // The last text logged by this wrapper.
    CString& GetNativeErrorText() override;

protected:
    int AddAttachmentArrayVariables(VXScriptType scriptType, CObArray& attachments);
    int ReadAttachmentArrayVariables(VXScriptType scriptType, CObArray& attachments);

private:
    enum class Step { Engine, Variable, Evaluation, ReadBack };

    // Resets the logger and starts an engine; `moreFields` are a second record.
    int Begin(VXScriptType scriptType, CPtrArray& fields, CPtrArray* moreFields = nullptr);
    int SetVariables(CPtrArray& fields, VXInOut direction, const short* side);
    int ReadBack(CPtrArray& fields, VXInOut direction, tagVXFieldInfo* extra);
    int Finish(const Step* failed, VXScriptType scriptType);
    void LogEngineText();

    CVXMError Logger;
    CString NativeText;
    int EngineCreated = 0; // 1 while this object holds an engine it created
    int m_sessionStarted = 0;
};
