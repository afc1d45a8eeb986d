#include "platform/rooted_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/scratch.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

TEST(RootedTree, FollowsALinkOnlyWhileItLeadsInside) {
    const Scratch scratch;
    const fs::path top = scratch / "top";
    write_file(top / "a/file", "inside");
    write_file(scratch / "file", "outside");
    // a/n leads through n + 1 links to a itself.
    fs::create_symlink(".", top / "a/0");
    for (int n = 1; n <= 40; ++n) fs::create_symlink(std::to_string(n - 1), top / "a" / std::to_string(n));
    const std::string real = fs::canonical(top);
    const std::pair<const char *, std::string> links[] = {
        {"up", ".."},
        {"a/up", ".."},
        {"a/absolute", real + "/a"},
        {"a/the top", real},
        {"a/outside", real + "/../file"},
        {"a/twin", real + "-twin"},
    };
    for (const auto &[name, text] : links) fs::create_symlink(text, top / name);
    const struct {
        std::string path;
        int error;  // 0: the path leads to a/file
    } cases[] = {
        {"a/file", 0},
        {"./a//file", 0},
        {"a/../a/file", 0},
        {"a/up/a/file", 0},
        {"a/absolute/file", 0},
        {"a/the top/a/file", 0},
        {"a/39/file", 0},
        {"a/40/file", ELOOP},
        {"up/top/a/file", ENOENT},
        {"../top/a/file", ENOENT},
        {"a/../../file", ENOENT},
        {"a/outside", ENOENT},
        {"a/twin", ENOENT},
        {"a/file/x", ENOTDIR},
        {"/a/file", ENOENT},
        {"", ENOENT},
        // Linux would end each name at its zero byte.
        {"..\0/file"s, ENOENT},
        {"a/..\0/..\0/file"s, ENOENT},
    };
    const RootedTree tree(top);
    for (const auto &c : cases) {
        errno = 0;
        const Descriptor file = tree.open(c.path, O_RDONLY);
        char byte = 0;
        EXPECT_EQ(file ? 0 : errno, c.error) << c.path;
        EXPECT_EQ(file && read(file.get(), &byte, 1) == 1 && byte == 'i', c.error == 0) << c.path;
    }
    EXPECT_EQ(tree.real_path("a/the top/a/up").value_or(""), real + "/a/up");
    EXPECT_FALSE(RootedTree(top / "a/file").is_open());
}

}  // namespace
