#include "platform/attributes.h"

#include <gtest/gtest.h>

#include "support/host_limits.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

struct Attributes : testing::Test {
    ptrdiff_t entries() const { return std::distance(fs::recursive_directory_iterator(folder), {}); }
    static std::string value(const fs::path &path) { return read_attribute(path, "A:B", 100); }

    Scratch scratch;
    const fs::path folder = scratch / "folder", file = write_file(folder / "file", "");
};

TEST_F(Attributes, FollowTheirFileAndLeaveNothingBehind) {
    const fs::path moved = folder / "sub" / std::string(255, 'n');
    fs::create_directory(folder / "sub");
    ASSERT_TRUE(write_attribute(file, "A:B", "value"));
    ASSERT_TRUE(rename_entry(file, moved));
    EXPECT_EQ(value(moved), "value");
    EXPECT_FALSE(rename_entry(write_file(file, ""), moved));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(value(moved), "value");
    EXPECT_TRUE(remove_entry(moved));
    EXPECT_EQ(entries(), 2);
}

TEST_F(Attributes, OfAFileThatAnotherProgramRemovedGoToNoOtherFile) {
    const auto remove_behind_our_back = [&] { return write_attribute(file, "A:B", "stale") && fs::remove(file); };
    ASSERT_TRUE(remove_behind_our_back() && create_file(file));
    EXPECT_EQ(value(file), "");
    ASSERT_TRUE(remove_behind_our_back() && rename_entry(write_file(folder / "other", ""), file));
    EXPECT_EQ(value(file), "");
    ASSERT_TRUE(remove_behind_our_back());
    EXPECT_TRUE(remove_entry(folder));
}

TEST_F(Attributes, SurviveWhatFails) {
    ASSERT_TRUE(write_attribute(file, "A:B", "file's") && write_attribute(folder, "A:B", "folder's"));
    const ptrdiff_t before = entries();
    const bool written = (Limit(RLIMIT_FSIZE, 3), write_attribute(file, "A:B", "too long"));
    EXPECT_FALSE(written);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_FALSE(remove_entry(folder));
    EXPECT_EQ(errno, ENOTEMPTY);

    // A file is in the way of the store, so the move must be taken back.
    write_file(scratch / "blocked/.vantor-attributes", "");
    EXPECT_FALSE(rename_entry(file, scratch / "blocked/file"));
    EXPECT_EQ(value(file), "file's");
    EXPECT_EQ(value(folder), "folder's");
    EXPECT_EQ(entries(), before);
}

TEST_F(Attributes, AreAsPrivateAsTheirFile) {
    for (const auto permissions : {fs::perms(0600), fs::perms(0664)}) {
        fs::permissions(file, permissions);
        ASSERT_TRUE(write_attribute(file, "A:B", "value"));
        EXPECT_EQ(fs::status(folder / ".vantor-attributes/file/A.B").permissions(), permissions);
    }
}

}  // namespace
