// The rich-text object: pieces of exported values, the conversions to XHTML
// and RTF with their failures, and the write side's collection and RTF input.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ComDispatch.h"
#include "HtmlToRtfComponent.h"
#include "IVzDataSet.h"
#include "RtfToHtmlComponent.h"
#include "TidyCleaner.h"
#include "VXAccessDef.h"
#include "VXCodes.h"
#include "VXRTFVz.h"
#include "VXRecordSet.h"

namespace {

// The store's export as the rich-text object sees it: one item's bytes
// appended to the file it is given, with the store's flags.
class ExportingDataSet : public IVzDataSet {
public:
    ExportingDataSet()
        : IVzDataSet(nullptr, nullptr) {}

    // This override and the five after it return fixed values and record nothing; the tests steer
    // and observe the data set through the note calls and GetRTF.
    int Query(int, CString) override { return 1; }
    long Insert(CObArray&, QzDocument&) override { return 0; }
    long Insert(CObArray&, CString&) override { return 0; }
    long Update(CObArray&) override { return 0; }
    int Delete() override { return 0; }
    long AttachFile(CObArray&, CObArray&, int) override { return 0; }
    long DeleteCurrentDoc() override { return 0; }

    // The data set hands itself out as the note, which is enough for a non-null handle. With
    // m_canOpen off, the note is null and the result 0, which FetchRichText must turn into -1.
    int OpenCurrentVzNote(void*& note) override {
        note = m_canOpen ? this : nullptr;
        return m_canOpen ? 1 : 0;
    }
    int CloseCurrentVzNote(void*& note) override {
        note = nullptr;
        // The count lets a test see that the note is closed even when the export fails.
        ++m_closed;
        return 1;
    }
    WORD GetRTF(void* /*note*/, char* itemName, WORD nameLength, void* file, int& failed, WORD mode,
                int& isHtml) override {
        // The name comes with a length, so exactly that many characters are taken and no
        // terminator is relied on.
        m_itemName.assign(itemName, nameLength);
        m_mode = mode;
        // This flag is separate from the returned status: here it means an item without content,
        // served as NULL, while a nonzero status means the export failed.
        failed = m_noContent;
        isHtml = m_isHtml;
        // The bytes are written by size, so embedded zeros reach the file. They are written even
        // when m_status reports a failure, which leaves a partial export behind for the failure
        // test.
        if (file != nullptr && !m_value.empty()) {
            std::fwrite(m_value.data(), 1, m_value.size(), static_cast<std::FILE*>(file));
        }
        return m_status;
    }

    std::string m_value;
    int m_isHtml = 0;
    int m_noContent = 0;
    WORD m_status = 0;
    bool m_canOpen = true;
    std::string m_itemName;
    // Starts at a value no test expects, so a check for mode 2 also shows that GetRTF was called.
    WORD m_mode = 99;
    int m_closed = 0;
};

class RtfTest : public ::testing::Test {
protected:
    // The object over the data set, ready to serve, for rich-text type `type`.
    std::unique_ptr<CVXRTFVz> Make(int type, const char* name = "Body") {
        // The type is kept on the statement, which the object reaches through the record set; it
        // is not a constructor argument.
        m_statement.SetRichTextType(type);
        auto rtf = std::make_unique<CVXRTFVz>(name, &m_recordSet, &m_dataSet);
        // GetNextPiece returns -1 until this call has been made, so every object from Make is
        // ready to serve.
        EXPECT_EQ(rtf->CreateSharedBuffer(), 0);
        EXPECT_EQ(rtf->IsSharedBufferCreated(), 1);
        return rtf;
    }

