/*
 * Starts the emulator as a program of its own on a test ROM and judges it by what it leaves:
 * reported numbers, exit status, output text and files. Several tests pick the checks that the ROM
 * is to run, change settings, then ask whether the run passed. Others damage the ROM image and
 * expect an orderly error, or withhold the mark and expect that media and network stay untouched.
 */
#include <gmock/gmock.h>

#include <ctime>
#include <map>
#include <random>

#include "emul_op.h"
#include "rom/ethernet_roles.h"
#include "support/noise.h"
#include "support/private_network.h"
#include "support/virtual_display.h"
#include "system/test_rom.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct Machine {
    const char *name;
    int cpu;
    bool fpu;
    int model;
    uint32_t ram;
};

class Boot : public testing::TestWithParam<Machine> {};

TEST_P(Boot, RunsTheTestRomToItsShutDown) {
    const Machine &machine = GetParam();
    TestRom mac({"machine", "driver_stubs", "resources", "slot_rom", "time_manager"});
    mac.set("cpu", std::to_string(machine.cpu));
    mac.set("fpu", machine.fpu ? "true" : "false");
    mac.set("modelid", std::to_string(machine.model));
    mac.set("ramsize", std::to_string(machine.ram));
    ASSERT_TRUE(mac.passes());

    EXPECT_EQ(mac.report(0), machine.cpu);
    // A 68040 has its floating-point unit built in, so it reports one even with the setting off.
    EXPECT_EQ(mac.report(1), machine.fpu || machine.cpu == 4);
    EXPECT_EQ(mac.report(2), machine.model);
    // Memory is cut to whole megabytes and to 1 GB at most: 3 << 19 bytes, or 1.5 MB, come out as
    // 0x100000, and 2000 MB as 0x40000000.
    EXPECT_EQ(mac.report(3), std::min(machine.ram, 1024u << 20) & ~0xFFFFF);
}

INSTANTIATE_TEST_SUITE_P(EachProcessor, Boot,
                         testing::Values(Machine{"68020", 2, false, 5, 3 << 19},
                                         Machine{"68020_FPU", 2, true, 5, 8 << 20},
                                         Machine{"68030", 3, false, 5, 8 << 20},
                                         Machine{"68030_FPU", 3, true, 14, 64 << 20},
                                         Machine{"68040", 4, false, 14, 2000 << 20}),
                         [](const auto &info) { return info.param.name; });

TEST(TestRom, TakesTicksAndIsToldTheLocalTime) {
    constexpr uint32_t FROM_1904_TO_1970 = 2082844800, THREE_HOURS = 3 * 3600;
    TestRom mac({"clock"});
    // In POSIX notation the sign counts westward, so this zone is three hours ahead of UTC, and
    // the Mac's clock must be too.
    mac.environment.push_back("TZ=EAST-3");
    const time_t before = time(nullptr);
    ASSERT_TRUE(mac.passes());

    // Mac time counts seconds from 1904 in local time. Taking off both differences gives a Unix
    // time, which must lie between the start and the end of the run.
    const time_t seen = mac.report(0) - FROM_1904_TO_1970 - THREE_HOURS;
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, time(nullptr));
}

TEST(TestRom, KeepsParameterRamFromRunToRunWithoutWaitingForTheWatchdog) {
    const auto start = std::chrono::steady_clock::now();
    TestRom mac({"parameter_ram"});
    for (uint32_t run : {1, 2}) {
        ASSERT_TRUE(mac.passes());
        EXPECT_EQ(mac.report(0), run);
    }
    // Each run would take a whole minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(2));
}

TEST(TestRom, FindsTheMainDisplayAndTheBootDeviceInParameterRam) {
    TestRom mac({"parameter_ram"});
    // Each goes in as its low 16 bits.
    mac.set("bootdrive", std::to_string(0x12345));
    mac.set("bootdriver", "-62");
    ASSERT_TRUE(mac.passes());
    EXPECT_EQ(mac.report(1), 0x515A8000) << "the board, and the mode of the window's one depth";
    // 0x12345 loses its top digit and becomes 0x2345; -62 is 0xFFC2 in 16 bits. The drive goes
    // into the high half, the driver into the low.
    EXPECT_EQ(mac.report(2), 0x2345FFC2);
}

TEST(TestRom, PassesEveryCheckOnScratchMedia) {
    const std::string lines = run({BUILD_DIR "/run_checks"});
    for (const std::string &check : TestRom::ALL_CHECKS)
        EXPECT_THAT(lines, testing::ContainsRegex(check + (check == "ethernet" ? " +skipped\n" : " +passed\n")));
}

// The contents and the date of everything below a folder.
auto snapshot(const fs::path &folder) {
    std::map<fs::path, std::pair<size_t, int64_t>> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        // A folder has no contents to read, so it counts by its date alone. A file rewritten with
        // the same bytes still shows by its date.
        const size_t contents = entry.is_regular_file() ? std::hash<std::string>{}(read_file(entry)) : 0;
        files[entry.path()] = {contents, entry.last_write_time().time_since_epoch().count()};
    }
    return files;
}

