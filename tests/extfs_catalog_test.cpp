// Names, IDs, listings and changes to the shared folder's catalog.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <random>

#include "macos_util.h"
#include "platform/descriptor.h"
#include "support/shared_folder_mac.h"

using namespace std::string_literals;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

struct Catalog : testing::Test, SharedFolderMac {
    // What is read from a directory is kept only once its last change lies a moment back.
    static void let_settle(const fs::path &directory) {
        // Tests about outdated listings need the wait: a directory that is not yet settled would
        // be read afresh anyway, and they would prove nothing.
        const auto settled = fs::last_write_time(directory) + std::chrono::milliseconds(50);
        eventually([&] { return fs::file_time_type::clock::now() > settled; });
    }
};

TEST_F(Catalog, ResolvesNames) {
    write_file(folder / "a/b/file", "");
    write_file(folder / "x:y", "");
    write_file(folder / ".hidden", "");
    // IDs are handed out from 16 in the order of these lookups, so the order of the declarations
    // matters. The host's colon in a name appears to the Mac as a slash.
    const uint32_t a = id_of("a"), b = id_of("b", a), file = id_of("file", b), slashed = id_of("x/y");
    EXPECT_THAT((std::vector{a, b, file, slashed}), ElementsAre(16, 17, 18, 19));
    EXPECT_EQ(name(), "x/y");
    // Sets up the two indirect starting points: the working directory means a, and reference 0
    // means the default directory b.
    mac_lput(wdcb + 4, a);
    default_directory = b;

    const struct {
        std::string name;
        uint32_t directory;
        // Holds an ID or an error; the two cannot be confused, as errors are negative. In
        // ":b:::x/y" from a, the path goes down to b, up twice to the root and then to x/y. The
        // reserved name is refused even in other case and with a trailing dot.
        int64_t id_or_error;
        uint16_t reference = VOLUME;
    } cases[] = {
        {"BeOS:a:b:file", b, file},
        {"BeOS:", b, ROOT},
        {":a:b:", 0, b},
        {"", a, a},
        {":", a, a},
        {"::", b, a},
        {":b:::x/y", a, slashed},
        {"b", 0, b, WORKING_DIRECTORY},
        {"file", b, file, WORKING_DIRECTORY},
        {"file", 0, file, 0},
        {".hidden", ROOT, 20},
        {"BeOS", 1, ROOT},
        {":BeOS:a", 1, a},
        {"", 1, fnfErr},
        {"tmp", 1, fnfErr},
        {":none:file", ROOT, fnfErr},
        {"file", 15, dirNFErr},
        {"file", 9999, dirNFErr},
        {"a", ROOT, nsvErr, 5},
        {"::", ROOT, bdNamErr},
        {".", a, bdNamErr},
        {"..", a, bdNamErr},
        {":a:..:a", ROOT, bdNamErr},
        {"a\0b"s, ROOT, bdNamErr},
        {".vantor-attributes", ROOT, bdNamErr},
        {":.VANTOR-attributes.:a", ROOT, bdNamErr},
    };
    for (const auto &c : cases) {
        prepare(c.name, c.directory);
        mac_wput(pb + ioVRefNum, c.reference);
        const OSErr error = send(GetCatInfo);
        // Offset 48 holds the ID only after a successful call, so it is read only then.
        EXPECT_EQ(error ? int64_t{error} : field(48), c.id_or_error) << c.name << " in " << c.directory;
    }
    // Index -1 asks for the directory with the given ID itself, and a file's ID does not count as
    // one.
    EXPECT_EQ(get_entry(-1, file), dirNFErr);
    EXPECT_EQ(get_entry(-1, 1), fnfErr);
    EXPECT_EQ(get_entry(1, 1), dirNFErr);
}