    // Every piece until 0x301, with a buffer of `bufferLength` bytes.
    std::vector<std::string> Pieces(CVXRTFVz& rtf, int bufferLength) {
        // The '#' filling makes a missing terminator visible, since an untouched byte is not zero.
        std::vector<char> buffer(static_cast<std::size_t>(bufferLength) + 16, '#');
        std::int32_t indicator = 0;
        tagVXFieldInfo info;
        info.m_bufferLength = bufferLength;
        info.m_data = buffer.data();
        info.m_lengthOrIndicator = &indicator;
        std::vector<std::string> pieces;
        // The bound ends the loop with a failure if the object never reports the end of data.
        for (int i = 0; i < 10000; ++i) {
            const long result = rtf.GetNextPiece(info);
            if (result == VX_NO_MORE_DATA) {
                // After a NULL piece the indicator still holds the NULL mark, so this also checks
                // that the ending call sets it to 0 itself.
                EXPECT_EQ(indicator, 0);
                return pieces;
            }
            EXPECT_EQ(result, 0);
            if (indicator == VX_NULL_DATA) {
                // A visible mark keeps NULL apart from an empty piece, which is recorded as an
                // empty string.
                pieces.emplace_back("<NULL>");
                continue;
            }
            EXPECT_EQ(buffer[static_cast<std::size_t>(indicator)], '\0');
            // Built from pointer and length, so zero bytes inside a piece are kept.
            pieces.emplace_back(buffer.data(), static_cast<std::size_t>(indicator));
        }
        ADD_FAILURE() << "no end of data";
        return pieces;
    }

    // Joins the pieces of at most 4095 bytes each; a NULL would show up as the text "<NULL>".
    std::string Value(CVXRTFVz& rtf) {
        std::string value;
        for (const std::string& piece : Pieces(rtf, 4096)) {
            value += piece;
        }
        return value;
    }

    CVXAccessDef m_statement;
    // Takes the address of m_statement, which must therefore be declared first: members are
    // constructed in declaration order.
    CVXRecordSet m_recordSet{&m_statement};
    ExportingDataSet m_dataSet;
};

TEST_F(RtfTest, PiecesAreBufferLengthLessOneThenEmptyThenNoMoreData) {
    struct Case {
        std::size_t valueBytes;
        int bufferLength;
        std::vector<std::size_t> pieceBytes; // the empty last piece included
    };
    // One byte of the buffer goes to the terminator: 150 bytes through a buffer of 100 give 99 and
    // 51. A piece also stops at 65535 bytes however large the buffer is, so 140000 bytes give
    // 65535 twice and then 8930. An empty piece follows even when the value ends exactly at a full
    // piece.
    const Case cases[] = {
        {150, 100, {99, 51, 0}},
        {140000, 70000, {65535, 65535, 8930, 0}},
        {65535, 65536, {65535, 0}},
        {0, 100, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueBytes);
        m_dataSet.m_value.assign(c.valueBytes, 'x');
        // Every seventh byte gets a varying letter (a, h, o, v, c and so on), so that lost,
        // repeated or swapped pieces change the joined text.
        for (std::size_t i = 0; i < c.valueBytes; i += 7) {
            m_dataSet.m_value[i] = static_cast<char>('a' + i % 26);
        }
        auto rtf = Make(2);
        ASSERT_EQ(rtf->FetchRichText(), 0);
        const std::vector<std::string> pieces = Pieces(*rtf, c.bufferLength);
        ASSERT_EQ(pieces.size(), c.pieceBytes.size());
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].size(), c.pieceBytes[i]) << i;
            joined += pieces[i];
        }
        EXPECT_EQ(joined, m_dataSet.m_value);
        EXPECT_EQ(m_dataSet.m_itemName, "Body");
        EXPECT_EQ(m_dataSet.m_mode, 2);
    }
}

TEST_F(RtfTest, AnItemWithoutContentIsOneNullPiece) {
    // The flag must give NULL alone, with no empty piece after it, and even for type 0, which
    // otherwise converts to RTF.
    m_dataSet.m_noContent = 1;
    auto rtf = Make(0);
    ASSERT_EQ(rtf->FetchRichText(), 0);
    EXPECT_EQ(Pieces(*rtf, 100), std::vector<std::string>{"<NULL>"});
}

