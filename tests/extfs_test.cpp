// Installing the shared folder, and the calls that concern the whole volume.

#include <gmock/gmock.h>

#include <utility>

#include "support/shared_folder_mac.h"

using namespace std::string_literals;
using testing::ElementsAre;

namespace {

// Installs the shared folder and compares what that leaves in Mac memory, then sends the calls
// about the volume as a whole. The fixture has the volume mounted before a test begins. Requests
// go through the parameter block, while `calls` records what the host called in the Mac, with
// registers and targets. Tests that change a setting restart the emulator, since the folder is
// chosen at the start.
constexpr uint16_t Gestalt = 0xA1AD, FSMDispatch = 0xA0AC;

struct ExtFS : testing::Test, SharedFolderMac {
    std::vector<uint32_t> words_at(uint32_t address, int count) {
        std::vector<uint32_t> words;
        for (int i = 0; i < count; ++i) words.push_back(mac_wget(address + 2 * i));
        return words;
    }
};

TEST_F(ExtFS, RegistersAndMounts) {
    // 0x4E74 is the 68k's RTD, which returns and drops the arguments: 10 bytes for the first
    // routine, as for a word and two longs, and 16 for the second.
    EXPECT_THAT(words_at(block, 6), ElementsAre(0x712D, 0x4E74, 10, 0x712E, 0x4E74, 16));
    EXPECT_THAT(words_at(block + 14, 10), ElementsAre(0x0008, 0x0100, 0, 0, 1, 0, 0, 0x7674, 0xFFFF, 0));
    EXPECT_THAT(words_at(block + 562, 8), ElementsAre(0x4267, 0x2F08, 0x2F09, 0x4267, 0x7006, 0xA824, 0x301F, 0x4E75));
    EXPECT_THAT(words_at(block + 790, 6), ElementsAre(0x4267, 0x3F00, 0x700D, 0xA824, 0x301F, 0x4E75));
    EXPECT_THAT(words_at(block + 46, 3), ElementsAre(196, 1, 0x7674));
    EXPECT_EQ(name_at(block + 52), "BeOS Directory Tree");
    EXPECT_EQ(mac_lget(block + 174), 0x80880000);
    // The high word is the drive number, 1, and the low word the driver's reference number.
    EXPECT_EQ(calls_of(trap::AddDrive).at(0).d[0], 0x0001FFC1u);
    EXPECT_EQ(calls_of(trap::AddDrive).at(0).a[0], block + 18);
    EXPECT_THAT(calls_of(FSMDispatch).at(1).d, ElementsAre(5, 0, 0, 196, 0x7674, 0, 0, 0));

    EXPECT_EQ(mac_wget(block + 238 + ioVRefNum), VOLUME);
    EXPECT_EQ(mac_wget(vcb + 8), 0x4244u);
    EXPECT_EQ(name_at(vcb + 44), "BeOS");
    EXPECT_EQ(calls_of(trap::PostEvent).at(0).a[0], 7u);
    EXPECT_EQ(calls_of(trap::PostEvent).at(0).d[0], 1u);
}

TEST_F(ExtFS, StaysAwayWithoutAFolderOrAManager) {
    const struct {
        std::string root;
        uint32_t attributes, version;
        const char *output;
    } cases[] = {
        {write_file(scratch / "plain file", ""), 4, 0x120, ""},
        {"", 4, 0x120, ""},
        {folder, 3, 0x120, "WARNING: No FSM present, disabling ExtFS\n"},
        {folder, 4, 0x11F, "WARNING: FSM <1.2 found, disabling ExtFS\n"},
    };
    for (const auto &c : cases) {
        PrefsReplaceString("extfs", c.root);
        routines[Gestalt] = [&](M68kRegisters &r) {
            // The selector comes in D0 and the answer leaves in A0; the exchange reads D0 and sets
            // it to 0, for no error, in one step.
            r.a[0] = std::exchange(r.d[0], 0) == fourcc("fs  ") ? c.attributes : c.version;
        };
        // The fixture's own start has recorded calls, which would spoil the count below: nothing
        // without a folder, and just Gestalt's where a warning is printed.
        calls.clear();
        EXPECT_EQ(output_of([&] { restart_vantor(); }), c.output);
        EXPECT_EQ(send(Create, "file"), nsvErr);
        EXPECT_EQ(calls.size(), *c.output ? calls_of(Gestalt).size() : 0) << c.root;
    }
}

TEST_F(ExtFS, TheDefaultFolderIsOurOwnAndNotLinuxs) {
    // As a setting, "/boot" stands for a folder of our own under XDG_DATA_HOME, so the listing
    // must not show the host's.
    PrefsReplaceString("extfs", "/boot");
    restart_vantor();
    write_file(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "vantor/boot/ours", "");
    EXPECT_THAT(list(), ElementsAre("ours"));
}

TEST_F(ExtFS, AnswersTheManagersMessages) {
    EXPECT_EQ(ExtFSComm(3, 0, 0), noErr);
    EXPECT_EQ(ExtFSComm(6, 0, 0), -438);
    EXPECT_EQ(ExtFSComm(5, block + 238, 0), noErr);
    EXPECT_EQ(ExtFSComm(5, pb, 0), extFSErr);
    for (const int drive : {1, 2}) {
        mac_wput(pb + ioVRefNum, drive);
        EXPECT_EQ(ExtFSComm(2, pb, 0), drive == 1 ? noErr : extFSErr);
        EXPECT_EQ(send(MountVol), drive == 1 ? noErr : extFSErr);
    }

    // The icon and its mask take 128 bytes each, and the 257th byte shows a write past them. A
    // buffer of 255 is refused and left as it was; 256 is just enough.
    const uint32_t icon = place(std::string(257, '*'));
    mac_lput(pb + 2, icon);
    mac_lput(pb + 6, 255);
    mac_bput(pb + 14, 1);
    EXPECT_EQ(ExtFSComm(1, pb, 0), -5012);
    EXPECT_EQ(bytes(icon, 256), std::string(256, '*'));
    mac_lput(pb + 6, 256);
    EXPECT_EQ(ExtFSComm(1, pb, 0), noErr);
    EXPECT_EQ(field(10), 256u);
    EXPECT_EQ(mac_lget(icon + 4 * 25), 0x8C000241);
    EXPECT_THAT(words_at(icon + 128 + 4 * 27, 6), ElementsAre(0xFFFF, 0xFFFF, 0x7FFF, 0xFFFE, 0, 0));
    EXPECT_EQ(mac_bget(icon + 256), uint32_t{'*'});
}

TEST_F(ExtFS, OnlyTheHFSFlagOfASelectCodeMatters) {
    write_file(folder / "sub/inner", "");
    const uint32_t sub = id_of("sub");
    // 0x0200 is the flag that makes the directory ID count. Without it, "inner" is not looked for
    // in sub.
    EXPECT_EQ(send(0xA200, "inner", sub), noErr);
    EXPECT_EQ(send(0xA600, "inner", sub), noErr);
    EXPECT_EQ(send(0xA000, "inner", sub), fnfErr);
    EXPECT_EQ(send(0x0031), paramErr);
}

TEST_F(ExtFS, DescribesTheVolume) {
    mac_wput(block + 26, 0xFFC1);
    for (const bool hfs : {false, true}) {
        prepare("");
        // The filling shows which fields a call leaves alone: the word at 64 in both rounds, and
        // those from 66 on without the HFS flag.
        mac_blkfill(pb + 30, 0xAA, 98);
        EXPECT_EQ(send(hfs ? GetVolInfo : 0xA007), noErr);
        EXPECT_EQ(name(), "BeOS");
        EXPECT_EQ(field(34), mac_lget(vcb + 14));
        EXPECT_THAT(words_at(pb + 38, 14),
                    ElementsAre(0, 1, 0, 0, 0xFFFF, 0, 0x4000, 0, 0x4000, 0, 0, 16, 0xFFFF, 0xAAAA));
        EXPECT_EQ(field(66), hfs ? 0x0001FFC1 : 0xAAAAAAAA);
        EXPECT_EQ(field(120), hfs ? 0x0000AAAA : 0xAAAAAAAA);
    }
    for (const uint32_t count : {6u, 100u, 0xFFFFFFFFu}) {
        const uint32_t reply = place(std::string(21, '*'));
        EXPECT_EQ(transfer(GetVolParms, 0, reply, count), noErr);
        EXPECT_EQ(field(ioActCount), std::min(count, 20u));
        // The reply has 20 bytes, so a count of 6 leaves 14 stars, and the 21st byte stays a star
        // whatever the count.
        EXPECT_EQ(bytes(reply, 21), "\0\2\x3E\x0B\0\0"s + std::string(14, count == 6 ? '*' : '\0') + '*');
    }
}

TEST_F(ExtFS, SetsTheDefaultDirectory) {
    write_file(folder / "sub/file", "");
    // A named folder gives its ID with the volume, the drive number 1 gives the root, and a
    // working directory stands for itself with 0 as the ID.
    const struct {
        uint16_t call, reference;
        const char *name;
        uint32_t new_directory, new_reference;
    } cases[] = {
        {SetVol, VOLUME, "sub", id_of("sub"), VOLUME},
        {0xA015, 1, "", ROOT, VOLUME},
        {0xA015, WORKING_DIRECTORY, "", 0, WORKING_DIRECTORY},
    };
    for (const auto &c : cases) {
        prepare(c.name);
        mac_wput(pb + ioVRefNum, c.reference);
        EXPECT_EQ(send(c.call), noErr);
        EXPECT_EQ(calls.back().target, block + 694);
        EXPECT_THAT(std::span(calls.back().registers.d, 3), ElementsAre(0, c.new_directory, c.new_reference));
    }
    EXPECT_EQ(send(SetVol, ":sub:file"), dirNFErr);
}

TEST_F(ExtFS, DescribesWorkingDirectories) {
    mac_lput(wdcb, vcb);
    mac_lput(wdcb + 4, 77);
    mac_lput(wdcb + 12, fourcc("ERIK"));
    for (const uint16_t reference : {VOLUME, WORKING_DIRECTORY}) {
        prepare("", 0);
        mac_wput(pb + ioVRefNum, reference);
        EXPECT_EQ(send(GetWDInfo), noErr);
        EXPECT_EQ(name(), "BeOS");
        EXPECT_EQ(field(28), reference == VOLUME ? 0 : fourcc("ERIK"));
        EXPECT_EQ(word(32), VOLUME);
        EXPECT_EQ(field(48), reference == VOLUME ? ROOT : 77);
    }
}

}  // namespace
