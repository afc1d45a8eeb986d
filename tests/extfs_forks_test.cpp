// Open forks of the shared folder.

#include <fcntl.h>
#include <gmock/gmock.h>

#include "support/host_limits.h"
#include "support/shared_folder_mac.h"

using namespace std::string_literals;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// Runs the Mac's file calls on the data and resource forks of one file and compares the answers
// with what the host's folder then holds. Both forks start with the same ten digits, so one loop
// can serve Open and OpenRF. Answers come back through the parameter block in Mac memory, whose
// fields have to be read before the next call reuses them.
struct Forks : testing::Test, SharedFolderMac {
    Forks() {
        write_file(folder / "file.txt", "0123456789");
        set_resource_fork("file.txt", "0123456789");
    }
    // The iterator's own descriptor is counted too, so a single count means little; compare two of
    // them.
    static ptrdiff_t open_descriptors() { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); }
};

TEST_F(Forks, ReadsAndPositions) {
    // The steps run in order on one open fork, each from the mark that the one before left. Mode 0
    // ignores the offset 7; mode 3 goes from mark 6 by -3 and reads the "3"; mode 2 with -2 starts
    // at 8 and gets two of five bytes, so eofErr. From mark 10, -11 would reach -1: posErr, and
    // the mark stays. Mode 0x81 works as 1, while 5 leaves the mark at 3.
    const struct {
        FileCall call;
        uint16_t mode;
        int32_t offset;
        uint32_t count;
        OSErr result;
        std::string data;
        uint32_t mark;
    } steps[] = {
        {Read, 0, 7, 2, noErr, "01", 2},     {Read, 0x81, 4, 2, noErr, "45", 6},  {Read, 3, -3, 1, noErr, "3", 4},
        {Read, 2, -2, 5, eofErr, "89", 10},  {Read, 0, 0, 1, eofErr, "", 10},     {Read, 3, -11, 1, posErr, "", 10},
        {Read, 1, 0, ~0u, paramErr, "", 10}, {SetFPos, 1, 3, 0, noErr, "", 3},    {SetFPos, 5, 8, 0, noErr, "", 3},
        {GetFPos, 1, 8, 0, noErr, "", 3},    {SetFPos, 2, -11, 0, posErr, "", 3},
    };
    for (const FileCall call : {Open, OpenRF}) {
        const int16_t fork = open(call, "file.txt");
        for (const auto &step : steps) {
            SCOPED_TRACE(&step - steps);
            EXPECT_EQ(transfer(step.call, fork, BUFFER, step.count, step.mode, step.offset), step.result);
            EXPECT_EQ(bytes(BUFFER, field(ioActCount)), step.data);
            EXPECT_EQ(mac_lget(fcb(fork) + 16), step.mark);
            // noErr and eofErr report the new mark here; posErr and paramErr, which are lower,
            // leave the offset as passed in.
            EXPECT_EQ(field(ioPosOffset), step.result < eofErr ? step.offset : step.mark);
        }
    }
}

TEST_F(Forks, WritesAndSetsTheLength) {
    for (const FileCall call : {Open, OpenRF}) {
        const int16_t fork = open(call, "file.txt");
        // The digits become 012ab56789, then "c" lands at mark 5 for 012abc6789; a length of 7
        // cuts that to 012abc6, and 9 adds two zero bytes.
        EXPECT_EQ(transfer(Write, fork, place("ab"), 2, 1, 3), noErr);
        EXPECT_EQ(send_to_fork(FlushFile, fork), noErr);
        EXPECT_EQ(write(fork, "c"), noErr);
        EXPECT_EQ(send_to_fork(SetEOF, fork, 7), noErr);
        EXPECT_EQ(send_to_fork(SetEOF, fork, 9), noErr);
        EXPECT_EQ(calls.back().target, block + 766);
        EXPECT_EQ(send_to_fork(GetEOF, fork), noErr);
        EXPECT_EQ(field(28), 9u);
        EXPECT_EQ(send_to_fork(Close, fork), noErr);
        EXPECT_EQ(send_to_fork(Close, fork), fnOpnErr);
    }
    EXPECT_EQ(read_file(folder / "file.txt"), "012abc6\0\0"s);
    EXPECT_EQ(resource_fork("file.txt"), "012abc6\0\0"s);

    EXPECT_EQ(set_resource_fork("file.txt", ""), noErr);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "an empty fork needs no side file";
}

