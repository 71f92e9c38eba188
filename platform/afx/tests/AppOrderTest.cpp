/*
 * Checks application objects, string tables and module handles with real shared libraries. The
 * first two tests load the second library with dlopen, which brings in the first as its
 * dependency, and compare the order log or the strings each library finds. The entry test runs
 * CAfxDllMain on a local object instead, and the last test redirects the resource handle.
 */
#include "OrderLog.h"
#include "afx.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

const AfxStringEntry kMainStrings[] = {{1, "main one"}};
// Registers the executable's own table. Its id 1 also exists in both libraries, so a look-up in
// the wrong module shows up as a different text.
AFX_STRING_TABLE(kMainStrings);

using LoadStringFn = BOOL (*)(UINT, CString*);

// Returns "unchanged" when the library has no such function, so that a missing symbol cannot pass
// for a look-up that emptied the text.
CString Load(void* library, const char* function, UINT id) {
    auto load = reinterpret_cast<LoadStringFn>(dlsym(library, function));
    CString text("unchanged");
    if (load != nullptr) {
        load(id, &text);
    }
    return text;
}

TEST(AppOrder, DependencyStartsFirstAndStopsLast) {
    // Discards earlier entries. The expectations below list only what happened since the previous
    // call, so each call has to hand over the log and clear it.
    OrderLogTake();
    void* second = dlopen(AFX_TEST_ORDER_SECOND, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr) << dlerror();
    EXPECT_EQ(OrderLogTake(), (std::vector<std::string>{"first.InitInstance",
                                                        "second.InitInstance sees first two"}));
    ASSERT_EQ(dlclose(second), 0);
    EXPECT_EQ(OrderLogTake(),
              (std::vector<std::string>{"second.ExitInstance", "first.ExitInstance"}));
    // A null handle shows that closing the second library unloaded its dependency as well.
    EXPECT_EQ(GetModuleHandle(AFX_TEST_ORDER_FIRST_NAME), nullptr);
}

TEST(AppOrder, EachLibraryLoadsItsOwnStrings) {
    void* second = dlopen(AFX_TEST_ORDER_SECOND, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr) << dlerror();

    EXPECT_EQ(Load(second, "FirstLoadString", 1), "first one");
    EXPECT_EQ(Load(second, "SecondLoadString", 1), "second one");
    EXPECT_EQ(Load(second, "SecondLoadString", 2), ""); // the first library's id
    CString mine;
    EXPECT_TRUE(mine.LoadString(1));
    EXPECT_EQ(mine, "main one");

    // Handles found by name are the libraries' own handles.
    auto secondInstance = reinterpret_cast<HINSTANCE (*)()>(dlsym(second, "SecondInstance"));
    ASSERT_NE(secondInstance, nullptr);
    EXPECT_EQ(GetModuleHandle("libafx_test_order_second.so"), secondInstance());
    EXPECT_NE(secondInstance(), AfxGetInstanceHandle());
    EXPECT_EQ(GetModuleHandle(nullptr), AfxGetInstanceHandle());

    CString text;
    // Id 2 is not in the executable's table, so the text can only come from the module passed in.
    EXPECT_TRUE(AfxLoadString(GetModuleHandle(AFX_TEST_ORDER_FIRST_NAME), 2, text));
    EXPECT_EQ(text, "first two");
    EXPECT_TRUE(AfxLoadString(nullptr, 1, text));
    EXPECT_EQ(text, "main one");
    EXPECT_FALSE(AfxLoadString(nullptr, 2, text));
    EXPECT_EQ(text, "");

    ASSERT_EQ(dlclose(second), 0);
    // Drops the entries this test caused, so that they do not appear in a later comparison.
    OrderLogTake();
}

TEST(AppEntry, RefusedStartStopsAtOnceAndOnlyOnce) {
    struct Case {
        BOOL starts;
        const char* whileLoaded;
        const char* afterUnload;
    };
    // A refused start has logged its exit while the entry still exists, and destroying the entry
    // adds nothing.
    for (const Case& c : {Case{TRUE, "init", "init,exit"}, Case{FALSE, "init,exit", "init,exit"}}) {
        struct CApp : CWinApp {
            BOOL InitInstance() override {
                m_log += "init";
                return m_starts;
            }
            int ExitInstance() override {
                m_log += ",exit";
                return 0;
            }
            BOOL m_starts = TRUE;
            CString m_log;
        } app;
        app.m_starts = c.starts;
        {
            // The inner block destroys the entry before `app`, so the log can still be read after
            // the stop.
            CAfxDllMain entry(app);
            EXPECT_EQ(app.m_log, c.whileLoaded);
        }
        EXPECT_EQ(app.m_log, c.afterUnload);
    }
}

TEST(ModuleState, ResourceHandleRedirectsLookUpsAndIsRestored) {
    const HINSTANCE own = AfxGetResourceHandle();
    EXPECT_EQ(own, AfxGetInstanceHandle());
    EXPECT_EQ(AfxGetStaticModuleState(), AfxGetStaticModuleState());
    AFX_MANAGE_STATE(AfxGetStaticModuleState());

    AfxSetResourceHandle(GetModuleHandle("libafx.so")); // a library with no strings
    CString text("x");
    EXPECT_FALSE(text.LoadString(1));
    EXPECT_EQ(text, "");
    // An unknown name gives a null handle, which AfxLoadString replaces by the executable's.
    AfxSetResourceHandle(GetModuleHandle("no-such-library.so")); // null: the executable
    EXPECT_TRUE(text.LoadString(1));
    EXPECT_EQ(text, "main one");
    AfxSetResourceHandle(own);
    EXPECT_EQ(AfxGetResourceHandle(), own);
}

} // namespace