TEST_F(RtfTest, EveryByteIsServedAndEachRowRewritesTheValue) {
    // The explicit length keeps what follows the zero byte: 6 + 1 + 1 + 5 + 1 + 4 = 18. As a
    // signed char 0xFF equals the usual EOF, and 0x1A ends a file in Windows text mode, so either
    // could cut the value short.
    m_dataSet.m_value = std::string("before\xFF\0after\x1A end", 18);
    auto rtf = Make(2);
    ASSERT_EQ(rtf->FetchRichText(), 0);
    EXPECT_EQ(Value(*rtf), m_dataSet.m_value);
    // Shorter than the first value, so any bytes left over from the earlier row would appear after
    // it.
    m_dataSet.m_value = "second";
    ASSERT_EQ(rtf->FetchRichText(), 0);
    EXPECT_EQ(Value(*rtf), "second");
}

TEST_F(RtfTest, PiecesNeedTheBufferAndARoomyColumn) {
    m_dataSet.m_value = "value";
    m_statement.SetRichTextType(2);
    // Constructed directly instead of through Make, so that the shared buffer does not exist yet.
    // Fetching works without it; serving does not.
    CVXRTFVz rtf("Body", &m_recordSet, &m_dataSet);
    ASSERT_EQ(rtf.FetchRichText(), 0);
    char buffer[4] = {'#', '#', '#', '#'};
    std::int32_t indicator = 77;
    tagVXFieldInfo info;
    info.m_data = buffer;
    info.m_lengthOrIndicator = &indicator;
    info.m_bufferLength = 100;
    EXPECT_EQ(rtf.GetNextPiece(info), -1); // not ready to serve yet
    ASSERT_EQ(rtf.CreateSharedBuffer(), 0);
    // Neither length has room for one byte and the terminator. The call must fail without touching
    // the buffer or the indicator.
    for (int length : {0, 1}) {
        info.m_bufferLength = length;
        EXPECT_EQ(rtf.GetNextPiece(info), -1);
        EXPECT_EQ(buffer[0], '#');
        EXPECT_EQ(indicator, 77);
    }
    // The smallest usable length: one byte and the terminator. Getting 'v', the first byte of the
    // value, also shows that the refused calls consumed nothing.
    info.m_bufferLength = 2;
    EXPECT_EQ(rtf.GetNextPiece(info), 0);
    EXPECT_EQ(indicator, 1);
    EXPECT_EQ(buffer[0], 'v');
    EXPECT_EQ(buffer[1], '\0');
}

TEST_F(RtfTest, ExportFailuresAreReportedOnTheRecordSet) {
    m_dataSet.m_value = "partial";
    // The export writes its bytes and then reports failure, so the note must still be closed
    // exactly once.
    m_dataSet.m_status = 1;
    auto rtf = Make(2);
    EXPECT_EQ(rtf->FetchRichText(), VX_NATIVE_ERROR);
    EXPECT_EQ(m_recordSet.GetNativeErrorCode(), CVXRTFVz::kExportFailedCode);
    EXPECT_STREQ(m_recordSet.GetNativeErrorText(), "Failed to fetch Rich Text data.");
    EXPECT_EQ(m_dataSet.m_closed, 1);

    m_dataSet.m_status = 0;
    m_dataSet.m_canOpen = false;
    // A note that cannot be opened gives -1 for each type, and the bytes of the earlier failed
    // export must not be served in its place.
    for (int type : {2, 0, 3}) {
        SCOPED_TRACE(type);
        m_statement.SetRichTextType(type);
        EXPECT_EQ(rtf->FetchRichText(), -1);
        EXPECT_EQ(Value(*rtf), "");
    }
}