TEST_F(Forks, DescribesOpenForks) {
    const uint32_t id = id_of("file.txt");
    open(Open, "file.txt", read_only);
    const int16_t fork = open(OpenRF, "file.txt", whatever_is_allowed);
    EXPECT_EQ(bytes(fcb(fork) + 50, 4), "TEXT");
    read(fork, 3);
    // Index 0 finds the fork by its reference number, and 2 takes the second open fork, which is
    // the same one. Two are open, so 3 finds nothing.
    for (const uint32_t index : {0, 2}) {
        prepare("");
        EXPECT_EQ(send_to_fork(GetFCBInfo, fork, index << 16), noErr);
        EXPECT_EQ(name(), "file.txt");
        EXPECT_THAT((std::vector{word(24), field(32), word(36), field(40), field(44), field(48), word(52), field(58)}),
                    ElementsAre(fork, id, 0x0300, 10, 0x4000, 3, VOLUME, ROOT));
    }
    EXPECT_EQ(send_to_fork(GetFCBInfo, fork, 3 << 16), fnOpnErr);
    EXPECT_EQ(send_to_fork(GetFCBInfo, 1), rfNumErr);
}

TEST_F(Forks, TheFCBCannotNameAnotherDescriptor) {
    const int victim = ::open(write_file(scratch / "disk image", "precious").c_str(), O_RDWR);
    const int16_t other = open(OpenRF, "file.txt"), fork = open(Open, "file.txt"), forged = fork + FCB_SIZE;
    mac_blkcopy(fcb(forged), fcb(fork), FCB_SIZE);
    // The FCB keeps the host's descriptor at 54, where a Mac program can write. Tried here are a
    // foreign file, another open fork, standard output and a number that cannot be open.
    for (const uint32_t fd : {uint32_t(victim), mac_lget(fcb(other) + 54), 1u, ~0u}) {
        mac_lput(fcb(fork) + 54, fd);
        for (const FileCall call : {Read, Write, GetEOF, SetEOF, GetFPos, SetFPos, FlushFile, Close}) {
            EXPECT_EQ(transfer(call, fork, BUFFER, 4), rfNumErr) << fd << ' ' << call;
            EXPECT_EQ(transfer(call, forged, BUFFER, 4), rfNumErr) << call;
        }
    }
    EXPECT_EQ(read_file(scratch / "disk image"), "precious");
    EXPECT_EQ(close(victim), 0);
}

TEST_F(Forks, TheFCBCannotRedirectAForkOrGrantWriting) {
    write_file(folder / "other", "");
    const int16_t fork = open(OpenRF, "file.txt");
    write(fork, "new");
    // The file's ID stands first in the FCB. Close still stores the fork with the file it was
    // opened from, as "new3456789" shows below.
    mac_lput(fcb(fork), id_of("other"));
    EXPECT_EQ(send_to_fork(Close, fork), noErr);
    EXPECT_EQ(resource_fork("other"), "");

    for (const FileCall call : {Open, OpenRF}) {
        const int16_t reader = open(call, "file.txt", read_only);
        mac_bput(fcb(reader) + 4, 0x03);
        EXPECT_EQ(write(reader, "x"), wrPermErr);
        EXPECT_EQ(send_to_fork(SetEOF, reader, 0), wrPermErr);
        EXPECT_EQ(read(reader), call == Open ? "0123456789" : "new3456789");
    }
}

