#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FieldList.h"
#include "ObArray.h"
#include "QzPlaceBuilder.h"
#include "QzPlaceReader.h"
#include "QzScrivaSession.h"
#include "QzStandinAdmin.h"
#include "QzStatus.h"
#include "SourceFiles.h"
#include "TempDir.h"
#include "Tessaly.h"
#include "VzDataSet.h"
#include "VzFactory.h"
#include "VzField.h"
#include "VzFolder.h"
#include "VzForm.h"

// Builds the demo place (and whatever a test adds) on a server with its own
// data directory and opens it through the factory, as the driver does:
// session of back end 20, place "demo7", folders, forms, data sets.
class DataSetFixture : public ::testing::Test {
protected:
    static constexpr const char* kServer = "alpha-srv";

    // The client's throw-all-errors mode is the caller's business: every
    // operation sets the mode it needs and gives the caller's back. The
    // fixture leaves it as the test found it and fails a test that changes it.
    void SetUp() override {
        m_savedSwitch = QzGetThrowAllErrorsGlobal();
        QzStandinAdmin::ClearServers();
        // Registry options from a file of this test only.
        m_optionsPath = (m_dir / "options.ini");
        setenv("TVX_OPTIONS", m_optionsPath.c_str(), 1);
        ASSERT_EQ(m_builder.SetUpServer(kServer, m_dir / "data", "ALPHA-SRV", 8080), 0u)
            << m_builder.GetErrorMessage();
    }

    void TearDown() override {
        m_dataSets.clear();
        if (m_place != nullptr) {
            m_place->CloseDatabase();
            m_factory.ReleaseVzDatabase(m_place);
        }
        if (m_session != nullptr) {
            m_session->Close();
            m_factory.ReleaseVzSession(m_session);
        }
        QzStandinAdmin::ClearServers();
        EXPECT_EQ(QzGetThrowAllErrorsGlobal(), m_savedSwitch)
            << "the client's throw-all-errors mode was left changed";
        QzSetThrowAllErrorsGlobal(m_savedSwitch);
        unsetenv("TVX_OPTIONS");
    }

    static std::string DemoText() {
        return tvxtest::SourceText("client/fixtures/places/demo7.place");
    }

    // Builds a place from description text and opens it as "name".
    void BuildAndOpen(const std::string& text, const char* name = "demo7") {
        Build(text);
        Open(name);
    }

    void Build(const std::string& text) {
        QzPlaceReader reader;
        QzPlaceDescription place;
        ASSERT_EQ(reader.ReadText(text, "test.place", place), 0u) << reader.GetErrorMessage();
        ASSERT_EQ(m_builder.Build(kServer, place), 0u) << m_builder.GetErrorMessage();
    }

    // Replaces the access-control list of a built place's main database.
    void SetAcl(const char* name, const std::vector<QzAclEntryData>& entries) {
        QzScrivaSession client;
        QzDatabase database;
        const std::string path = std::string("tessaly\\") + name + "\\main.qdb";
        ASSERT_EQ(client.GetDatabase(path.c_str(), &database, kServer), 0u);
        ASSERT_EQ(database.Open(128, ""), 0u);
        ASSERT_EQ(QzStandinAdmin::SetAcl(database, entries, {"A", "B"}), 0u);
        database.Close();
    }

    void Open(const char* name) {
        ASSERT_EQ(m_factory.CreateVzSession(VXODBC_TESSALY, "program", "user", "secret", m_session),
                  0);
        ASSERT_EQ(m_session->Open(), 1);
        ITessaly* place7 = nullptr;
        ASSERT_EQ(
            m_factory.CreateVzDatabase(m_session, name, kServer, "main.qdb", "tessaly", place7), 0);
        m_place = place7;
        ASSERT_EQ(m_place->OpenDatabase(), 1)
            << static_cast<const char*>(m_place->GetErrorMessage());
        ASSERT_EQ(m_place->BuildFolderCollection(), 1);
    }

    void OpenDemo(const std::string& extra = "") { BuildAndOpen(DemoText() + "\n" + extra); }

    // The folder or form of the open place with that display name. A missing
    // one (or no open place) throws: the test fails with its name instead of
    // going on with a null pointer.
    CVzFolder* Folder(const char* displayName) {
        for (int i = 0; m_place != nullptr && i < m_place->FolderArray.GetSize(); ++i) {
            auto* folder = static_cast<CVzFolder*>(m_place->FolderArray[i]);
            if (folder->GetDisplayName() == displayName) {
                return folder;
            }
        }
        throw std::runtime_error(std::string("the place has no folder ") + displayName);
    }

    CVzForm* Form(const char* displayName) {
        for (int i = 0; m_place != nullptr && i < m_place->FormArray.GetSize(); ++i) {
            auto* form = static_cast<CVzForm*>(m_place->FormArray[i]);
            if (form->GetDisplayName() == displayName) {
                return form;
            }
        }
        throw std::runtime_error(std::string("the place has no form ") + displayName);
    }

    // A data set made by the factory; the fixture releases it.
    CVzDataSet* DataSet(const char* form, const char* folder) {
        IVzDataSet* made = nullptr;
        EXPECT_EQ(m_factory.CreateVzDataSet(VZ_TESSALY, Form(form), Folder(folder), made), 0);
        m_dataSets.emplace_back(made);
        return static_cast<CVzDataSet*>(made);
    }

    void WriteOptions(const std::string& text) {
        std::ofstream out(m_optionsPath);
        out << text;
    }

    // Universal id text of a page the builder made.
    std::string Unid(const char* label) { return m_builder.GetPageUnid("main.qdb", label); }

    TempDir m_dir;
    std::string m_optionsPath;
    QzPlaceBuilder m_builder;
    CVzFactory m_factory;
    IVzSession* m_session = nullptr;
    ITessaly* m_place = nullptr;
    std::vector<std::unique_ptr<IVzDataSet>> m_dataSets;
    int m_savedSwitch = 0;
};

inline std::string Text(const CString& text) {
    return std::string(static_cast<const char*>(text));
}
