/*
 * Gives a test a complete store to work on: a server over a temporary data directory, an options
 * file named by an environment variable, and an open session. A test first builds a place from
 * description text or from the demo file, then opens it through the store classes with OpenPlace,
 * or beneath them with OpenRaw to look at the stored documents. Form and Folder search the place
 * that OpenPlace left in m_place, so they need that call first. Two result conventions meet here:
 * the reader, builder and database calls give 0 for success, while the session and place calls
 * give 1.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QzDatabase.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzScrivaSession.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "QzUniversalID.h"
#include "QzVFEntry.h"
#include "QzVFNavigator.h"
#include "QzViewFolder.h"
#include "TempDir.h"
#include "VantryCorvaleFolder.h"
#include "VantryCorvalePlace.h"
#include "VantryCorvaleSession.h"
#include "VzForm.h"

// A server "alpha-srv" with a fresh data directory, registry options from a
// file of this test, and an open version-8 session. Tests build real places
// with the place builder and open them only through the store.
class VantryFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "alpha-srv";
    static constexpr const char* kOptionsSection =
        "[SOFTWARE\\Morvent Technology, Inc.\\Tavrix\\Server\\VantryOptions]\n";

    void SetUp() override {
        // The switch outlives a single test, so its value is kept here and put back by TearDown.
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzSetThrowAllErrorsGlobal(0);
        // Servers registered by an earlier test in the same process would otherwise still be there
        // when this one sets up its own.
        QzStandinAdmin::ClearServers();
        m_optionsPath = m_dir / "options.ini";
        // Set before the session is made and opened. The path is only named at this point; the
        // file appears when a test calls WriteOptions.
        setenv("TVX_OPTIONS", m_optionsPath.c_str(), 1);
        // A failed assertion here leaves m_session null, and GoogleTest still runs TearDown, which
        // is why that method tests its pointers.
        ASSERT_EQ(m_builder.SetUpServer(kServer, m_dir / "data", "ALPHA-SRV", 8080), 0u)
            << m_builder.GetErrorMessage();
        m_session =
            std::make_unique<CVantryCorvaleSession>(VZ_VANTRY_CORVALE, "program", "user", "pw");
        ASSERT_EQ(m_session->Open(), 1) << static_cast<const char*>(m_session->GetErrorMessage());
    }

    void TearDown() override {
        // The place was constructed with a raw pointer to the session, so it is closed and
        // destroyed while the session still exists.
        if (m_place) {
            m_place->CloseDatabase();
        }
        m_place.reset();
        if (m_session) {
            m_session->Close();
        }
        m_session.reset();
        QzStandinAdmin::ClearServers();
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
        unsetenv("TVX_OPTIONS");
    }

    // The body lines of the VantryOptions key (empty: no file at all).
    void WriteOptions(const std::string& lines) {
        // Opening the stream truncates the file, so a second call replaces the earlier options
        // instead of adding to them. The temporary stream is closed at the end of the statement,
        // which makes the text readable straight away.
        std::ofstream(m_optionsPath) << kOptionsSection << lines;
    }

    // The assertions return from this helper alone: after a failure the calling test carries on,
    // with no place built.
    void Build(const std::string& text) {
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadText(text, "test.place", place), 0u) << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(kServer, place), 0u) << m_builder.GetErrorMessage();
    }

    void BuildDemo() {
        // The demo description is found through TVX_SOURCE_DIR, so a test that uses it fails when
        // the variable is not set.
        const char* source = std::getenv("TVX_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(
            reader.ReadFile(std::string(source) + "/client/fixtures/places/demo8.place", place), 0u)
            << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(kServer, place), 0u) << m_builder.GetErrorMessage();
    }

    // Opens place `name` as the factory does for a version-8 session and
    // builds its folders.
    CVantryCorvalePlace& OpenPlace(const char* name) {
        // The path is relative to the "tessaly" directory passed separately below: "demo8" becomes
        // demo8\main.qdb.
        CString path(name);
        path += "\\main.qdb";
        // A second call destroys the place opened before, so references, forms and folders taken
        // from that one must no longer be used.
        m_place = std::make_unique<CVantryCorvalePlace>(m_session.get(), path, kServer, "main.qdb",
                                                        "tessaly");
        // ASSERT macros need a void function, so failures are recorded with EXPECT and the place
        // is returned even if it did not open.
        EXPECT_EQ(m_place->OpenDatabase(), 1)
            << static_cast<const char*>(m_place->GetErrorMessage());
        EXPECT_EQ(m_place->BuildFolderCollection(), 1)
            << static_cast<const char*>(m_place->GetErrorMessage());
        return *m_place;
    }

    // The open place's form displayed as `displayName`; a failure without one.
    CVzForm* Form(const char* displayName) {
        // Testing m_place in the loop condition lets a call without an open place fall through to
        // the recorded failure instead of dereferencing null.
        for (int i = 0; m_place && i < m_place->FormArray.GetSize(); ++i) {
            auto* form = static_cast<CVzForm*>(m_place->FormArray[i]);
            if (form->GetDisplayName() == displayName) {
                return form;
            }
        }
        ADD_FAILURE() << "no form " << displayName;
        return nullptr;
    }

    // The folder of the collection or its trees displayed as `displayName`.
    CVantryCorvaleFolder* Folder(const char* displayName) {
        // Unlike Form, a miss gives null without failing the test, so a test can also check that a
        // folder is absent.
        for (int i = 0; m_place && i < m_place->FolderArray.GetSize(); ++i) {
            auto* folder = static_cast<CVantryCorvaleFolder*>(m_place->FolderArray[i]);
            if (CVantryCorvaleFolder* found = Find(folder, displayName)) {
                return found;
            }
        }
        return nullptr;
    }

    // Searches depth first, a folder before its sub-folders, and stops at the first match. Of two
    // folders with one name, such as the two called Garden in kTreePlace, it therefore gives
    // whichever is reached first. The folder passed in must not be null.
    static CVantryCorvaleFolder* Find(CVantryCorvaleFolder* folder, const char* displayName) {
        if (folder->GetDisplayName() == displayName) {
            return folder;
        }
        for (int i = 0; i < folder->SubFolders.GetSize(); ++i) {
            auto* sub = static_cast<CVantryCorvaleFolder*>(folder->SubFolders[i]);
            if (CVantryCorvaleFolder* found = Find(sub, displayName)) {
                return found;
            }
        }
        return nullptr;
    }

    QzDatabase OpenRaw(const char* place, const char* file = "main.qdb") {
        QzScrivaSession client;
        QzDatabase database;
        // Here the directory is part of the path, so "demo8" gives tessaly\demo8\main.qdb, the
        // file that OpenPlace names in two pieces.
        const std::string path = std::string("tessaly\\") + place + "\\" + file;
        EXPECT_EQ(client.GetDatabase(path.c_str(), &database, kServer), 0u);
        EXPECT_EQ(database.Open(128, ""), 0u);
        return database;
    }

    // The universal id texts of the documents of view `name`, in view order.
    static std::vector<std::string> ViewUnids(QzDatabase& database, const char* name) {
        std::vector<std::string> unids;
        QzViewFolder view;
        // A view that is missing or won't open gives an empty list, the same result as a view
        // without documents.
        if (database.GetViewFolder(name, &view) != 0 || view.Open(0) != 0) {
            return unids;
        }
        QzVFNavigator navigator;
        view.GetNavigator(&navigator);
        QzVFEntry entry;
        // Any status other than 0 ends the walk, whether it marks the end of the view or an error.
        for (QzStatus status = navigator.GotoFirst(&entry); status == 0;
             status = navigator.Goto(QzVFNavigator::kNext, &entry)) {
            QzDocument document;
            QzUniversalID unid;
            // An entry whose document can't be fetched, opened or identified is skipped, so the
            // list can be shorter than the view.
            if (entry.GetDocument(&document) == 0 && document.Open(0) == 0 &&
                document.GetUniversalID(&unid) == 0) {
                unids.push_back(unid.GetText());
            }
            document.Close();
        }
        view.Close();
        return unids;
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlasts the
    // builder, the session and the place that work on files in it.
    TempDir m_dir;
    QzPlaceBuilder m_builder;
    std::string m_optionsPath;
    std::unique_ptr<CVantryCorvaleSession> m_session;
    std::unique_ptr<CVantryCorvalePlace> m_place;
    int m_savedSwitch = 0;
};
