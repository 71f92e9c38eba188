#pragma once

#include <string>
#include <vector>

#include "VxHost.h"

// A job file: the connection, the action catalogue, the script type and the
// steps the host runs with the catalogue's actions around them.
//
//   {
//     "name": "nightly",                      first key of the actions (default: the file's stem)
//     "connection": { "backend": 20, "server": "alpha-srv", "db": "tessaly\\demo7\\main.qdb",
//                     "program": "", "user": "", "passwordEnv": "VAR" | "passwordFile": "F" },
//     "catalog": "actions.json",             relative paths: from the job file's folder
//     "scriptType": "vbscript" | "javascript",
//     "steps": [
//       { "operation": "select", "table": "Documents.All", "actions": "update",
//         "columns": ["Title"], "search": {"Title": "x"}, "where": "Duration > ?",
//         "params": ["60"], "filter": "@IsMainTopic", "docKind": 2, "sort": ["Title:desc"],
//         "recursive": false, "richText": "xhtml" },
//       { "operation": "insert", "table": "Documents.Page", "values": {"Title": "New"} }
//     ]
//   }
//
// Only "connection.db", "catalog" and each step's "table" are required. An
// unknown key, a value of the wrong type and a missing required key refuse
// the whole file with its line and column.
class CVxJob {
public:
    // 0, or 2 with the message set (the file is unusable as given).
    int Load(const std::string& path);
    std::string GetErrorMessage() const { return m_errorMessage; }

    std::string name;
    VxHostConnection connection;
    std::string passwordEnv;
    // The password file, the catalogue and the steps' files to attach are
    // resolved against the job file's folder.
    std::string passwordFile;
    std::string catalog;
    int scriptType = 0; // VXScriptType
    std::vector<VxStep> steps;

private:
    std::string m_errorMessage;
};
