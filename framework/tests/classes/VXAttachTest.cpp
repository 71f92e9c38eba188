/*
 * Tests an attachment that holds further attachments as its versions, and the free function
 * GetFileSize. The first test hands three heap-made versions to a parent on the stack and reads
 * them back by index; the second compares sizes for a real file, a missing one, a directory and a
 * null path.
 */
#include "VXAttach.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

TEST(AttachTest, OwnsItsVersionsInOrder) {
    CVXAttach attachment(VX_ATTACH_FILE);
    attachment.PutAttachName("doc");
    attachment.PutAttachPath("/tmp/doc");
    attachment.SetContentFlag(1);
    for (const char* number : {"1", "2", "3"}) {
        auto* version = new CVXAttach(VX_ATTACH_FILE);
        version->SetVersionNumber(number);
        version->PutAttachName(CString("doc$") + number);
        version->SetDraftFlag(number[0] == '2' ? 1 : 0);
        attachment.AddVersion(version);
    }
    // Adding null must leave the count at 3, so index 3 below is already past the end and yields
    // null.
    attachment.AddVersion(nullptr);
    ASSERT_EQ(attachment.GetVersionCount(), 3);
    EXPECT_EQ(attachment.GetVersion(0)->GetAttachName(), "doc$1");
    EXPECT_EQ(attachment.GetVersion(1)->GetDraftFlag(), 1);
    EXPECT_EQ(attachment.GetVersion(2)->GetVersionNumber(), "3");
    EXPECT_EQ(attachment.GetVersion(3), nullptr);
    EXPECT_EQ(attachment.GetAttachType(), VX_ATTACH_FILE);
    EXPECT_EQ(attachment.HasUploadFailed(), 0);
    attachment.UploadFailed(1);
    attachment.SetErrorMessage("quota");
    EXPECT_EQ(attachment.HasUploadFailed(), 1);
    EXPECT_EQ(attachment.GetErrorMessage(), "quota");
    // LeakSanitizer checks that the three versions are freed with it.
}

TEST(AttachTest, FileSizeOfARealFileAndZeroOtherwise) {
    // The process id in the name keeps test runs in parallel processes from sharing a directory
    // that each of them deletes at the end.
    const auto directory =
        std::filesystem::temp_directory_path() / ("vxattach-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "five.bin").string();
    std::ofstream(path, std::ios::binary) << "12345";
    EXPECT_EQ(GetFileSize(path.c_str()), 5u);
    EXPECT_EQ(GetFileSize((directory / "missing.bin").string().c_str()), 0u);
    EXPECT_EQ(GetFileSize(directory.string().c_str()), 0u) << "a directory is no file";
    EXPECT_EQ(GetFileSize(nullptr), 0u);
    std::filesystem::remove_all(directory);
}

} // namespace