TEST_F(RtfTest, Type3MakesXhtmlOfHtmlOnly) {
    // 0xE9 is é in Latin-1; the result must hold it as the UTF-8 pair C3 A9. The image has no alt
    // text, so the quoted sentence checked below has to be added by the conversion.
    m_dataSet.m_value = "<p>Caf\xE9 <img src=\"a.png\"></p>";
    m_dataSet.m_isHtml = 1;
    auto rtf = Make(3);
    ASSERT_EQ(rtf->FetchRichText(), 0);
    const std::string xhtml = Value(*rtf);
    EXPECT_NE(xhtml.find("xmlns=\"http://www.w3.org/1999/xhtml\""), std::string::npos) << xhtml;
    EXPECT_EQ(xhtml.find("<!DOCTYPE"), std::string::npos);
    EXPECT_EQ(xhtml.find("<?xml"), std::string::npos);
    EXPECT_EQ(xhtml.find("generator"), std::string::npos);
    EXPECT_NE(xhtml.find("Caf\xC3\xA9"), std::string::npos);
    EXPECT_NE(xhtml.find("\"Sorry, The image cannot be displayed\""), std::string::npos);

    // The same object now gets a row not flagged as HTML, which must pass through byte for byte,
    // angle brackets included.
    m_dataSet.m_value = "plain <text> as exported";
    m_dataSet.m_isHtml = 0;
    ASSERT_EQ(rtf->FetchRichText(), 0);
    EXPECT_EQ(Value(*rtf), m_dataSet.m_value);
}

// A body Tidy refuses is not served as XHTML: the row fails with Tidy's
// reason and the column is empty.
TEST_F(RtfTest, HtmlTidyRefusesFailsTheRowAndServesNothing) {
    std::string deep;
    for (int i = 0; i < 400; ++i) {
        deep += "<div>";
    }
    deep += "deep";
    m_dataSet.m_value = deep;
    m_dataSet.m_isHtml = 1;
    auto rtf = Make(3);
    EXPECT_EQ(rtf->FetchRichText(), VX_NATIVE_ERROR);
    const std::string text = m_recordSet.GetNativeErrorText().GetString();
    EXPECT_NE(text.find("unable to convert HTML to XHTML"), std::string::npos) << text;
    EXPECT_NE(text.find("deeper than 200 levels"), std::string::npos) << text;
    EXPECT_EQ(Value(*rtf), "");

    m_dataSet.m_value = "<p>fine</p>";
    ASSERT_EQ(rtf->FetchRichText(), 0);
    EXPECT_NE(Value(*rtf).find("<p>fine</p>"), std::string::npos);
}

// A row's value never goes through a file: under a file-size limit of
// nothing at all (what a full disk gives) every type is still exported,
// converted and served whole.
TEST_F(RtfTest, NoRowValueIsWrittenToAFile) {
    m_dataSet.m_value = "<p>" + std::string(2000, 'x') + "</p>";
    m_dataSet.m_isHtml = 1;
    std::string xhtml;
    CTidyCleaner cleaner;
    ASSERT_EQ(cleaner.CleanText(m_dataSet.m_value, xhtml), 0);
    struct Case {
        int type;
        std::string expected; // empty: "{\rtf" leads
    };
    const Case cases[] = {{3, xhtml}, {2, m_dataSet.m_value}, {0, ""}};
    auto rtf = Make(3);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    std::vector<long> fetched;
    std::vector<std::string> values;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    for (const Case& c : cases) {
        m_statement.SetRichTextType(c.type);
        fetched.push_back(rtf->FetchRichText());
        values.push_back(Value(*rtf));
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].type);
        EXPECT_EQ(fetched[i], 0) << static_cast<const char*>(m_recordSet.GetNativeErrorText());
        if (cases[i].expected.empty()) {
            EXPECT_EQ(values[i].rfind("{\\rtf", 0), 0u) << values[i];
        } else {
            EXPECT_EQ(values[i], cases[i].expected);
        }
    }
}

