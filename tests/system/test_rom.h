// Runs the built Vantor on the test ROM (tests/rom/firmware.h), with scratch settings.
//
//     TestRom mac({"disk"});
//     mac.set("disk", write_file(mac.scratch / "disk.img", image));
//     EXPECT_TRUE(mac.passes());
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/scratch.h"

class TestRom {
public:
    enum class Signature {
        mark,  // the ROM may write
        look,  // it may not, but is steered all the same
        none,  // as on a user's settings: it runs every check and stays up
    };

    static inline const std::string IMAGE = BUILD_DIR "/tests/rom/test_rom.bin";
    static const std::vector<std::string> ALL_CHECKS;

    explicit TestRom(std::vector<std::string> checks = ALL_CHECKS);

    // Adds a line to the settings file, which begins with "nogui true" and the ROM.
    void set(const std::string &key, const std::string &value);
    // Gives a device to every check that needs no network: files in scratch / "media", and a modem that answers.
    void give_scratch_media();
    std::atomic<size_t> bytes_to_modem = 0;

    // Each start writes the settings and the controls anew, and keeps the rest of parameter RAM.
    Process &start();
    // Waits for the end of the run, starting one if none is under way. Succeeds if Vantor exits with 0.
    testing::AssertionResult shuts_down();
    // Likewise, and every picked check has passed.
    testing::AssertionResult passes();

    // From parameter RAM, so only after the run and with the mark.
    // "passed", "skipped", "failed at line N" or "not finished".
    std::string result(const std::string &check) const;
    uint32_t report(int index) const;

    std::string output() const { return vantor->output(); }

    Scratch scratch;
    std::vector<std::string> checks;
    std::array<uint32_t, 4> arguments{};
    Signature signature = Signature::mark;
    bool stay_up = false;

    std::vector<std::string> launcher;     // a command to run Vantor under
    std::vector<std::string> environment;  // as for a Process

private:
    void write_controls() const;
    uint32_t read_pram(size_t address, int size) const;

    std::string settings;
    std::jthread modem;
    std::optional<Process> vantor;
    bool under_way = false;
};