TEST_F(Forks, BuffersAreCheckedRanges) {
    const int16_t fork = open(Open, "file.txt");
    // RAMSize - 4 has room for four of the eight bytes, and 0xFFFFFFFE + 8 wraps round to 6, so
    // comparing the end address alone would not do.
    for (const uint32_t address : {RAMSize - 4, UNMAPPED, 0xFFFFFFFE}) {
        EXPECT_EQ(transfer(Read, fork, address, 8), paramErr);
        EXPECT_EQ(transfer(Write, fork, address, 8), paramErr);
    }
    EXPECT_EQ(transfer(Read, fork, ROMBaseMac, 2), paramErr);
    EXPECT_EQ(transfer(Write, fork, ROMBaseMac, 2), noErr);
    EXPECT_EQ(read_file(folder / "file.txt"), "\0\0"s + "23456789");
}

TEST_F(Forks, AFullDiskIsReportedAndTheStoredForkStaysWhole) {
    const int16_t data = open(Open, "file.txt"), resources = open(OpenRF, "file.txt");
    ASSERT_EQ(write(resources, std::string(200000, 'x')), noErr);
    std::vector<int> results;
    {
        const Limit full(RLIMIT_FSIZE, 100000);
        // The list is evaluated from left to right, so ioActCount belongs to the data write before
        // it: 100000 of 200000 bytes fitted. The comparison waits until the limit is lifted.
        results = {write(data, std::string(200000, 'x')), int(field(ioActCount)), write(resources, "more"),
                   send_to_fork(FlushFile, resources),    send(FlushVol),         send(UnmountVol),
                   send_to_fork(Close, resources)};
    }
    EXPECT_THAT(results, ElementsAre(dskFulErr, 100000, dskFulErr, dskFulErr, dskFulErr, dskFulErr, dskFulErr));
    EXPECT_EQ(mac_lget(fcb(resources)), 0u);
    EXPECT_EQ(resource_fork("file.txt"), "0123456789");
}

TEST_F(Forks, NothingIsLostOnADiskWithoutBlocksOrEntries) {
    const auto failed = on_small_disk(folder, [&] {
        restart_vantor();  // the folder that the small disk now covers was opened at the start
        const std::string info = "APPLtest\x20\1", plenty(100000, 'x');
        send(DirCreate, "sub");
        send(Create, "program");
        set_finder_info("program", info);
        set_resource_fork("program", "resources");

        send(Create, "filler");
        EXPECT_EQ(write(open(Open, "filler"), plenty), dskFulErr);
        const uint32_t written = field(ioActCount);
        EXPECT_EQ(written, fs::file_size(folder / "filler"));
        // Without room, a new fork or new Finder info is refused and the old one stays, while
        // setting the info it already has succeeds.
        EXPECT_EQ(set_resource_fork("program", "other resources"), dskFulErr);
        EXPECT_EQ(set_finder_info("program", "TEXTttxt"), dskFulErr);
        EXPECT_EQ(set_finder_info("program", info), noErr);

        OSErr created = noErr;
        for (int i = 0; created == noErr; ++i) created = send(Create, std::to_string(i));
        EXPECT_EQ(created, dskFulErr);
        EXPECT_EQ(move("program", id_of("sub")), dskFulErr) << "its side files have no room there";
        EXPECT_EQ(rename("program", "kept"), noErr);
        EXPECT_EQ(finder_info("kept"), info);
        EXPECT_EQ(resource_fork("kept"), "resources");
        EXPECT_EQ(send(Delete, "kept"), noErr);
        return HasFailure();
    });
    if (!failed) GTEST_SKIP() << "this user may not make a mount namespace";
    EXPECT_EQ(*failed, 0);
}

TEST_F(Forks, AResourceForkThatCannotBeOpenedSaysSo) {
    // The comma keeps the temporary Limit alive to the end of the expression, so it covers the
    // open. Five bytes are too few for a fork of ten.
    const int16_t result = (Limit(RLIMIT_FSIZE, 5), open(OpenRF, "file.txt"));
    EXPECT_EQ(result, dskFulErr);
    EXPECT_EQ(open(OpenRF, "missing"), fnfErr);
}