// XHTML longer than a piece comes in full pieces of the value Tidy made; a
// fetch starts the next row's value afresh, whether the row before was read
// to its end, left half read or refused.
TEST_F(RtfTest, XhtmlLargerThanAPieceIsServedWholeAndEachRowAfresh) {
    std::string large = "<p>";
    for (int i = 0; large.size() < 200000; ++i) {
        large += "Line " + std::to_string(i) + " of the <b>minutes</b>, caf\xE9<br>";
    }
    std::string largeXhtml;
    std::string smallXhtml;
    CTidyCleaner cleaner;
    ASSERT_EQ(cleaner.CleanText(large, largeXhtml), 0);
    ASSERT_EQ(cleaner.CleanText("<p>small</p>", smallXhtml), 0);
    ASSERT_GT(largeXhtml.size(), 3u * CVXRTFVz::kMaxPieceBytes);
    m_dataSet.m_isHtml = 1;
    auto rtf = Make(3);

    m_dataSet.m_value = large;
    ASSERT_EQ(rtf->FetchRichText(), 0);
    const std::vector<std::string> pieces = Pieces(*rtf, 70000);
    ASSERT_GE(pieces.size(), 5u);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t rest = largeXhtml.size() - joined.size();
        EXPECT_EQ(pieces[i].size(), std::min<std::size_t>(rest, CVXRTFVz::kMaxPieceBytes)) << i;
        joined += pieces[i];
    }
    EXPECT_EQ(joined, largeXhtml);

    // Half read, then the next rows.
    ASSERT_EQ(rtf->FetchRichText(), 0);
    ASSERT_EQ(Pieces(*rtf, 70000).size(), pieces.size());
    ASSERT_EQ(rtf->FetchRichText(), 0);
    std::vector<char> buffer(100);
    std::int32_t indicator = 0;
    tagVXFieldInfo info;
    info.m_bufferLength = static_cast<std::int32_t>(buffer.size());
    info.m_data = buffer.data();
    info.m_lengthOrIndicator = &indicator;
    ASSERT_EQ(rtf->GetNextPiece(info), 0);
    EXPECT_EQ(std::string(buffer.data(), 99), largeXhtml.substr(0, 99));

    std::string deep;
    for (int i = 0; i < 400; ++i) {
        deep += "<div>";
    }
    m_dataSet.m_value = deep;
    EXPECT_EQ(rtf->FetchRichText(), VX_NATIVE_ERROR);
    EXPECT_EQ(Value(*rtf), "");

    m_dataSet.m_value = "<p>small</p>";
    ASSERT_EQ(rtf->FetchRichText(), 0);
    EXPECT_EQ(Value(*rtf), smallXhtml);
    m_dataSet.m_noContent = 1;
    m_dataSet.m_value.clear();
    ASSERT_EQ(rtf->FetchRichText(), 0);
    EXPECT_EQ(Pieces(*rtf, 100), std::vector<std::string>{"<NULL>"});
}

TEST_F(RtfTest, Type0ConvertsTheExportToRtf) {
    for (int isHtml : {1, 0}) {
        SCOPED_TRACE(isHtml);
        m_dataSet.m_value = isHtml ? "<p>Hello <b>bold</b> world</p>" : "Hello plain world";
        m_dataSet.m_isHtml = isHtml;
        auto rtf = Make(0);
        ASSERT_EQ(rtf->FetchRichText(), 0)
            << static_cast<const char*>(m_recordSet.GetNativeErrorText());
        const std::string value = Value(*rtf);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix check.
        EXPECT_EQ(value.rfind("{\\rtf", 0), 0u) << value;
        EXPECT_NE(value.find(isHtml ? "bold" : "Hello plain world"), std::string::npos) << value;
        // Written as text lines: no bare line feed.
        for (std::size_t i = value.find('\n'); i != std::string::npos;
             i = value.find('\n', i + 1)) {
            // Guards the index below: at i = 0, i - 1 would wrap around.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(value[i - 1], '\r');
        }
    }
}

// Unregisters a component for one test and registers it again afterwards.
class MissingComponent {
public:
    // The factory must build the same component that was registered before, because the earlier
    // registration is not saved and the destructor registers this one.
    MissingComponent(std::string progId, ComFactory factory)
        : m_progId(std::move(progId))
        , m_factory(std::move(factory)) {
        // Uses the member, since the parameter has already been moved from.
        ComUnregisterComponent(m_progId);
    }
    ~MissingComponent() { ComRegisterComponent(m_progId, m_factory); }
    // A copy would register the component again when it is destroyed, while the first object still
    // needs it missing.
    MissingComponent(const MissingComponent&) = delete;
    MissingComponent& operator=(const MissingComponent&) = delete;

private:
    std::string m_progId;
    ComFactory m_factory;
};

