#pragma once

#include "String.h"
#include "StringArray.h"

// The written form of a sub-folder path below a folder, as the FOLDERPATH
// column serves it and an insert takes it back: the level names, each after
// a "/" ("/A/B"). A level whose name holds "/" or "\", or begins with a
// double quote, is written between double quotes with every double quote in
// it doubled ("/\"Q&A/FAQ\"/Sub"). Read back, "\" separates like "/", empty
// levels are dropped and outer blanks of a level do not count, so the paths
// "/A/B/", "A\B" and " A / B" all name the levels A and B.
class CFolderPathText {
public:
    // The levels of `text` into `levels`. 1, or 0 with `error` set (a quote
    // that is not closed, or text after a closing quote).
    static int Parse(const CString& text, CStringArray& levels, CString& error);
    // "/" and each level, quoted where its name needs it; "" for no levels.
    static CString Write(const CStringArray& levels);
    // One level as it is written.
    static CString Quote(const CString& level);
};
