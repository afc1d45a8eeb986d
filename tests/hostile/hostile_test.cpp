// Whatever the Mac does, the host does not crash or hang, and nothing but the Mac's own files is touched.
//
// A seed gives one life of the machine: its model, its devices and every turn that it takes. To run others than the
// fixed set, or longer ones:
//
//     VANTOR_HOSTILE_SEEDS=100-199 VANTOR_HOSTILE_TURNS=5000 build/sanitize/hostile_tests
//
// The host's threads keep their own time, so a fault that depends on them may need several runs of its seed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sanitizer/asan_interface.h>
#include <sys/mount.h>
#include <sys/syscall.h>

#include <condition_variable>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "hostile/hostile_mac.h"
#include "hostile/surroundings.h"
#include "mac_memory.h"
#include "machine.h"
#include "main.h"
#include "ortu_cpu/newcpu.h"
#include "platform/area.h"
#include "prefs.h"
#include "prefs_items.h"
#include "slot_rom.h"
#include "support/host_limits.h"
#include "support/scratch.h"
#include "sys.h"
#include "video.h"

namespace hostile {
namespace {

using namespace std::chrono_literals;

struct Plan {
    uint32_t first_seed = 1, last_seed = 10, turns = 2000;
    bool is_fixed_set = true;

    Plan() {
        if (const char *seeds = getenv("VANTOR_HOSTILE_SEEDS")) {
            if (std::sscanf(seeds, "%u-%u", &first_seed, &last_seed) == 1) last_seed = first_seed;
            is_fixed_set = false;
        }
        if (const char *length = getenv("VANTOR_HOSTILE_TURNS")) {
            turns = std::stoul(length);
            is_fixed_set = false;
        }
    }

    std::chrono::seconds time_limit() const { return 60s + (last_seed - first_seed + 1) * (5s + 1s * (turns / 200)); }
};

// 68k code is cut short, so a turn that does not end is stuck in the host.
class Watchdog {
public:
    std::atomic<uint32_t> seed, turn;

private:
    void watch(std::stop_token stop) {
        std::mutex mutex;
        std::unique_lock lock(mutex);
        std::condition_variable_any sleep;
        for (std::pair<uint32_t, uint32_t> seen(seed, turn);;) {
            if (sleep.wait_for(lock, stop, 30s, [&] { return stop.stop_requested(); })) return;
            if (std::exchange(seen, {seed, turn}) != seen) continue;
            std::fprintf(stderr, "The host hangs: seed %u, turn %u, latest EMUL_OP %04X\n", seen.first, seen.second,
                         latest_call.load());
            // AddressSanitizer answers with the thread's stack.
            pthread_kill(watched, SIGSEGV);
            std::this_thread::sleep_for(10s);
            std::_Exit(EXIT_FAILURE);
        }
    }

    const pthread_t watched = pthread_self();
    std::jthread thread{[this](std::stop_token stop) { watch(stop); }};
};

// The drivers have a warning for almost every turn.
class Silence {
public:
    Silence() { point_output_at(Descriptor(open("/dev/null", O_WRONLY | O_CLOEXEC))); }
    ~Silence() { point_output_at(before); }

private:
    static void point_output_at(const Descriptor &file) {
        std::fflush(stdout);
        dup2(file.get(), STDOUT_FILENO);
    }

    const Descriptor before{dup(STDOUT_FILENO)};
};

// The spare bytes behind an area would hide an overrun from AddressSanitizer. Only the fence in them may be read.
class GuardedSlack {
public:
    explicit GuardedSlack(const uint8_t *start) : start(start), before(start, start + AREA_SLACK) {
        ASAN_POISON_MEMORY_REGION(start + FENCE_SIZE, AREA_SLACK - FENCE_SIZE);
    }
    ~GuardedSlack() {
        ASAN_UNPOISON_MEMORY_REGION(start, AREA_SLACK);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), start)) << "The Mac wrote behind an area";
    }

private:
    static constexpr size_t FENCE_SIZE = 64;
    const uint8_t *const start;
    const std::vector<uint8_t> before;
};

// Builds the machine and takes it down as the application object does.
class Machine {
public:
    explicit Machine(int cpu) {
        const char *const screens[] = {"win/512/384", "win/256/256", "win/33/7", "scr/0", "scr/18", "scr/5", "scr/10"};
        PrefsReplaceString("screen", any_of(screens));
        PrefsReplaceInt32("cpu", cpu);
        PrefsReplaceBool("fpu", !one_in(4));
        PrefsReplaceBool("noclipconversion", one_in(4));
        PrefsReplaceBool("nogui", true);

        // With 4 MB the classic Mac's RAM runs up to its ROM.
        RAMSize = pick({2, 4}) * MB;
        ram = Area::create("Macintosh RAM", RAMSize + AREA_SLACK, 0x10000000);
        RAMBaseHost = ram->base();

        std::string image = read_file(BUILD_DIR "/tests/rom/test_rom.bin");
        if (cpu < 2) image.replace(8, 2, {ROM_VERSION_CLASSIC >> 8, ROM_VERSION_CLASSIC & 0xFF});
        ROMSize = image.size();
        rom = Area::create("Macintosh ROM", ROMSize + AREA_SLACK);
        ROMBaseHost = rom->base();
        std::ranges::copy(image, ROMBaseHost);

        SysInit();
        started = InitAll();
        set_area_protection(ROMBaseHost, Protection::read_only);
        if (!started) return;

        // No setting gives a 68010, and no display a second mode to switch to.
        CPUType = cpu;
        if (cpu == 1) init_m68k();
        VideoModes.push_back(VideoMonitor.mode);
        VideoModes.back().display_mode_id++;
    }

