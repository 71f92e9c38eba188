/*
 * Runs client calls with the global throw switch off and on: a failure returns its status in the
 * first mode and throws a QzStatusException carrying the same status in the second. Successful
 * calls and yes/no questions must not throw in either mode. The switch outlives a test, so both
 * tests set it back to 0 at their end.
 */
#include <functional>
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "QzDocument.h"
#include "QzStatusException.h"

namespace {

// `call` runs twice, once per mode, so it must fail the same way again; the lambdas therefore use
// fresh output objects.
struct Operation {
    const char* what;
    QzStatus status;
    std::function<QzStatus(QzScrivaSession&, QzDatabase&, QzDocument&)> call;
};

class SwitchTest : public ClientFixture {
protected:
    // The base set-up comes first because m_db is used right after it. m_deleted stays behind as a
    // handle to a note that was saved and then deleted.
    void SetUp() override {
        ClientFixture::SetUp();
        ASSERT_EQ(m_db.CreateDocument(&m_doc), 0u);
        ASSERT_EQ(m_doc.Save(0), 0u);
        ASSERT_EQ(m_db.CreateDocument(&m_deleted), 0u);
        ASSERT_EQ(m_deleted.Save(0), 0u);
        ASSERT_EQ(m_db.DeleteDocument(m_deleted), 0u);
    }

    QzDocument m_doc;
    QzDocument m_deleted;
};

TEST_F(SwitchTest, FailingOperationsReturnOrThrowTheirStatus) {
    // The call signature passes no deleted document, and a lambda can't capture a member by its
    // plain name, so this local reference is captured instead.
    QzDocument& deleted = m_deleted;
    const Operation operations[] = {
        {"missing item", QZ_ERR_ITEM_NOT_FOUND,
         [](QzScrivaSession&, QzDatabase&, QzDocument& doc) {
             QzText text;
             return doc.GetItemValue("Nothing", &text);
         }},
        {"deleted note", QZ_ERR_CANNOT_OPEN,
         [&deleted](QzScrivaSession&, QzDatabase&, QzDocument&) { return deleted.Open(0); }},
        {"unknown server", QZ_ERR_SERVER_UNKNOWN,
         [](QzScrivaSession& session, QzDatabase&, QzDocument&) {
             QzDatabase other;
             return session.GetDatabase("x.qdb", &other, "Nowhere");
         }},
        {"missing file", QZ_ERR_FILE_NOT_FOUND,
         [](QzScrivaSession& session, QzDatabase&, QzDocument&) {
             QzDatabase other;
             // The status is dropped here because the row is about the one Open returns for the
             // missing file.
             session.GetDatabase("none.qdb", &other, kServer);
             return other.Open(128, "");
         }},
        {"bad date", QZ_ERR_BAD_DATETIME,
         [](QzScrivaSession&, QzDatabase&, QzDocument&) { return QzDatetime().SetText("x"); }},
        {"document by bad id", QZ_ERR_NOTE_NOT_FOUND,
         [](QzScrivaSession&, QzDatabase& db, QzDocument&) {
             QzDocument found;
             return db.GetDocumentByUNID("00000000000000000000000000000001", &found);
         }},
    };
    for (const Operation& operation : operations) {
        QzSetThrowAllErrorsGlobal(0);
        EXPECT_EQ(operation.call(m_session, m_db, m_doc), operation.status) << operation.what;
        QzSetThrowAllErrorsGlobal(1);
        try {
            operation.call(m_session, m_db, m_doc);
            // Reached when the call returned normally; ADD_FAILURE records that and lets the
            // remaining operations run.
            ADD_FAILURE() << operation.what << ": no throw with the switch on";
        } catch (const QzStatusException& e) {
            EXPECT_EQ(e.status(), operation.status) << operation.what;
        }
    }
    QzSetThrowAllErrorsGlobal(0);
}

TEST_F(SwitchTest, TestsAndSuccessesNeverThrow) {
    QzSetThrowAllErrorsGlobal(1);
    // HasItem answers false for the same name that makes GetItemValue fail in the other test: a
    // "no" is an answer, not an error. The macro catches what is thrown inside, so the switch is
    // still reset below.
    EXPECT_NO_THROW({
        EXPECT_FALSE(m_doc.HasItem("Nothing"));
        EXPECT_TRUE(m_doc.IsOpen());
        EXPECT_FALSE(m_doc.IsEmpty());
        EXPECT_FALSE(m_doc.IsResponse());
        EXPECT_FALSE(m_deleted.IsOpen());
        EXPECT_EQ(m_doc.Open(0), 0u);
        EXPECT_EQ(m_doc.CreateItem("x", QzText("y"), 8, 0x20000), 0u);
        EXPECT_EQ(m_doc.Save(0), 0u);
    });
    QzSetThrowAllErrorsGlobal(0);
}

} // namespace