TEST_F(Catalog, APathThatIsTooLongIsRefusedAndNotCut) {
    fs::path path = folder;
    uint32_t directory = ROOT;
    // DirCreate leaves the new folder's ID at offset 48, from where the loop step takes it as the
    // next parent. Each round adds 101 characters.
    for (; path.string().size() < 900; directory = field(48)) {
        path /= std::string(100, 'd');
        ASSERT_EQ(send(DirCreate, path.filename(), directory), noErr);
    }
    // With the slash, this name makes a path of 1023 characters, the longest accepted. One more f
    // is too long.
    const std::string longest(1022 - path.string().size(), 'f');
    write_file(path / longest, "kept");
    write_file(path / (longest + 'f'), "");
    // Cutting the name to fit would delete the file that is one character shorter, so that file
    // must still be there afterwards.
    EXPECT_EQ(send(Delete, longest + 'f', directory), bdNamErr);
    EXPECT_NE(id_of(longest, directory), 0u);
    EXPECT_EQ(list(directory).size(), 1u);
}

TEST_F(Catalog, TheRootStaysWhereItIs) {
    // Three ways to name the root: the empty name inside it, its name under its parent ID 1, and a
    // full path.
    for (const auto &[name, directory] : {std::pair{"", ROOT}, {"BeOS", 1}, {"BeOS:", 0}}) {
        EXPECT_EQ(send(Delete, name, directory), permErr);
        EXPECT_EQ(rename(name, "other", directory), permErr);
    }
    write_file(folder / "sub/file", "");
    EXPECT_EQ(move("", id_of("sub")), permErr);
    EXPECT_EQ(move("sub", 1), fnfErr);
    EXPECT_EQ(rename(":BeOS:sub", "escaped", 1), fnfErr);
    EXPECT_TRUE(exists(folder / "sub/file"));
}

TEST_F(Catalog, NothingTouchesWhatLiesOutside) {
    write_file(scratch / "outside/secret", "secret");
    write_file(scratch / "outside/shared-twin/secret", "secret");
    write_file(folder / "a/file", "");
    const auto before = surroundings();

    // ID 1 has the empty path, so a path from the host's root is a good guess there.
    std::string from_host_root = scratch / "outside";
    // Spells the host path with the Mac's separator, so that it can reach the parser as a chain of
    // components.
    std::ranges::replace(from_host_root, '/', ':');
    const std::string pieces[] = {":",   ":",      "::",   "..",        ".",      "/",     "a",    "file",
                                  "\0"s, "secret", "BeOS", "../secret", "shared", "-twin", ":..:", from_host_root};
    const FileCall file_calls[] = {Create, DirCreate, Delete, Rename, CatMove, SetCatInfo, Open, OpenRF, GetCatInfo};
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(1);
    const auto any_name = [&] {
        std::string name;
        for (int count = random() % 4; count > 0; --count) name += pieces[random() % std::size(pieces)];
        // A Mac string has a length byte, so it holds at most 255 characters.
        return name.substr(0, 255);
    };
    // Half the picks are 0, 1 or 2, which have special meanings, and the others lie from 16 to 45,
    // where the IDs handed out begin.
    const auto any_id = [&] { return random() % 2 ? random() % 3 : 16 + random() % 30; };

    for (int round = 0; round < 20000; ++round) {
        const std::string name = any_name();
        switch (const FileCall call = file_calls[random() % std::size(file_calls)]) {
        case Rename: rename(name, any_name(), any_id()); break;
        case CatMove: move(name, any_id(), any_name()); break;
        case SetCatInfo: set_finder_info(name, "APPLtest\x20\1"); break;
        case Open:
        case OpenRF:
            if (send(call, name, any_id()) != noErr) break;
            ASSERT_NE(read(word(ioRefNum)), "secret");
            // Where reading fails to reveal an escape, the scribble does: it would change the
            // surroundings compared at the end.
            write(word(ioRefNum), "scribble");
            send(Close);
            break;
        default: send(call, name, any_id());
        }
        // Keeps the record of calls from growing through 20000 rounds.
        calls.clear();
    }
    EXPECT_EQ(surroundings(), before);
}

