#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "OdbcTypes.h"
#include "SelectFixture.h"
#include "SelectPlaces.h"

// The select place opened through the driver, with helpers for the input
// columns of write statements.
class WriteFixture : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kSelectPlace);
        Open("tessaly\\alpha\\main.qdb");
        m_minutes = Table("Documents.Minutes");
        ASSERT_NE(m_minutes, nullptr);
    }

    CVXAccessDefVz* Statement(CVXTableVz* table, VXAccessType access) {
        m_statements.push_back(
            std::make_unique<CVXAccessDefVz>(VX_ACCESSDEF_TABLE, table, access, ""));
        return m_statements.back().get();
    }

    CVXTableVz* m_minutes = nullptr;
};
