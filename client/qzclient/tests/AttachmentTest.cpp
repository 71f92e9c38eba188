/*
 * Runs file attachments through their whole life on one document: attach from disk, look up, save,
 * list, detach, replace and delete. Setup writes two small source files and creates the document,
 * and the tests then compare detached copies with the source bytes. Saving, closing and reopening
 * between steps makes the later reads come from the stored note. Failures are expected as status
 * values, and one test follows file names between their Windows-1252 form in the API and their
 * UTF-8 form on disk.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "ClientFixture.h"
#include "QzAttachmentArray.h"
#include "QzDocument.h"

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so comparing with non-empty text also proves that the file exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AttachmentTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        m_dir.MakeDirs("work");
        // The explicit length of 12 (6 + 1 + 5) keeps the NUL in the middle and what follows it; a
        // plain literal would end at "report".
        m_dir.WriteFile("work/report.txt", std::string("report\0bytes", 12));
        m_dir.WriteFile("work/pic.gif", "GIF89a");
        ASSERT_EQ(m_db.CreateDocument(&m_doc), 0u);
    }

    QzDocument m_doc;
};

TEST_F(AttachmentTest, AttachListDetachReplaceAndDelete) {
    ASSERT_EQ(m_doc.CreateAttachment((m_dir / "work/report.txt").c_str(), "report.txt", 0), 0u);
    ASSERT_EQ(m_doc.CreateAttachment((m_dir / "work/pic.gif").c_str(), "pic.GIF", 0), 0u);
    // Detach works before the first save too.
    QzAttachment pending;
    // The name is stored as "pic.GIF" and asked for as "PIC.gif": lookup ignores case, while the
    // list further down shows the spelling given at creation.
    ASSERT_EQ(m_doc.GetAttachment("PIC.gif", &pending), 0u);
    ASSERT_EQ(pending.Detach((m_dir / "work/early.gif").c_str()), 0u);
    EXPECT_EQ(ReadFile(m_dir / "work/early.gif"), "GIF89a");
    ASSERT_EQ(m_doc.Save(0), 0u);
    ASSERT_EQ(m_doc.Close(), 0u);
    ASSERT_EQ(m_doc.Open(0), 0u);

    EXPECT_TRUE(m_doc.HasAttachments());
    QzAttachmentArray list;
    ASSERT_EQ(m_doc.GetAttachments(&list), 0u);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list[0].GetAttachmentName(), "report.txt");
    EXPECT_EQ(list[1].GetAttachmentName(), "pic.GIF");
    EXPECT_EQ(list[0].GetFileSize(), 12u);
    // The disk time is in the file clock's own epoch, so it is converted to system time before it
    // is compared. Both sides are cut to whole seconds, the attachment's hundredths by dividing by
    // 100.
    auto modified = std::filesystem::last_write_time(m_dir / "work/report.txt");
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::file_clock::to_sys(modified).time_since_epoch())
                       .count();
    EXPECT_EQ(list[0].GetFileModified().GetUtcHundredths() / 100, seconds);
    // Worked out: contents 12 + 6, 28 for each of the two attachments, names 10 + 7, together 91.
    EXPECT_EQ(m_doc.GetSize(), list[0].GetFileSize() + list[1].GetFileSize() + 2 * 28 +
                                   std::string("report.txt").size() +
                                   std::string("pic.GIF").size());

    ASSERT_EQ(list[0].Detach((m_dir / "work/out.txt").c_str()), 0u);
    EXPECT_EQ(ReadFile(m_dir / "work/out.txt"), std::string("report\0bytes", 12));
    // Nothing creates the directory "nowhere", so this shows that Detach reports a missing target
    // directory instead of making it.
    EXPECT_EQ(list[0].Detach((m_dir / "nowhere/out.txt").c_str()), QZ_ERR_FILE_IO);

    // Replace: delete by name, attach the new file under the same name.
    m_dir.WriteFile("work/report2.txt", "second version");
    ASSERT_EQ(m_doc.DeleteAttachment("report.txt"), 0u);
    ASSERT_EQ(m_doc.CreateAttachment((m_dir / "work/report2.txt").c_str(), "report.txt", 0), 0u);
    ASSERT_EQ(m_doc.DeleteAttachment("pic.gif"), 0u);
    ASSERT_EQ(m_doc.Save(0), 0u);
    ASSERT_EQ(m_doc.Close(), 0u);
    ASSERT_EQ(m_doc.Open(0), 0u);
    // The list still holds the two entries of the first call; a count of 1 shows that
    // GetAttachments replaces the contents instead of adding to them.
    ASSERT_EQ(m_doc.GetAttachments(&list), 0u);
    ASSERT_EQ(list.GetCount(), 1u);
    ASSERT_EQ(list[0].Detach((m_dir / "work/out2.txt").c_str()), 0u);
    EXPECT_EQ(ReadFile(m_dir / "work/out2.txt"), "second version");
    QzAttachment gone;
    // Lookup and delete give the same status for a name that is gone, here in the spelling it was
    // attached under.
    EXPECT_EQ(m_doc.GetAttachment("pic.GIF", &gone), QZ_ERR_ATTACHMENT_NOT_FOUND);
    EXPECT_EQ(m_doc.DeleteAttachment("pic.GIF"), QZ_ERR_ATTACHMENT_NOT_FOUND);
}

// A directory is answered like a missing file, and a null path is told apart from both as a bad
// argument.
TEST_F(AttachmentTest, FilesThatCannotBeReadAreStatuses) {
    struct Case {
        std::string path;
        QzStatus status;
    } cases[] = {{m_dir / "work/missing.bin", QZ_ERR_FILE_NOT_FOUND},
                 {m_dir / "work", QZ_ERR_FILE_NOT_FOUND}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_doc.CreateAttachment(c.path.c_str(), "x", 0), c.status) << c.path;
    }
    EXPECT_EQ(m_doc.CreateAttachment(nullptr, "x", 0), QZ_ERR_INVALID_ARG);
    // The refused calls above must leave no half-made attachment behind.
    EXPECT_FALSE(m_doc.HasAttachments());
    // Without a name the file's own name is used.
    QzAttachment attachment;
    ASSERT_EQ(m_doc.CreateAttachment((m_dir / "work/pic.gif").c_str(), "", 0, &attachment), 0u);
    EXPECT_EQ(attachment.GetAttachmentName(), "pic.gif");
}

// Paths are native (Windows-1252) and names on disk UTF-8: a file
// "Réunions €.txt" is attached by its native path under its native name, and
// detached to a native path whose file on disk has the UTF-8 name.
TEST_F(AttachmentTest, NativePathsNameTheirFilesOnDisk) {
    // The same name in two encodings: é is C3 A9 on disk and E9 in the API, € is E2 82 AC and 80.
    // A hex escape in a literal runs on as long as hex digits follow, so take care when changing
    // the letter after one.
    m_dir.WriteFile("work/R\xC3\xA9unions \xE2\x82\xAC.txt", "the minutes");
    const std::string work = m_dir / "work";
    QzAttachment attachment;
    ASSERT_EQ(m_doc.CreateAttachment((work + "/R\xE9unions \x80.txt").c_str(), "", 0, &attachment),
              0u);
    EXPECT_EQ(attachment.GetAttachmentName(), "R\xE9unions \x80.txt");
    ASSERT_EQ(m_doc.Save(0), 0u);
    QzAttachment stored;
    // Only the ASCII letters differ in case here; the bytes E9 and 80 are the same as in the
    // stored name.
    ASSERT_EQ(m_doc.GetAttachment("r\xE9unions \x80.TXT", &stored), 0u);
    ASSERT_EQ(stored.Detach((work + "/R\xE9sum\xE9 \x93\x94.txt").c_str()), 0u);
    // ReadFile does no conversion, so it needs the UTF-8 name: the curly quotes 93 and 94 must
    // have become E2 80 9C and E2 80 9D.
    EXPECT_EQ(ReadFile(work + "/R\xC3\xA9sum\xC3\xA9 \xE2\x80\x9C\xE2\x80\x9D.txt"), "the minutes");

    // A byte Windows-1252 leaves undefined names no file on disk.
    EXPECT_EQ(m_doc.CreateAttachment((work + "/\x81.txt").c_str(), "", 0), QZ_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(stored.Detach((work + "/\x81.txt").c_str()), QZ_ERR_FILE_IO);
}

} // namespace