TEST_F(Catalog, AManagerThatTalksNonsenseIsNotFollowedForEver) {
    for (const int length : {0, 1, 0xFFFF}) {
        // Takes the place of the manager's routine that splits a path. It answers in the block at
        // a0, with the component's length at 4 and at 8 whether more follow, which here is always
        // yes.
        routines[block + 644] = [&](M68kRegisters &r) {
            mac_lput(r.a[0] + 4, length);
            mac_bput(r.a[0] + 8, true);
        };
        EXPECT_EQ(send(GetCatInfo, "a"), bdNamErr);
    }

    // Down into "a" and up again with "::", over and over: only the bound on components stops that. Long after it,
    // this manager would give in and name "a" last.
    int components = 0;
    routines[block + 644] = [&](M68kRegisters &r) {
        // The lengths alternate between 0 and 1, so each single answer is plausible and only their
        // number gives the loop away.
        mac_lput(r.a[0] + 4, ++components % 2 == 0);
        mac_bput(r.a[0] + 8, components < 100000);
    };
    EXPECT_EQ(send(GetCatInfo, "a"), bdNamErr);
    // The lookup gives up at the 257th answer, long before the 100000th, where the manager itself
    // would stop.
    EXPECT_EQ(components, 257);
}

TEST_F(Catalog, DescribesFilesAndFolders) {
    const fs::path path = write_file(folder / "sub/notes.txt", std::string(0x4000, 'x'));
    write_file(folder / "sub/.hidden", "");
    const timespec times[] = {{}, {.tv_sec = 1'000'000'000}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    struct statx status;
    statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status);
    // Not each file system records a creation time; without one, the modification time is expected
    // in its place.
    const time_t created = status.stx_mask & STATX_BTIME ? status.stx_btime.tv_sec : times[1].tv_sec;
    ASSERT_EQ(set_resource_fork(":sub:notes.txt", "12345"), noErr);

    const uint32_t sub = id_of("sub");
    // id_of() leaves its answer in the parameter block, so the folder's fields are read before the
    // next call overwrites them. The hidden file is not in the count of 1.
    EXPECT_EQ(mac_bget(pb + 30), 0x10u);
    EXPECT_EQ(word(52), 1u);
    EXPECT_EQ(field(100), ROOT);
    EXPECT_EQ(send(GetFileInfo, "sub"), fnfErr);

    for (const uint16_t call : {0x0009, 0xA20C, 0xA00C}) {
        prepare(":sub:notes.txt");
        // The pattern shows which of the 56 bytes a call leaves unwritten.
        mac_blkfill(pb + 52, 0xAA, 56);
        ASSERT_EQ(send(call), noErr);
        EXPECT_EQ(name(), "notes.txt");
        EXPECT_EQ(bytes(pb + 30, 18), "\0\0TEXTttxt\1\0\xFF\xFF\xFF\xFF\0\0"s);
        // Space is shown in steps of 0x4000, and an exact multiple still gets one step more:
        // 0x4000 bytes take 0x8000, and 5 bytes take 0x4000.
        EXPECT_THAT((std::vector{word(52), field(54), field(58), word(62), field(64), field(68)}),
                    ElementsAre(0, 0x4000, 0x8000, 0, 5, 0x4000));
        EXPECT_EQ(field(72), TimeToMacTime(created));
        EXPECT_EQ(field(76), TimeToMacTime(times[1].tv_sec));
        // The short form's block ends here.
        const std::string tail = std::string(23, '\0') + char(sub) + std::string(4, '\0');
        // The tail runs from 80 to 107. Its one byte that is not zero is at 103, the low byte of
        // the parent's ID at 100.
        EXPECT_EQ(bytes(pb + 80, 28), call == 0xA00C ? std::string(28, '\xAA') : tail);
    }
}

TEST_F(Catalog, ListingsGoOnPastAwkwardEntries) {
    for (const char *name : {"one", "two", ".hidden", "folder/file", "other folder/file"})
        write_file(folder / name, "");
    write_file(folder / std::string(40, 'x'), "");
    fs::create_symlink("nowhere", folder / "dangling");
    fs::create_symlink("loop", folder / "loop");
    fs::create_symlink("folder", folder / "folder link");
    fs::create_symlink("/dev/zero", folder / "device");
    mkfifo((folder / "pipe").c_str(), 0666);
    ASSERT_EQ(set_finder_info("one", "APPLtest"), noErr);

    // A device lies outside, so its link is as good as a dangling one.
    const auto cut = testing::AllOf(testing::StartsWith("xxxx"), testing::SizeIs(31));
    EXPECT_THAT(list(), ElementsAre("folder", "folder link", "one", "other folder", "pipe", "two", cut));
    EXPECT_EQ(get_entry(8), fnfErr);
    // Asked for files only, the same listing passes over the folders and the link to one without
    // ending there.
    EXPECT_THAT(list(ROOT, GetFileInfo), ElementsAre("one", "pipe", "two", cut));
    // Called for its effect alone: it puts the root's description, with its count of entries, into
    // the parameter block.
    id_of("");
    EXPECT_EQ(word(52), 7u);

    for (const FileCall call : {Open, OpenRF}) {
        // Opening a pipe on the host can wait for a writer for ever, so it has to be refused at
        // once, though it is listed.
        EXPECT_EQ(open(call, "pipe", read_only), permErr);
        for (const char *name : {"device", "loop", "folder"}) EXPECT_EQ(open(call, name, read_only), fnfErr) << name;
    }
}

TEST_F(Catalog, ACutNameReachesItsOwnFile) {
    const std::string stem(31, 'n');
    // The three names agree in their first 31 characters, all that the Mac can be shown, so two of
    // them need distinct replacements.
    for (const char *ending : {"", " one", " two"}) write_file(folder / (stem + ending), "file"s + ending);
    const auto names = list();
    // The names listed before the restart must still lead to the same files after it.
    restart_vantor();

    std::map<std::string, std::string> name_of;
    // The contents tell which file a name really opened. The first file fits without a cut and
    // keeps its own name.
    for (const std::string &name : names) name_of[read(open(Open, name))] = name;
    ASSERT_THAT(name_of, ElementsAre(testing::Pair("file", stem), testing::Key("file one"), testing::Key("file two")));
    EXPECT_EQ(send(Delete, stem + " three"), fnfErr);

    // A copy made by the Mac has the cut name as its real one.
    const std::string cut = name_of["file one"];
    write_file(folder / "sub" / cut, "copy");
    // On the host the names differ, one long and one cut, but the Mac would see the same name
    // twice in one folder.
    EXPECT_EQ(move(cut, id_of("sub")), dupFNErr);
    EXPECT_EQ(move(":sub:" + cut, ROOT), dupFNErr);
    EXPECT_EQ(move(name_of["file two"], id_of("sub")), noErr);
    // The move keeps the file's full name on the host and not the cut one the Mac used.
    EXPECT_EQ(read_file(folder / "sub" / (stem + " two")), "file two");

    write_file(folder / cut, "intruder");
    EXPECT_EQ(list().count(cut), 1u);
}

TEST_F(Catalog, ListingsAndCountsFollowChanges) {
    // The lookup has to come first, as it fills the field that is then read.
    const auto valence = [&] { return id_of(""), word(52); };
    write_file(folder / "a", "");
    fs::create_symlink(".targets/target", folder / "link");
    write_file(folder / ".targets/target", "");
    let_settle(folder);
    EXPECT_EQ(list().size(), 2u);
    EXPECT_EQ(valence(), 2u);

    write_file(folder / "b", "");
    // The host added the file just now, so a listing kept from before would have only two entries.
    EXPECT_EQ(get_entry(3), noErr);
    EXPECT_EQ(valence(), 3u);
    send(Create, "c");
    EXPECT_EQ(get_entry(4), noErr);
    EXPECT_EQ(valence(), 4u);

    let_settle(folder);
    list();
    // The target lies in another folder, so its removal leaves the shared folder's own
    // modification time unchanged. The kept listing must still notice that the link now dangles.
    fs::remove(folder / ".targets/target");
    EXPECT_THAT((std::vector{get_entry(2), get_entry(3)}), ElementsAre(noErr, noErr));
    EXPECT_THAT(list(), ElementsAre("a", "b", "c"));
}

TEST_F(Catalog, AFolderWithMoreEntriesThanACountHoldsShowsTheLargestCount) {
    fs::create_directory(folder / "full");
    const Descriptor full(::open((folder / "full").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Counts up to and including 0xFFFF, which makes 65536 entries, one more than 16 bits can
    // hold. A plain cut would show 0.
    for (int name = 0; name <= 0xFFFF; ++name) {
        ASSERT_EQ(mknodat(full.get(), std::to_string(name).c_str(), S_IFREG | 0644, 0), 0);
    }
    let_settle(folder / "full");
    const uint32_t id = id_of("full");
    EXPECT_EQ(word(52), 0xFFFFu);
    // The Mac's last index still finds an entry.
    EXPECT_EQ(get_entry(0x7FFF, id), noErr);
    fs::remove_all(folder / "full");
}

TEST_F(Catalog, NothingIsCreatedOrMovedOverAnotherEntry) {
    write_file(folder / "taken", "kept");
    write_file(folder / "file", "");
    write_file(folder / "sub/taken", "");
    // A check that followed the link would find nothing there, and creating through it would make
    // a file outside the shared folder.
    fs::create_symlink(scratch / "not yet", folder / "dangling");
    for (const char *name : {"taken", "dangling"}) {
        EXPECT_EQ(send(Create, name), dupFNErr);
        EXPECT_EQ(send(DirCreate, name), dupFNErr);
        EXPECT_EQ(rename("file", name), dupFNErr);
    }
    EXPECT_EQ(move(":sub:taken", ROOT), dupFNErr);
    EXPECT_EQ(send(Delete, "sub"), fBsyErr);
    EXPECT_EQ(rename("missing", "new"), fnfErr);
    EXPECT_EQ(read_file(folder / "taken"), "kept");

    fs::create_symlink("sub", folder / "link");
    // A folder cannot go into itself, neither by its own name nor through a link to it.
    for (const char *name : {"sub", "link"}) EXPECT_EQ(move(name, id_of(name)), ioErr);
}

TEST_F(Catalog, ItemsFollowTheirFolder) {
    write_file(folder / "old/inner/file", "");
    ASSERT_EQ(send(DirCreate, "home"), noErr);
    // The ID at offset 48 comes from DirCreate and must be read before the lookups that follow
    // overwrite it.
    const uint32_t home = field(48), old = id_of("old"), inner = id_of(":old:inner"), file = id_of("file", inner);
    // The fork stays open through the rename and the move, so its data must be saved with the file
    // where it then lies.
    const int16_t fork = open(OpenRF, ":old:inner:file");
    write(fork, "resources");

    EXPECT_EQ(rename("old", "new"), noErr);
    EXPECT_EQ(move("new", ROOT, "home"), noErr);
    // Puts a new file at the old path. An ID or open fork that was tied to the path would now lead
    // to the wrong file.
    write_file(folder / "old/inner/file", "");

    EXPECT_EQ(id_of("new", home), old);
    EXPECT_EQ(field(100), home);
    EXPECT_EQ(id_of("file", inner), file);
    EXPECT_EQ(id_of("BeOS:home:new:inner:file"), file);
    // The newcomer gets a fresh, higher ID, as the old one still belongs to the file that moved
    // away.
    EXPECT_THAT(id_of(":old:inner:file"), testing::Gt(file));
    EXPECT_EQ(send_to_fork(Close, fork), noErr);
    EXPECT_EQ(resource_fork(":home:new:inner:file"), "resources");
    EXPECT_EQ(resource_fork(":old:inner:file"), "");
}

}  // namespace
