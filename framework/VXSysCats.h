#pragma once

#include "Object.h"
#include "String.h"
#include "VXActionDef.h"
#include "VXDataSourceDef.h"
#include "VXTypes.h"

#include <memory>
#include <vector>

// The system catalogue the action module reads: the action definitions, the
// data-source definitions and the mail settings, loaded from a JSON file:
//
//   {
//     "Actions": [ { "Name": "Audit", "FirstKey": "job", "SecondKey": "People",
//                    "OperationMask": 5, "Kinds": 1, "ScriptText": "Note = \"x\"" } ],
//     "DataSources": [ { "Name": "Audit", "DatabasePath": "/srv/audit.db",
//                        "PasswordEnv": "AUDIT_PASSWORD", "BackEndType": 901 } ],
//     "Mail": { "MailType": 3 }
//   }
//
// Every member is optional (texts default to empty, numbers to 0, Enabled to
// 1); a definition's fields are named as the members of CVXActionDef and
// CVXDataSourceDef. An unknown field, a field given twice, a
// value of the wrong type or range, and a "Password" field (passwords are
// named by environment variable, PasswordEnv) refuse the whole file with its
// line and column. Definitions keep the file's order.
//
// Ownership: the catalogue owns its definitions; pointers it hands out live
// until the next Load or the catalogue's end.
class CVXSysCats : public CObject {
public:
    CVXSysCats();
    ~CVXSysCats() override;

    CVXSysCats(const CVXSysCats&) = delete;
    CVXSysCats& operator=(const CVXSysCats&) = delete;

    // 0 with the catalogue of the file; -1 with the message set and the
    // catalogue left empty.
    long Load(const char* path);
    CString GetErrorMessage() const { return m_errorMessage; }

    // Definitions in file order; null for an index outside the list.
    int GetActionCount() const { return static_cast<int>(m_actions.size()); }
    const CVXActionDef* GetAction(int index) const;
    int GetDataSourceCount() const { return static_cast<int>(m_dataSources.size()); }
    const CVXDataSourceDef* GetDataSource(int index) const;
    // The first data-source definition named exactly `name`, null when none.
    const CVXDataSourceDef* FindDataSource(const char* name) const;
    VXMailType GetMailType() const { return m_mailType; }

private:
    std::vector<std::unique_ptr<CVXActionDef>> m_actions;         // owned
    std::vector<std::unique_ptr<CVXDataSourceDef>> m_dataSources; // owned
    VXMailType m_mailType = static_cast<VXMailType>(0); // 0 when no mail settings are given
    CString m_errorMessage;
};
