/*
 * Checks the texts belonging to status codes, the copying of text into buffers of limited size,
 * and the choice between returning and throwing an error. Texts are looked up by code, and a
 * detail recorded by QzFail is added to the storage failure text. The throw switch is global
 * state, so the test that changes it holds a guard that puts the old value back.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "QzCharset.h"
#include "QzStatus.h"
#include "QzStatusException.h"

namespace {

// Restores the switch in its destructor, so a test that ends early through a failed assertion or
// an exception does not leave throwing turned on for later tests.
class SwitchGuard {
public:
    SwitchGuard()
        : m_saved(QzGetThrowAllErrorsGlobal()) {}
    ~SwitchGuard() { QzSetThrowAllErrorsGlobal(m_saved); }

private:
    int m_saved;
};

TEST(StatusTest, ClassLibraryCodesAndTheirMaskedFormsShareOneText) {
    struct Case {
        QzStatus full;
        QzStatus masked;
    } cases[] = {{QZ_ERR_ITEM_NOT_FOUND, 0x47}, {QZ_ERR_END_OF_ENTRIES, 0x132}};
    for (const Case& c : cases) {
        EXPECT_EQ(QzStatusText(c.full), QzStatusText(c.masked));
        // Without this check the comparison above would also pass if both forms fell back to the
        // text for unknown codes.
        EXPECT_NE(QzStatusText(c.full), QzStatusText(0x3FFF)) << c.full;
    }
    EXPECT_EQ(QzStatusText(QZ_ERR_NO_SUCH_ITEM), "Item not found");
    EXPECT_EQ(QzStatusText(QZ_ERR_CANNOT_OPEN), "Document cannot be opened");
}

TEST(StatusTest, EveryStandInCodeHasItsOwnText) {
    // The 24 codes from 0x3E01 to 0x3E18 are compared with the fallback text only, not with each
    // other.
    for (QzStatus code = 0x3E01; code <= 0x3E18; ++code) {
        EXPECT_NE(QzStatusText(code), "Unknown error") << std::hex << code;
    }
    EXPECT_EQ(QzStatusText(0x3E7F), "Unknown error");
}

TEST(StatusTest, StorageFailureCarriesItsDetail) {
    QzFail(QZ_ERR_STORAGE, "disk I/O error");
    EXPECT_EQ(QzStatusText(QZ_ERR_STORAGE), "Storage failure: disk I/O error");
    // The recorded detail must not show up in the text of another status.
    EXPECT_EQ(QzStatusText(QZ_ERR_DB_NOT_OPEN), "Database not open");
}

TEST(StatusTest, MessageTextIsCutAtTheCallersSize) {
    // The size includes the terminator: 5 leaves room for the four letters of "Item", and 1 for
    // the terminator alone.
    struct Case {
        std::size_t size;
        const char* expected;
    } cases[] = {{1, ""}, {5, "Item"}, {512, "Item not found"}};
    for (const Case& c : cases) {
        char buffer[512];
        // The filler leaves no zero byte in the buffer, so a missing terminator would show in the
        // comparison.
        std::memset(buffer, 'x', sizeof buffer);
        QzGetErrorMessageText(QZ_ERR_ITEM_NOT_FOUND, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.size;
    }
    QzGetErrorMessageText(QZ_ERR_ITEM_NOT_FOUND, nullptr, 10); // must not crash
}

// With size 4 there is room for three bytes. C3 A9 would be split there, so both bytes go. E9 80
// followed by z is no complete sequence, so E9 may stay by itself.
TEST(StatusTest, BoundedCopyNeverSplitsAWholeUtf8Sequence) {
    struct Case {
        const char* text;
        std::size_t size;
        const char* expected;
    } cases[] = {
        {"ab\xC3\xA9", 4, "ab"},     // cut inside a two-byte sequence
        {"ab\xE2\x82\xAC", 5, "ab"}, // inside a three-byte sequence
        {"ab\xE2\x82\xAC", 6, "ab\xE2\x82\xAC"},
        {"ab\xE9\x80z", 4, "ab\xE9"}, // Windows-1252 bytes are whole characters
        {"abc", 2, "a"},
    };
    for (const Case& c : cases) {
        char out[16];
        std::size_t n = QzCharset::Translate(QzCharset::kClientToNative, c.text,
                                             std::strlen(c.text), out, c.size);
        EXPECT_STREQ(out, c.expected) << c.text;
        EXPECT_EQ(n, std::strlen(c.expected));
    }
}

TEST(StatusTest, SwitchDecidesBetweenReturnAndThrow) {
    SwitchGuard guard;
    QzSetThrowAllErrorsGlobal(0);
    EXPECT_EQ(QzResult(QZ_ERR_ITEM_NOT_FOUND), QZ_ERR_ITEM_NOT_FOUND);
    QzSetThrowAllErrorsGlobal(1);
    EXPECT_EQ(QzGetThrowAllErrorsGlobal(), 1);
    EXPECT_EQ(QzResult(0), 0u);
    try {
        QzResult(QZ_ERR_ITEM_NOT_FOUND);
        FAIL() << "no throw with the switch on";
    } catch (const QzStatusException& e) {
        EXPECT_EQ(e.status(), QZ_ERR_ITEM_NOT_FOUND);
    }
}

} // namespace
