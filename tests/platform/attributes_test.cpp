#include "platform/attributes.h"

#include <gtest/gtest.h>

#include "support/host_limits.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Paths are the tree's: "folder" is scratch / "folder".
struct Attributes : testing::Test {
    ptrdiff_t entries() const { return std::distance(fs::recursive_directory_iterator(scratch / "folder"), {}); }
    std::string value(const std::string &path) const { return read_attribute(tree, path, "A:B", 100); }

    Scratch scratch;
    const std::string file = "folder/file";
    const fs::path file_path = write_file(scratch / file, "");
    const RootedTree tree{scratch.root};
};

TEST_F(Attributes, FollowTheirFileAndLeaveNothingBehind) {
    const std::string moved = "folder/sub/" + std::string(255, 'n');
    fs::create_directory(scratch / "folder/sub");
    ASSERT_TRUE(write_attribute(tree, file, "A:B", "value"));
    ASSERT_TRUE(rename_entry(tree, file, moved));
    EXPECT_EQ(value(moved), "value");
    write_file(file_path, "");
    EXPECT_FALSE(rename_entry(tree, file, moved));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(value(moved), "value");
    EXPECT_TRUE(remove_entry(tree, moved));
    EXPECT_EQ(entries(), 2);
}

TEST_F(Attributes, OfAFileThatAnotherProgramRemovedGoToNoOtherFile) {
    const auto remove_behind_our_back = [&] {
        return write_attribute(tree, file, "A:B", "stale") && fs::remove(file_path);
    };
    ASSERT_TRUE(remove_behind_our_back() && create_file(tree, file));
    EXPECT_EQ(value(file), "");
    write_file(scratch / "folder/other", "");
    ASSERT_TRUE(remove_behind_our_back() && rename_entry(tree, "folder/other", file));
    EXPECT_EQ(value(file), "");
    ASSERT_TRUE(remove_behind_our_back());
    EXPECT_TRUE(remove_entry(tree, "folder"));
}

TEST_F(Attributes, SurviveWhatFails) {
    ASSERT_TRUE(write_attribute(tree, file, "A:B", "file's") && write_attribute(tree, "folder", "A:B", "folder's"));
    const ptrdiff_t before = entries();
    const bool written = (Limit(RLIMIT_FSIZE, 3), write_attribute(tree, file, "A:B", "too long"));
    EXPECT_FALSE(written);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_FALSE(remove_entry(tree, "folder"));
    EXPECT_EQ(errno, ENOTEMPTY);

    // A file is in the way of the store, so the move must be taken back.
    write_file(scratch / "blocked/.vantor-attributes", "");
    EXPECT_FALSE(rename_entry(tree, file, "blocked/file"));
    EXPECT_EQ(value(file), "file's");
    EXPECT_EQ(value("folder"), "folder's");
    EXPECT_EQ(entries(), before);
}

TEST_F(Attributes, AreAsPrivateAsTheirFile) {
    for (const auto permissions : {fs::perms(0600), fs::perms(0664)}) {
        fs::permissions(file_path, permissions);
        ASSERT_TRUE(write_attribute(tree, file, "A:B", "value"));
        EXPECT_EQ(fs::status(scratch / "folder/.vantor-attributes/file/A.B").permissions(), permissions);
    }
}

// A link shares its target's values while it leads inside, and nothing is kept beside a target outside.
TEST_F(Attributes, AreKeptOnlyInsideTheTree) {
    write_file(scratch / "outside/file", "");
    fs::create_directories(scratch / "folder/sub");
    const RootedTree folder(scratch / "folder");
    const struct {
        const char *link, *text;
        bool inside;
    } cases[] = {
        {"to file", "file", true},
        {"sub/to folder", "..", true},
        {"to outside file", "../outside/file", false},
        {"to outside folder", "../outside", false},
        {"absolute", "/", false},
    };
    for (const auto &c : cases) {
        fs::create_symlink(c.text, scratch / "folder" / c.link);
        EXPECT_EQ(write_attribute(folder, c.link, "A:B", c.link), c.inside) << c.link;
        EXPECT_EQ(read_attribute(folder, c.link, "A:B", 100), c.inside ? c.link : "") << c.link;
    }
    EXPECT_EQ(value(file), "to file");
    EXPECT_EQ(value("folder"), "sub/to folder");
    EXPECT_FALSE(fs::exists(scratch / "outside/.vantor-attributes"));
    EXPECT_FALSE(fs::exists(scratch / ".vantor-attributes"));
}

}  // namespace