    ~Machine() {
        Exit680x0();
        ExitAll();
        SysExit();
    }

    bool started;

private:
    std::unique_ptr<Area> ram, rom;
};

// Another process that looks around in the temporary folder would wake the canaries. In the test's own mount
// namespace a folder of its own there holds a file system that nobody else sees, and becomes the temporary folder.
// The folder itself stays put, since the build may lie below it.
class PrivateTemporaryFolder {
public:
    PrivateTemporaryFolder() {
        if (const char *old = std::getenv("TMPDIR")) old_folder = old;
        mounted = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  mount("scratch", folder.c_str(), "tmpfs", 0, "mode=1777") == 0;
        EXPECT_TRUE(mounted) << "cannot mount " << folder << ": " << strerror(errno);
        setenv("TMPDIR", folder.c_str(), true);
    }
    ~PrivateTemporaryFolder() {
        old_folder ? setenv("TMPDIR", old_folder->c_str(), true) : unsetenv("TMPDIR");
        EXPECT_TRUE(!mounted || umount2(folder.c_str(), MNT_DETACH) == 0) << strerror(errno);
        std::filesystem::remove(folder);
    }

    bool mounted;

private:
    const std::filesystem::path folder = make_temporary_folder();
    std::optional<std::string> old_folder;
};

// In its namespaces the test is root, to whom no file would be locked.
void heed_permissions() {
    __user_cap_header_struct header = {.version = _LINUX_CAPABILITY_VERSION_3};
    __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3];
    ASSERT_EQ(syscall(SYS_capget, &header, capabilities), 0);
    capabilities[0].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
    ASSERT_EQ(syscall(SYS_capset, &header, capabilities), 0);
}

std::string rom_below_slot_rom() { return {ROMBaseHost, ROMBaseHost + ROMSize - SlotROMSize()}; }

// The first turns come before any driver is open. Random code soon wrecks what the drivers keep in the Mac's heap,
// so it has its turns shortly before a restart.
auto action_for(uint32_t turn) {
    const uint32_t age = (turn + 180) % 200;
    return age == 0 ? start_up : age > 130 && !one_in(4) ? run_random_instructions : some_requests;
}

void play(uint32_t seed, uint32_t turns, Surroundings &surroundings, Watchdog &watchdog) {
    const Silence silence;
    // A full disk, to the shared folder.
    const Limit largest_file(RLIMIT_FSIZE, 2 * MB);
    const uint32_t usual_patience = pick({400, 100, 30});
    forget_mac_os();

    for (uint32_t turn = 1; turn <= turns; watchdog.turn = ++turn) {
        seed_dice(seed, turn);
        patience = one_in(10) ? pick({2, 4, 10}) : usual_patience;
        surroundings.stir();
        take_turn(action_for(turn));
    }
    take_turn([] { call(pick({EOP_BREAKPOINT, EOP_SHUTDOWN}), wild_registers()); });
}

void live(uint32_t seed, uint32_t turns, Watchdog &watchdog) {
    std::fprintf(stderr, "Seed %u\n", seed);
    watchdog.seed = seed;
    watchdog.turn = 0;
    seed_dice(seed, 0);
    PrefsExit();
    AddPrefsDefaults();

    Surroundings surroundings(seed % 2);
    {
        const Machine machine(seed % 5);
        ASSERT_TRUE(machine.started);
        const GuardedSlack behind_ram(RAMBaseHost + RAMSize), behind_rom(ROMBaseHost + ROMSize),
            behind_frame(MacFrameBaseHost + frame_allocation_size(MacFrameSize) - AREA_SLACK);
        const std::string rom = rom_below_slot_rom();
        play(seed, turns, surroundings, watchdog);
        EXPECT_TRUE(rom_below_slot_rom() == rom);
    }
    surroundings.expect_no_harm();
}

void expect_to_have_gone_deep() {
    for (int opcode = EOP_BREAKPOINT; opcode <= EOP_DEBUG_UTIL; opcode++)
        EXPECT_GT(figures.calls_of[opcode & 0xFF], 0) << std::hex << opcode;
    EXPECT_GT(figures.nested_calls, 0);
    EXPECT_GT(effects.disks_written, 0);
    EXPECT_GT(effects.files_made, 0);
    EXPECT_GT(effects.scsi_commands, 0);
    EXPECT_GT(effects.cd_plays, 0);
    EXPECT_GT(effects.serial_bytes, 0);
    EXPECT_GT(effects.frames, 0);
    EXPECT_GT(effects.passages_changed, 0);
    EXPECT_GT(effects.links_reaimed, 0);
}

TEST(HostileMac, DoesTheHostNoHarm) {
    const Plan plan;
    if (!in_private_network(plan.time_limit())) return;
    const PrivateTemporaryFolder temporary;
    if (!temporary.mounted) return;
    plug_cable();
    heed_permissions();

    Watchdog watchdog;
    for (uint32_t seed = plan.first_seed; seed <= plan.last_seed && !HasFailure(); seed++)
        live(seed, plan.turns, watchdog);
    std::printf("%lu calls (%lu from inside another), %lu random instructions, %lu fatal stops\n", figures.calls,
                figures.nested_calls, figures.random_instructions, figures.fatal_stops);
    std::printf("%lu renames and deletions of what links pass through, %lu links re-aimed\n", effects.passages_changed,
                effects.links_reaimed);
    if (plan.is_fixed_set) expect_to_have_gone_deep();
}

}  // namespace
}  // namespace hostile
