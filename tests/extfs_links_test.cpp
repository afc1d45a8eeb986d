// The user's links in the shared folder: each is followed only while it leads inside.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <pthread.h>
#include <sys/resource.h>

#include "platform/descriptor.h"
#include "platform/folders.h"
#include "support/host_limits.h"
#include "support/shared_folder_mac.h"

using testing::Contains;
using testing::Not;
namespace fs = std::filesystem;

namespace {

// Puts symbolic links into the shared folder and checks what the Mac reaches through them. A link
// that leads out is not listed and calls through it fail, while one that leads inside acts as its
// target, metadata included. Moves and renames are tried too, since they can change where a
// relative link leads. The canaries lie beside the folder, one of them in a twin whose name begins
// like the folder's, and surroundings() is compared before and after the calls that must not reach
// them.
struct Links : testing::Test, SharedFolderMac {
    Links() {
        write_file(scratch / "outside/canary", "canary");
        write_file(scratch / "outside/shared-twin/canary", "canary");
    }

    // The shared folder holds nothing.
    void empty_folder() const {
        // A link is removed itself and not followed, so what it leads to outside stays.
        for (const fs::directory_entry &entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    }

    // The ID that the next new item gets, as a Mac may guess.
    uint32_t next_id() {
        // GetVolInfo leaves the next ID at 58 in the parameter block.
        send(GetVolInfo, "");
        return field(58);
    }

    // What the Mac gets for each call that reaches through `link`, whose ID is `id`, to the canary beside the folder.
    std::vector<OSErr> calls_through(const std::string &link, uint32_t id) {
        const std::string canary = ':' + link + ":canary", other = ':' + link + ":new";
        // The list is evaluated from left to right, so the results keep this order and Delete
        // comes last, when the other calls have had their chance at the canary. The second call
        // goes by ID and the others by name, which is why its error differs.
        return {
            send(GetCatInfo, link), get_entry(1, id),         open(Open, canary, read_only),
            open(OpenRF, canary),   send(GetCatInfo, canary), set_finder_info(canary, "APPLtest"),
            send(Create, other),    send(DirCreate, other),   rename(canary, other),
            move(canary, ROOT),     send(Delete, canary),
        };
    }
    static constexpr OSErr F = fnfErr, D = dirNFErr;
};

// A chain of folders, each named "d" in the one before, and walked one level at a time: no path could name its end.
struct Chain {
    // Makes `levels` folders, the first at `path`, and gives the last, which holds a file with a drawer of metadata.
    static Descriptor make(const fs::path &path, int levels) {
        // This is level 1, so 512 levels take 511 folders named "d" below it.
        fs::create_directory(path);
        Descriptor at(::open(path.c_str(), FOLDER_PLACE));
        for (int level = 1; at && level < levels; ++level) {
            // The next folder is opened before the assignment closes the one above, so the chain
            // needs few descriptors however deep it gets. A failure leaves `at` empty, which ends
            // the loop and makes the file and the result empty, too.
            at = Descriptor(mkdirat(at.get(), "d", 0777) == 0 ? openat(at.get(), "d", FOLDER_PLACE) : -1);
        }
        const Descriptor file(at ? openat(at.get(), "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0666) : -1);
        // The drawer lies in the store, so the store has to be made first.
        for (const char *store : {STORE, DRAWER}) {
            if (!file || mkdirat(at.get(), store, 0777) != 0) return Descriptor();
        }
        return at;
    }

    // The folders down to the last, and that one.
    static std::pair<int, Descriptor> walk(const fs::path &path) {
        Descriptor at(::open(path.c_str(), FOLDER_PLACE));
        int levels = at ? 1 : 0;
        // At the end there is no "d", so `next` comes out empty and `at` keeps the last folder. A
        // path that cannot be opened gives 0 levels.
        for (Descriptor next; (next = Descriptor(openat(at.get(), "d", FOLDER_PLACE))); ++levels) at = std::move(next);
        return {levels, std::move(at)};
    }

    // From the end up, one level at a time.
    static void remove(const fs::path &path) {
        auto [levels, at] = walk(path);
        for (const char *file : {"link", "f"}) unlinkat(at.get(), file, 0);
        for (const char *store : {DRAWER, STORE}) unlinkat(at.get(), store, AT_REMOVEDIR);
        // The folder above is reached through "..", and its "d" can go because the round before
        // emptied it.
        for (; levels > 1; --levels) {
            at = Descriptor(openat(at.get(), "..", FOLDER_PLACE));
            unlinkat(at.get(), "d", AT_REMOVEDIR);
        }
        // One empty folder is left by now, so this does not recurse deep. Where the path does not
        // exist, nothing happens.
        fs::remove_all(path);
    }

    static constexpr const char *STORE = ".vantor-attributes", *DRAWER = ".vantor-attributes/f";
};

// Runs `work` on a thread whose stack is a small one, as a program's may be.
void on_small_stack(const std::function<void()> &work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // For 30000 levels this leaves about 17 bytes of stack a level, so a walk that recurses once
    // for each folder cannot fit.
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    const auto run = [](void *work) -> void * {
        (*static_cast<const std::function<void()> *>(work))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()> *>(&work)), 0);
    // The thread uses `work` through a pointer, so it has to end before this function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// The Mac can stack folders into each other deeper than any path of its own reaches, and a user may leave such a tree.
TEST_F(Links, AMoveOfATreeTooDeepToSeeThroughLeavesItWhole) {
    const struct {
        const char *what;
        int levels, climb;  // of a link at the end, unless 0
        OSErr result;
    } cases[] = {
        {"as deep as a path can go", 512, 0, noErr},  // as many folders as a path can name
        {"with a link to the top", 512, 512, noErr},
        {"with a link that leads out", 512, 513, permErr},  // and would lead in, once moved
        {"one level deeper", 513, 0, permErr},
        {"deeper than any path", 30000, 0, permErr},
    };
    rlimit descriptors;
    getrlimit(RLIMIT_NOFILE, &descriptors);
    const auto open_now = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    // 520 more descriptors are just enough for one a level in a chain of 512, and far too few for
    // 30000.
    const std::pair<const char *, rlim_t> limits[] = {
        {"few descriptors", open_now + 520},
        {"descriptors to spare", descriptors.rlim_max},
    };
    fs::create_directory(folder / "elsewhere");
    for (const auto &c : cases) {
        std::string text;
        // The last of 512 folders lies 512 steps below the shared folder, so 512 times "../" leads
        // to its top and 513 to its parent. Inside "elsewhere" the chain ends one step deeper, and
        // 513 would lead to the top.
        for (int step = 0; step < c.climb; ++step) text += "../";
        const Descriptor end = Chain::make(folder / "chain", c.levels);
        ASSERT_TRUE(end);
        ASSERT_TRUE(c.climb == 0 || symlinkat(text.c_str(), end.get(), "link") == 0);

        // Both rounds use the same chain, so each has to put it back: by the second move if the
        // first worked, and by the second rename.
        for (const auto &[limit_name, limit] : limits) {
            SCOPED_TRACE(std::string(c.what) + ", " + limit_name);
            const Limit lowered(RLIMIT_NOFILE, limit);
            const uint32_t elsewhere = id_of("elsewhere");
            on_small_stack([&] {
                EXPECT_EQ(move("chain", elsewhere), c.result);
                if (c.result == noErr) {
                    EXPECT_EQ(move(":elsewhere:chain", ROOT), noErr);
                }
                EXPECT_EQ(rename("chain", "renamed"), noErr);
                EXPECT_EQ(rename("renamed", "chain"), noErr);
            });
            const auto [levels, last] = Chain::walk(folder / "chain");
            EXPECT_EQ(levels, c.levels);
            EXPECT_TRUE(fs::is_empty(folder / "elsewhere"));
            char target[4096];
            const ssize_t length = c.climb ? readlinkat(last.get(), "link", target, sizeof target) : 0;
            // readlinkat gives -1 on failure, which would turn into a huge length; as 0 it gives
            // an empty text that differs from the one expected.
            EXPECT_EQ(std::string(target, std::max<ssize_t>(length, 0)), text);

            // The volume goes on as before.
            EXPECT_EQ(send(Create, "after"), noErr);
            EXPECT_NE(id_of("after"), 0u);
            EXPECT_THAT(list(), testing::ElementsAre("after", "chain", "elsewhere"));
            EXPECT_EQ(send(Delete, "after"), noErr);
        }
        // A failed check may have left the chain in another of these places, and the next case
        // needs "chain" free.
        for (const char *place : {"chain", "elsewhere/chain", "renamed"}) Chain::remove(folder / place);
    }
}

// x leads to p/q, so L, a link to x/../.., is the shared folder itself, until what x names changes.
TEST_F(Links, ALinkReAimedOutsideByMovingWhatItPassesThroughLeadsNowhere) {
    // In each case a plain folder at the top takes the name x. Then x/.. is the shared folder and
    // x/../.. its parent, so L leads out although nothing touched L itself.
    const struct {
        const char *how;
        std::function<std::vector<OSErr>()> re_aim;
    } cases[] = {
        {"renames",
         [&] {
             return std::vector{rename("x", "x2"), rename("y", "x")};
         }},
        {"a deletion",
         [&] {
             return std::vector{send(Delete, "x"), rename("y", "x")};
         }},
        {"catalog moves",
         [&] {
             return std::vector{move("x", id_of("d")), move(":s:x", ROOT)};
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        empty_folder();
        for (const char *name : {"p/q", "y", "s/x", "d"}) fs::create_directories(folder / name);
        fs::create_symlink("p/q", folder / "x");
        fs::create_symlink("x/../..", folder / "L");
        restart_vantor();
        // Taken while L still leads inside, so the calls below also show that an ID known from
        // before no longer works.
        const uint32_t id = id_of("L");
        ASSERT_THAT(list(id), Contains("L"));

        const auto before = surroundings();
        // The changes themselves are allowed; it is following L that has to fail afterwards.
        EXPECT_THAT(c.re_aim(), testing::Each(noErr));
        EXPECT_THAT(list(), Not(Contains("L")));
        EXPECT_THAT(calls_through("L", id), testing::ElementsAre(F, D, F, F, F, F, F, F, F, F, F));
        EXPECT_EQ(surroundings(), before);
    }
}

TEST_F(Links, ALinkThatLeadsOutIsNotThere) {
    const std::string outside = fs::canonical(scratch / "outside");
    fs::create_directories(folder / "sub");
    // From sub, the three steps lead to the shared folder, to outside and to scratch, so
    // "sub/up/outside" below comes back to the folder that holds the canary.
    fs::create_symlink("../../..", folder / "sub/up");
    const std::pair<const char *, std::string> links[] = {
        {"to a file", "../canary"},
        {"to a folder", ".."},
        {"to a twin", "../shared-twin"},
        {"above and down again", "../shared/../shared-twin"},
        {"through another link", "sub/up/outside"},
        {"absolute to a file", outside + "/canary"},
        {"absolute to a folder", outside},
        {"absolute to the host's root", "/"},
        {"absolute to a name that starts alike", outside + "/shared-twin"},
    };
    for (const auto &[name, text] : links) fs::create_symlink(text, folder / name);
    const auto before = surroundings();

    EXPECT_THAT(list(), testing::ElementsAre("sub"));
    for (const auto &[name, text] : links) {
        // The link has no ID that the Mac was told, so the call by ID uses the one that would come
        // next.
        const uint32_t id = next_id();
        EXPECT_THAT(calls_through(name, id), testing::ElementsAre(F, D, F, F, F, F, F, F, F, F, F)) << name;
        EXPECT_EQ(open(Open, name), fnfErr) << name;
        EXPECT_EQ(open(OpenRF, name), fnfErr) << name;
        EXPECT_EQ(set_finder_info(name, "APPLtest"), fnfErr) << name;
    }
    EXPECT_EQ(surroundings(), before);
    EXPECT_EQ(read_file(scratch / "outside/canary"), "canary");

    // The link itself is the Mac's to remove.
    EXPECT_EQ(send(Delete, "to a file"), noErr);
    EXPECT_EQ(read_file(scratch / "outside/canary"), "canary");
}

TEST_F(Links, ALinkThatLeadsInsideWorks) {
    // The setting may itself be a link: an absolute link counts through the folder's real path.
    fs::create_symlink(folder, scratch / "setting");
    PrefsReplaceString("extfs", (scratch / "setting").string());
    restart_vantor();
    const std::string real = fs::canonical(folder);
    write_file(folder / "docs/file", "data");
    fs::create_directories(folder / "sub/deeper");
    const std::pair<const char *, std::string> file_links[] = {
        {"file link", "docs/file"},
        {"sub/up and down", "../docs/../docs/file"},
        {"sub/deeper/far up", "../../docs/file"},
        {"through another link", "file link"},
        {"through a folder link", "folder link/file"},
        {"absolute", real + "/docs/file"},
        {"absolute and roundabout", real + "//sub/./../docs/file"},
    };
    const struct {
        const char *name;
        std::string text;
        const char *file;
    } folder_links[] = {
        {"folder link", "docs", "file"},     {"sub/docs again", "../docs", "file"},
        {"sub/top", "..", "docs:file"},      {"absolute folder", real + "/docs", "file"},
        {"absolute top", real, "docs:file"},
    };
    // The order does not matter, as a link may be made before its target: one of these passes
    // through "folder link", which comes later.
    for (const auto &[name, text] : file_links) fs::create_symlink(text, folder / name);
    for (const auto &link : folder_links) fs::create_symlink(link.text, folder / link.name);
    // The name is a copy, so the table keeps its slashes: "sub/top" becomes ":sub:top".
    const auto mac_path = [](std::string name) { return ':' + (std::ranges::replace(name, '/', ':'), name); };

    EXPECT_THAT(list(), testing::ElementsAre("absolute", "absolute and roundabout", "absolute folder", "absolute top",
                                             "docs", "file link", "folder link", "sub", "through a folder link",
                                             "through another link"));
    EXPECT_THAT(list(id_of("sub")), testing::ElementsAre("deeper", "docs again", "top", "up and down"));
    EXPECT_THAT(list(id_of(":sub:deeper")), testing::ElementsAre("far up"));
    for (const auto &link : folder_links) {
        const std::string path = mac_path(link.name);
        // Four characters are enough for the first name on the way, "docs" or "file".
        EXPECT_THAT(list(id_of(path)), Contains(std::string(link.file).substr(0, 4))) << link.name;
        EXPECT_EQ(read(open(Open, path + ':' + link.file, read_only)), "data") << link.name;
    }
    int round = 0;
    for (const auto &[name, text] : file_links) {
        SCOPED_TRACE(name);
        // The number differs for each link, so a match cannot be left over from the round before.
        // With seven links it is one digit, which makes the info eight characters long. The write
        // follows a read of four, so round 1 leaves "data1", and the resize at the end restores
        // "data".
        const std::string path = mac_path(name), mark = std::to_string(++round), info = "TEXTtst" + mark;
        const int16_t fork = open(Open, path);
        EXPECT_EQ(read(fork, 4), "data");
        EXPECT_EQ(write(fork, mark), noErr);
        send_to_fork(Close, fork);
        EXPECT_EQ(set_finder_info(path, info), noErr);
        EXPECT_EQ(set_resource_fork(path, mark), noErr);
        // A link shares its target's metadata.
        EXPECT_EQ(finder_info(":docs:file").substr(0, 8), info);
        EXPECT_EQ(resource_fork(":docs:file"), mark);
        EXPECT_EQ(read_file(folder / "docs/file"), "data" + mark);
        fs::resize_file(folder / "docs/file", 4);
    }
    EXPECT_FALSE(fs::exists(scratch / "outside/.vantor-attributes"));
}

TEST_F(Links, ALinkCannotBeAimedOutsideByMovingIt) {
    // A move is refused when it would take a link from one side of the folder's border to the
    // other. From a/b, "../.." is the top, but from a it is outside. With b moved to the top,
    // links below it count one step less, even in a hidden folder, and a link that led out may
    // come to lead in: "../../shared-twin" does so when a goes into d. Moving that link alone from
    // a to d changes nothing, and neither depth matters to "/".
    const struct {
        const char *link, *text, *moved, *destination;
        OSErr result;
    } cases[] = {
        {"a/b/link", "../..", ":a:b:link", ":a:", permErr},
        {"a/b/link", "./../../shared-twin", ":a:b:link", ":a:", permErr},
        {"a/b/c/link", "../../..", ":a:b", "", permErr},
        {"a/b/.hidden/link", "../../..", ":a:b", "", permErr},
        {"a/b/link", "c/../../..", ":a:b", "", permErr},
        {"a/link", "..", ":a:link", ":a:b:top:", permErr},
        {"a/link", "..", ":a:link", ":elsewhere:", fnfErr},
        {"a/link", "../../shared-twin", "a", ":d:", permErr},
        {"a/link", "../../shared-twin", ":a:link", ":d:", noErr},
        {"a/b/link", "../d", ":a:b", "", noErr},
        {"a/b/c/link", "../c", ":a:b", ":d:", noErr},
        {"a/b/link", "/", ":a:b", "", noErr},
    };
    // The setting may itself be a link, or end in a slash.
    fs::create_symlink(folder, scratch / "setting");
    PrefsReplaceString("extfs", (scratch / "setting/").string());
    restart_vantor();
    for (const auto &c : cases) {
        // A case may move parts of the tree, so the next one builds it anew.
        empty_folder();
        for (const char *name : {"a/b/c", "a/b/.hidden", "d", "../../far"}) fs::create_directories(folder / name);
        fs::create_symlink(fs::canonical(folder), folder / "a/b/top");
        fs::create_symlink(scratch / "far", folder / "elsewhere");
        fs::create_symlink(c.text, folder / c.link);
        EXPECT_EQ(move(c.moved, ROOT, c.destination), c.result) << c.link << " -> " << c.text;
        // The old place still has the link exactly when the move was refused.
        EXPECT_EQ(is_symlink(folder / c.link), c.result != noErr);
    }

    // Rename can move, too.
    fs::create_symlink("..", folder / "d/up");
    // From d, ".." is the shared folder, but from the top it is the parent; a new name within d
    // keeps the depth.
    EXPECT_EQ(rename(":d:up", "up"), permErr);
    EXPECT_EQ(rename(":d:up", ":d:parent"), noErr);
}

}  // namespace
