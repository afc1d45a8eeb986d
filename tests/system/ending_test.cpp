// Ending Vantor from outside: Ctrl-C, a desktop's log-out, a closed terminal.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <vector>

#include "support/virtual_display.h"
#include "system/test_rom.h"

namespace {

// No signal waits for the process to take it.
bool none_pending(const Process &process) {
    std::ifstream status("/proc/" + std::to_string(process.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("ShdPnd:")) return line.find_first_not_of("ShdPnd:\t0") == std::string::npos;
    return true;
}

TEST(EndingFromOutside, ShutsTheMacDownAndSavesItsParameterRam) {
    const struct {
        const char *name;
        std::vector<int> signals;
    } cases[] = {
        {"Ctrl-C", {SIGINT}},
        {"kill", {SIGTERM}},
        {"closed terminal", {SIGHUP}},
        // As the service manager ends a login session, or all of them when the host goes down.
        {"end of a session", {SIGTERM, SIGHUP}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestRom mac({"parameter_ram", "printer"});
        mac.give_scratch_media();
        mac.stay_up = true;
        Process &vantor = mac.start();
        // The printer's check follows the one that counts the runs in parameter RAM.
        ASSERT_TRUE(eventually([&] { return !read_file(mac.scratch / "media/printout").empty(); })) << mac.output();
        std::vector<int> statuses;
        for (const int signal : c.signals) {
            vantor.kill(signal);
            statuses.push_back(128 + signal);
        }
        // Of two that wait together, Linux hands over the lower first.
        EXPECT_THAT(vantor.wait(), testing::AnyOfArray(statuses)) << "as if it had not been caught";
        EXPECT_EQ(mac.result("parameter_ram"), "passed");
        EXPECT_EQ(mac.report(0), 1);
    }
}

TEST(EndingFromOutside, QuitsFromTheSettingsEditorAndFromAnAlert) {
    const VirtualDisplay display;
    const struct {
        const char *name;
        std::string settings, keys, window;
    } cases[] = {
        {"settings editor", "", "", "Vantor Settings"},
        {"alert at the start", "ramsize 1000\nrom " + TestRom::IMAGE + "\n", "Return", "Vantor Warning"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Scratch scratch;
        write_file(scratch.setting("Vantor_prefs"), c.settings);
        Process vantor({BUILD_DIR "/Vantor"});
        ASSERT_NE(display.focus_window("Vantor Settings"), "") << vantor.output();
        if (!c.keys.empty()) display.xdotool({"key", c.keys});
        ASSERT_NE(display.focus_window(c.window), "") << vantor.output();
        vantor.kill(SIGTERM);
        EXPECT_EQ(vantor.wait(), 128 + SIGTERM);
        EXPECT_FALSE(exists(scratch.setting("Vantor_XPRAM"))) << "the Mac never started";
    }
}

// Settings that nobody writes hold up the start for ever. A signal that has come before ends it; the last is why.
TEST(EndingFromOutside, ASecondSignalEndsAHeldUpProgramAtOnce) {
    const std::vector<int> cases[] = {
        {SIGTERM, SIGTERM},
        {SIGINT, SIGTERM, SIGTERM},
        {SIGTERM, SIGHUP, SIGTERM},
    };
    for (const auto &signals : cases) {
        const Scratch scratch;
        const std::filesystem::path settings = scratch.setting("Vantor_prefs");
        std::filesystem::create_directories(settings.parent_path());
        ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
        Process vantor({BUILD_DIR "/Vantor"});
        ASSERT_TRUE(vantor.wait_for_output("Vantor V1.0"));
        for (const int signal : signals) {
            ASSERT_TRUE(vantor.running()) << strsignal(signal);
            vantor.kill(signal);
            ASSERT_TRUE(eventually([&] { return !vantor.running() || none_pending(vantor); }));
        }
        EXPECT_EQ(vantor.wait(), 128 + signals.back());
    }
}

}  // namespace