TEST(TestRom, WritesNothingWithoutTheMark) {
    TestRom mac(std::vector<std::string>{});
    mac.give_scratch_media();
    const auto media = snapshot(mac.scratch / "media");

    // A first run without checks lets Vantor put its own entries into parameter RAM.
    ASSERT_TRUE(mac.shuts_down());

    // As on a user's settings. The ROM heeds the key only once it has run every check.
    const VirtualDisplay desktop;
    mac.signature = TestRom::Signature::none;
    Process &vantor = mac.start();
    const std::string pram = read_file(mac.scratch.setting("Vantor_XPRAM"));
    ASSERT_NE(desktop.focus_window("Vantor"), "") << mac.output();
    eventually([&] {
        desktop.xdotool({"key", "Escape"});
        return !vantor.running();
    });
    ASSERT_TRUE(mac.shuts_down());

    EXPECT_EQ(read_file(mac.scratch.setting("Vantor_XPRAM")), pram);
    EXPECT_EQ(snapshot(mac.scratch / "media"), media);
    EXPECT_EQ(mac.bytes_to_modem, 0);
}

TEST(TestRom, SendsNoFrameWithoutTheMark) {
    if (!in_private_network()) return;
    plug_cable();
    shell("ip address add 192.0.2.1/24 dev near && ip route add default dev near");
    const Peer cable = Peer::on_wire("far");
    TestRom mac({"ethernet"});
    mac.set("udptunnel", "true");
    mac.arguments[0] = ROLE_CALL;

    mac.signature = TestRom::Signature::look;
    ASSERT_TRUE(mac.shuts_down());
    // The Mac has ended, so there is nothing to wait for. The second run shows that this listener
    // does notice a frame when one is sent.
    EXPECT_EQ(cable.receive(0), std::nullopt);

    mac.signature = TestRom::Signature::mark;
    mac.start();
    EXPECT_NE(cable.receive(), std::nullopt);
}

// Puts in a big-endian long, as the 68k reads it: 0x067C0000 at offset 8 turns bytes 8 to 11 into
// 06 7C 00 00. The image is passed by value, so the caller's copy stays whole.
std::string with_long(std::string rom, size_t offset, uint32_t value) {
    for (int shift : {24, 16, 8, 0}) rom[offset++] = value >> shift;
    return rom;
}

TEST(BadRom, EndsInAnErrorText) {
    constexpr size_t FIRST_RESOURCE = 0x20004;
    const std::string good = read_file(TestRom::IMAGE);
    const std::string random = noise(good.size(), std::mt19937::default_seed);

    // The last two are good but for four bytes. The first of them makes the link at offset 8 of a
    // resource's entry point back to that entry, so a walk along the list would not end by itself.
    const std::pair<const char *, std::string> images[] = {
        {"cut to 512 KB", good.substr(0, 0x80000)},
        {"classic, cut to 128 KB", with_long(good.substr(0, 0x20000), 8, 0x02760000)},
        {"random", random},
        {"random behind a good version", with_long(random, 8, 0x067C0000)},
        {"a resource that follows itself", with_long(good, FIRST_RESOURCE + 8, FIRST_RESOURCE)},
        {"a trap table far outside", with_long(good, 0x22, 0xFFFFFFF0)},
    };
    for (const auto &[name, image] : images) {
        TestRom mac;
        mac.set("rom", write_file(mac.scratch / "bad.rom", image));
        EXPECT_EQ(mac.start().wait(), 1) << name;
        EXPECT_THAT(mac.output(), HasSubstr("ERROR: Unsupported ROM type.\n")) << name;
    }
}

TEST(BadRom, CodeThatLeavesMappedSpaceEndsTheProgramInOrder) {
    constexpr size_t RESET_ENTRY = 0x2A;
    constexpr uint32_t NOWHERE = 0x30000000;
    // The longs are laid end to end from the reset entry. The leading nop puts NOWHERE in a long
    // of its own. In the second program the last long is the short address 0x0028, followed by the
    // opcode that makes the host act.
    const std::pair<const char *, std::vector<uint32_t>> programs[] = {
        {"a jump", {0x4E714EF9, NOWHERE}},  // nop; jmp NOWHERE
        // move.l #NOWHERE,0x28: the line-A vector, for the first trap that the host calls
        {"inside a call from the host", {0x4E7121FC, NOWHERE, 0x00280000 | EOP_INSTALL_DRIVERS}},
    };
    for (const auto &[name, program] : programs) {
        std::string image = read_file(TestRom::IMAGE);
        for (size_t i = 0; i < program.size(); i++) image = with_long(image, RESET_ENTRY + 4 * i, program[i]);
        TestRom mac;
        mac.set("rom", write_file(mac.scratch / "astray.rom", image));
        EXPECT_EQ(mac.start().wait(), 1) << name;
        EXPECT_THAT(mac.output(), HasSubstr("Your Mac program just did something terribly stupid\n")) << name;
    }
}

}  // namespace