TEST_F(RtfTest, AMissingRtfConverterFailsTheRow) {
    // Lives until the end of the test, so the component is absent during the fetch and is
    // registered again even if a check fails.
    MissingComponent missing("HTML2RTF.Converter",
                             [] { return std::make_unique<CHtmlToRtfComponent>(); });
    m_dataSet.m_value = "<p>Hello</p>";
    m_dataSet.m_isHtml = 1;
    auto rtf = Make(0);
    EXPECT_EQ(rtf->FetchRichText(), VX_NATIVE_ERROR);
    EXPECT_NE(std::string(m_recordSet.GetNativeErrorText()).find("HTML2RTF.Converter"),
              std::string::npos);
    // Nothing of the unconverted value is served.
    EXPECT_EQ(Value(*rtf), "");
}

TEST_F(RtfTest, TwoObjectsOfOneFieldServeTheirOwnValues) {
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        m_dataSet.m_isHtml = 1;
        m_dataSet.m_value = "<p>first value</p>";
        auto first = Make(type, "Body");
        ASSERT_EQ(first->FetchRichText(), 0);
        m_dataSet.m_value = "<p>second value</p>";
        auto second = Make(type, "Body");
        ASSERT_EQ(second->FetchRichText(), 0);
        const std::string firstValue = Value(*first);
        const std::string secondValue = Value(*second);
        EXPECT_NE(firstValue.find("<p>first value</p>"), std::string::npos) << firstValue;
        EXPECT_EQ(firstValue.find("second"), std::string::npos) << firstValue;
        EXPECT_NE(secondValue.find("<p>second value</p>"), std::string::npos) << secondValue;
        EXPECT_EQ(secondValue.find("first"), std::string::npos) << secondValue;
    }
}

TEST_F(RtfTest, WorkFilesArePrivateAndRemoved) {
    // The paths are copied to strings outside the block, to be checked once the object is gone.
    std::string work;
    std::string source;
    std::string renewed;
    {
        auto rtf = Make(2);
        work = rtf->WorkFilePath.GetString();
        source = rtf->SourceFilePath.GetString();
        ASSERT_FALSE(work.empty());
        ASSERT_FALSE(source.empty());
        // Both files must exist before anything is fetched or written, readable and writable by
        // the owner alone.
        for (const std::string& path : {work, source}) {
            struct stat status {};
            ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
            EXPECT_EQ(status.st_mode & 0777, 0600u) << path;
        }
        m_dataSet.m_value = "x";
        ASSERT_EQ(rtf->FetchRichText(), 0);
        // Replaces the source file: the old one is deleted and a new one with another name is
        // created, so a path read earlier no longer holds.
        ASSERT_EQ(rtf->ResetForUpdate(), 0);
        renewed = rtf->SourceFilePath.GetString();
        EXPECT_NE(renewed, source);
        EXPECT_FALSE(std::filesystem::exists(source));
        EXPECT_TRUE(std::filesystem::exists(renewed));
    }
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_FALSE(std::filesystem::exists(renewed));
}

// A piece of the write side: `text` in a descriptor.
tagVXFieldInfo Piece(std::string& text, std::int32_t& indicator) {
    // The descriptor only points at `text` and `indicator`; both must outlive its use, and `text`
    // must not be resized meanwhile.
    tagVXFieldInfo info;
    indicator = static_cast<std::int32_t>(text.size());
    info.m_data = text.data();
    info.m_lengthOrIndicator = &indicator;
    // One more than the length, for the terminator that std::string keeps after its characters.
    info.m_bufferLength = indicator + 1;
    return info;
}

