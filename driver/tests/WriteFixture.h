#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "OdbcTypes.h"
#include "SelectFixture.h"
#include "SelectPlaces.h"

// The select place opened through the driver, its Minutes table at hand.
class WriteFixture : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        Build(kSelectPlace);
        Open("tessaly\\alpha\\main.qdb");
        m_minutes = Table("Documents.Minutes");
        ASSERT_NE(m_minutes, nullptr);
    }

    CVXTableVz* m_minutes = nullptr;
};
