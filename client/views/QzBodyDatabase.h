#pragma once

#include "IQzFormulaNote.h"
#include "QzDatabaseBody.h"

// A database body as the formula engine reads it (@DbName, @DbTitle), for
// the view index and the procedural computations.
//
// Ownership: refers to the body, which must outlive it.
class QzBodyDatabase : public IQzFormulaDatabase {
public:
    explicit QzBodyDatabase(const QzDatabaseBody& body)
        : m_body(body) {}

    std::string GetTitle() const override {
        return m_body.GetStore() != nullptr ? m_body.GetStore()->GetInfo().title : std::string();
    }
    std::string GetServer() const override { return m_body.GetServer().reported; }
    std::string GetFilePath() const override { return m_body.GetFilePath(); }

private:
    const QzDatabaseBody& m_body;
};
