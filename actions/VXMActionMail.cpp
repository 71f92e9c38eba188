// The mail action of CVXMAction.
#include "VXMAction.h"

#include "ActionMessages.h"
#include "Courivo.h"
#include "ModuleState.h"
#include "NextElement.h"
#include "Registry.h"
#include "SendMail.h"
#include "VXFieldInfo.h"
#include "VXMScript.h"
#include "VXMVariable.h"
#include "Valtext.h"

#include <cstdint>
#include <memory>

namespace {

// Room for each mail expression's value; a longer value is cut, and the
// cut is logged.
constexpr std::int32_t kMailValueLength = 1024 * 1024;
constexpr DWORD kSenderLength = 1024;

// The mail object of the factory, released through it.
struct MailObject {
    // Runs on each way out of ActionSendMail, also after a failed creation, when mail may still be
    // null. A destructor body runs before the members are destroyed, so the factory still exists
    // for the release.
    ~MailObject() { factory.ReleaseMailObject(mail); }
    CCourivo factory;
    CSendMail* mail = nullptr;
};

// Adds each non-empty element of the list; the first refusal answers -1.
int AddEach(const CString& list, CSendMail& mail, int (CSendMail::*add)(const CString&)) {
    int start = 0;
    int end = 0;
    // end is the index just past the element, and starting again at end + 1 steps over the
    // semicolon: in "a;b" the first element is 0 to 1 and the next search starts at 2.
    for (; GetNextElement(list, start, end, ';') != 0; start = end + 1) {
        // A refusal leaves the earlier addresses of the list in the mail, but ActionSendMail then
        // stops before Send.
        if (end > start && (mail.*add)(list.Mid(start, end - start)) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

// Evaluates the mail's parts as script expressions and sends the mail when none of them failed.
// Answers 0, or -1 after logging the reason and then the message of the step.
int CVXMAction::ActionSendMail(CPtrArray& fields, int VXMailType, CString To, CString CC,
                               CString BCC, CString Subject, CString Body) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    MailObject object;
    if (object.factory.CreateMailObject(VXMailType, "", "", object.mail) != 0 ||
        object.mail == nullptr) {
        Logger.LogText(object.factory.GetLastError(), CVXMError::kError);
        Logger.LogMessage(IDS_MAIL_PROFILE, CVXMError::kError);
        return -1;
    }
    CSendMail& mail = *object.mail;
    if (VXMailType == VX_MAIL_SMTP) {
        char sender[kSenderLength] = "";
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, HKEY_SMTPINFO, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            DWORD type = REG_NONE;
            // One byte stays for the terminator.
            DWORD size = kSenderLength - 1;
            const LSTATUS read = RegQueryValueExA(key, "SMTP_FROM", nullptr, &type,
                                                  reinterpret_cast<BYTE*>(sender), &size);
            if (read == ERROR_MORE_DATA) {
                Logger.LogText("SMTP_FROM is longer than 1023 bytes and is not used",
                               CVXMError::kError);
            }
            // The buffer is not to be relied on after a failed read, a value that is too long
            // included, so it is emptied, as it is for another type than REG_SZ.
            if (read != ERROR_SUCCESS || type != REG_SZ) {
                sender[0] = '\0';
            }
            // A REG_SZ value need not be stored with its terminator. At most 1023 bytes were read,
            // so index 1023 is free for one.
            sender[kSenderLength - 1] = '\0';
            RegCloseKey(key);
        }
        // The sender is set whatever the registry gave; a refusal ends the action before any
        // expression is evaluated.
        if (mail.SetSender(sender) != 0) {
            Logger.LogText(mail.GetLastError(), CVXMError::kError);
            Logger.LogMessage(IDS_MAIL_DELIVERY, CVXMError::kError);
            return -1;
        }
    }
    mail.Prepare();

    struct Part {
        const char* variable;
        const CString* expression;
        UINT message;
    };
    // The expression pointers also tell the parts apart: the loop compares them with the addresses
    // of the parameters to choose the setter.
    const Part parts[] = {
        {"VXMailTo", &To, IDS_SCRIPT_TO},       {"VXMailCC", &CC, IDS_SCRIPT_CC},
        {"VXMailBCC", &BCC, IDS_SCRIPT_BCC},    {"VXMailSubject", &Subject, IDS_SCRIPT_SUBJECT},
        {"VXMailBody", &Body, IDS_SCRIPT_BODY},
    };
    CVXMVariable variable(fields, kMailValueLength);
    UINT failedMessage = 0;
    for (const Part& part : parts) {
        // An empty optional part is skipped, while To is evaluated even when empty, so a missing
        // receiver expression is not passed over silently.
        if (part.expression != &To && part.expression->IsEmpty()) {
            continue;
        }
        variable.Name(part.variable);
        int result = 0;
        // Run as a statement (expression 0), because an expression run reads no variable back. The
        // Subject "Hi " + Name becomes VXMailSubject = "Hi " + Name.
        if (Script->ExecuteScript(fields, CString(part.variable) + " = " + *part.expression,
                                  VX_INOUT_INPUT, 0, result, ScriptType) != 0) {
            Logger.LogText(Script->GetNativeErrorText(), CVXMError::kError);
            failedMessage = part.message;
            break;
        }
        // The length is asked for before the next part runs, since one script object serves all
        // the parts.
        if (variable.WasCut(Script->GetLastTextLength()) != 0) {
            CString cut;
            // Reports 1048575 bytes, the room less one.
            cut.Format("The value of %s was cut to %d bytes", part.variable,
                       static_cast<int>(kMailValueLength - 1));
            Logger.LogText(cut, CVXMError::kInformation);
        }
        const CString value = variable.Value();
        int answer = 0;
        if (part.expression == &To) {
            answer = AddEach(value, mail, &CSendMail::AddReceiver);
        } else if (part.expression == &CC) {
            answer = AddEach(value, mail, &CSendMail::AddCarbonCopy);
        } else if (part.expression == &BCC) {
            answer = AddEach(value, mail, &CSendMail::AddBlindCopy);
        } else if (!value.IsEmpty()) {
            // A subject or body that evaluates to nothing is left unset and is no failure.
            answer = part.expression == &Subject ? mail.SetSubject(value) : mail.SetBody(value);
        }
        if (answer != 0) {
            Logger.LogText(mail.GetLastError(), CVXMError::kError);
            failedMessage = part.message;
            break;
        }
    }
    // After a failed part the mail is not sent, not even to the receivers already added.
    if (failedMessage == 0 && mail.Send(0) != 0) {
        Logger.LogText(mail.GetLastError(), CVXMError::kError);
        failedMessage = IDS_MAIL_DELIVERY;
    }
    if (failedMessage != 0) {
        Logger.LogMessage(failedMessage, CVXMError::kError);
        return -1;
    }
    return 0;
}