TEST_F(Forks, AFileThatTheUserCannotWriteIsLocked) {
    const OrdinaryUser user(scratch.root);
    if (!user) GTEST_SKIP() << "no user but root";
    fs::permissions(folder / "file.txt", fs::perms::owner_read);
    const std::string info = finder_info("file.txt");
    EXPECT_EQ(mac_bget(pb + 30), 0x01u);
    for (const FileCall call : {Open, OpenRF}) {
        EXPECT_EQ(open(call, "file.txt"), permErr);
        // 0x20 marks a locked file and 0x02 a resource fork; 0x01, the permission to write, is
        // missing.
        EXPECT_EQ(mac_bget(fcb(open(call, "file.txt", whatever_is_allowed)) + 4), call == Open ? 0x20u : 0x22u);
    }
    EXPECT_EQ(set_finder_info("file.txt", info), noErr);
    EXPECT_EQ(set_finder_info("file.txt", "APPLtest"), permErr);
    EXPECT_EQ(finder_info("file.txt"), info);
}

TEST_F(Forks, AnUntouchedForkIsNotStored) {
    const int16_t idle = open(OpenRF, "file.txt");
    write(idle, "flushed");
    send_to_fork(FlushFile, idle);
    set_resource_fork("file.txt", "newer");
    // "flushed" replaced seven of ten bytes, so the length is 10 already and this changes nothing.
    // If it marked the fork as changed, Close would store the old text over "newer".
    EXPECT_EQ(send_to_fork(SetEOF, idle, 10), noErr);
    EXPECT_EQ(send_to_fork(Close, idle), noErr);
    EXPECT_EQ(resource_fork("file.txt"), "newer");
}

TEST_F(Forks, AChangedForkIsStoredWithoutAClose) {
    const ptrdiff_t descriptors = open_descriptors();
    // A map runs these in the order of their keys, not as written, and on one fixture, so an
    // action that unmounts or restarts has to leave the volume usable for the next. Writing 0 to
    // the start of the FCB frees it for the open that follows.
    const std::map<std::string, std::function<void(int16_t)>> occasions = {
        {"FlushFile", [&](int16_t fork) { send_to_fork(FlushFile, fork); }},
        {"FlushVol", [&](int16_t) { send(FlushVol); }},
        {"UnmountVol", [&](int16_t) { send(UnmountVol); }},
        {"an FCB used again", [&](int16_t fork) { mac_lput(fcb(fork), 0), open(Open, "file.txt"); }},
        {"a new boot", [&](int16_t) { InstallExtFS(); }},
        {"the exit", [&](int16_t) { restart_vantor(); }},
    };
    for (const auto &[occasion, action] : occasions) {
        send(Create, occasion);
        const int16_t fork = open(OpenRF, occasion);
        write(fork, occasion);
        action(fork);
        EXPECT_EQ(resource_fork(occasion), occasion);
    }
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(Forks, ADeletedFilesForkDoesNotReachItsSuccessor) {
    const int16_t fork = open(OpenRF, "file.txt");
    write(fork, "ghost");
    EXPECT_EQ(send(Delete, "file.txt"), noErr);
    EXPECT_EQ(send(Create, "file.txt"), noErr);
    // The fork's own file is gone, so Close succeeds without storing; going by the name would put
    // "ghost" into the new file.
    EXPECT_EQ(send_to_fork(Close, fork), noErr);
    EXPECT_EQ(resource_fork("file.txt"), "");
}

TEST_F(Forks, AnOpenWithoutAFreeFCBKeepsNoDescriptor) {
    while (open(Open, "file.txt") > 0) continue;
    // The loop above ends at the first error, with the FCBs used up. The open below has to close
    // whatever it opened on the host.
    const ptrdiff_t descriptors = open_descriptors();
    EXPECT_EQ(open(OpenRF, "file.txt"), tmfoErr);
    EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