TEST_F(RtfTest, WrittenPiecesAreCollectedWhole) {
    auto rtf = Make(2);
    std::string first = "<p>one";
    // The length 7 includes the trailing zero byte, which must be collected like the others.
    std::string second = std::string(" \xFF two\0", 7);
    std::string third = "</p>";
    std::int32_t length = 0;
    EXPECT_EQ(rtf->AppendPutData(Piece(first, length)), 0); // nothing open: nothing written
    EXPECT_EQ(rtf->IsPutOpen(), 0);
    ASSERT_EQ(rtf->BeginPutData(Piece(first, length)), 0);
    EXPECT_EQ(rtf->IsPutOpen(), 1);
    ASSERT_EQ(rtf->AppendPutData(Piece(second, length)), 0);
    // With VX_NTS the piece gives no length, so its end has to be found from the terminator. Piece
    // has stored the real length in `length`, hence the indicator is redirected afterwards.
    std::int32_t terminated = VX_NTS;
    tagVXFieldInfo last = Piece(third, length);
    last.m_lengthOrIndicator = &terminated;
    ASSERT_EQ(rtf->AppendPutData(last), 0);
    EXPECT_EQ(rtf->EndPutData(), 0);
    EXPECT_EQ(rtf->IsPutOpen(), 0);
    // The result is only a status; the size itself is left in SourceSize, here 6 + 7 + 4 = 17.
    EXPECT_EQ(rtf->GetSourceFileSize(), 0);
    const std::string whole = first + second + third;
    EXPECT_EQ(rtf->SourceSize, static_cast<int>(whole.size()));
    ASSERT_EQ(rtf->LoadSourceText(), 0);
    // Compared by length, because the zero byte at the end of the second piece would cut a C
    // string comparison after 12 characters.
    EXPECT_EQ(std::string(rtf->SourceText.GetString(), rtf->SourceText.GetLength()), whole);
    EXPECT_EQ(rtf->RemoveSourceFile(), 0);
    EXPECT_FALSE(std::filesystem::exists(rtf->SourceFilePath.GetString()));
    // The path is still set after the removal, so loading fails because the file is gone.
    EXPECT_EQ(rtf->LoadSourceText(), -1);
}

TEST_F(RtfTest, RtfInputBecomesHtmlOrFailsWithoutWriting) {
    auto rtf = Make(0);
    std::string body = "{\\rtf1\\ansi Hello {\\b bold} input\\par}";
    std::int32_t length = 0;
    ASSERT_EQ(rtf->BeginPutData(Piece(body, length)), 0);
    // The collection is ended before the file is converted.
    rtf->EndPutData();
    {
        MissingComponent missing("Convert.HTMLConvert",
                                 [] { return std::make_unique<CRtfToHtmlComponent>(); });
        // Input and output are the same file, so a failure must leave it unchanged; the reload
        // below checks that the RTF is still there.
        EXPECT_EQ(rtf->ConvertRTFToHTML(rtf->SourceFilePath, rtf->SourceFilePath), -1);
        EXPECT_NE(std::string(m_recordSet.GetNativeErrorText()).find("Convert.HTMLConvert"),
                  std::string::npos);
        ASSERT_EQ(rtf->LoadSourceText(), 0);
        EXPECT_STREQ(rtf->SourceText, body.c_str());
    }
    // The guard has left its scope and the component is registered again, so the same file is now
    // converted in place.
    ASSERT_EQ(rtf->ConvertRTFToHTML(rtf->SourceFilePath, rtf->SourceFilePath), 0);
    ASSERT_EQ(rtf->LoadSourceText(), 0);
    const std::string html = rtf->SourceText.GetString();
    EXPECT_NE(html.find("bold"), std::string::npos) << html;
    EXPECT_EQ(html.find("\\rtf"), std::string::npos) << html;

    // A file that is no RTF: the component's failure, with its text.
    std::string junk = "not rtf at all";
    rtf->ResetForUpdate();
    ASSERT_EQ(rtf->BeginPutData(Piece(junk, length)), 0);
    rtf->EndPutData();
    // Built after ResetForUpdate, which renames the source file; the suffix names a file that the
    // test never creates.
    const CString missingPath = rtf->SourceFilePath + ".absent";
    EXPECT_NE(rtf->ConvertRTFToHTML(missingPath, rtf->SourceFilePath), 0);
    EXPECT_NE(std::string(m_recordSet.GetNativeErrorText()).find("HTMLConvert"), std::string::npos);
}

} // namespace
