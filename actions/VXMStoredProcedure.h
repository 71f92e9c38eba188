#pragma once

#include "PtrArray.h"
#include "String.h"
#include "VXMError.h"
#include "VXTypes.h"

#include <map>
#include <memory>
#include <utility>

class CVXAccessDef;
class CVXClassFactory;
class CVXDatabase;
class CVXMScript;
class CVXSession;
class CVXTable;

// The connection to one destination data source and the stored-procedure
// statements called on it. The constructor connects through the class
// factory; each Execute computes the procedure's parameters with one script
// per element of the parameter list (each sees the record and the
// parameters before it) and calls the procedure.
//
// A statement with its parameter descriptors is made on the first call of a
// procedure with a given parameter list and kept for later calls of the same
// pair, so a later action never calls an earlier action's procedure or reads
// past its parameters.
//
// Ownership: the object owns its factory, session, database, statements,
// parameter descriptors with their buffers, and its script wrapper. Fields
// stay the caller's; the descriptors appended to the caller's array during
// Execute are removed again before it returns.
class CVXMStoredProcedure {
public:
    CVXMStoredProcedure(VXConnectionType connectionType, VXODBCType backEnd,
                        const CString& secondDatabaseString, const CString& serverName,
                        const CString& databasePath, const CString& userName,
                        const CString& password, VXScriptType scriptType);
    ~CVXMStoredProcedure();

    CVXMStoredProcedure(const CVXMStoredProcedure&) = delete;
    CVXMStoredProcedure& operator=(const CVXMStoredProcedure&) = delete;

    // 0; the failing parameter script's answer; or -1 (texts logged).
    int Execute(CPtrArray& fields, CString ProcedureName, CString reserved, CString ParameterList,
                CString RunBefore);
    // The last text logged.
    CString& GetNativeErrorText();

private:
    // One prepared call: its statement and its parameter descriptors.
    struct Call {
        CVXAccessDef* Statement = nullptr; // released by the destructor
        CPtrArray Parameters;              // owns its descriptors and their buffers
    };
    using CallKey = std::pair<CString, CString>; // procedure name, parameter list

    // The call of that procedure and list, made when there is none; null
    // with the text logged when it cannot be made.
    Call* FindCall(CPtrArray& fields, const CString& procedureName, const CString& parameterList);
    void ReleaseCall(Call& call);

    std::unique_ptr<CVXClassFactory> Factory;       // owned
    CVXSession* Session = nullptr;                  // owned, released through the factory
    CVXDatabase* Database = nullptr;                // owned, released through the factory
    std::map<CallKey, std::unique_ptr<Call>> Calls; // owned
    CVXMError Logger;
    std::unique_ptr<CVXMScript> Script; // owned
    CString NativeText;
    VXScriptType ScriptType;
};
