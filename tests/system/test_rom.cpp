/*
 * Steers the ROM and hears from it through the parameter RAM file. start() writes the settings and
 * the controls, the program runs, and once it has ended the results are read from the same file.
 * under_way ties the calls together: waiting for a run clears it, so the next wait starts a new
 * one.
 */
#include "system/test_rom.h"

#include <algorithm>
#include <stdexcept>

#include "rom/controls.h"
#include "support/pseudo_terminal.h"

namespace {

constexpr char PRAM_FILE[] = "Vantor_XPRAM";
constexpr size_t PRAM_SIZE = 256;

// Each check has a two-byte word, placed by its position in the list: the fourth is at
// PRAM_RESULTS + 6. A misspelt name throws instead of reading another word.
size_t result_address(const std::string &check) {
    const auto place = std::ranges::find(TestRom::ALL_CHECKS, check);
    if (place == TestRom::ALL_CHECKS.end()) throw std::invalid_argument("the test ROM has no check " + check);
    return PRAM_RESULTS + 2 * (place - TestRom::ALL_CHECKS.begin());
}

}  // namespace

const std::vector<std::string> TestRom::ALL_CHECKS = {
#define CHECK(name) #name,
#include "rom/check_list.h"
};

TestRom::TestRom(std::vector<std::string> checks) : checks(std::move(checks)) {
    set("nogui", "true");
    set("rom", IMAGE);
    // The latest Scratch has the process's own variables, and a test may run two Macs.
    for (const std::string name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "VANTOR_MACHINE_ROOT"})
        environment.push_back(name + "=" + std::getenv(name.c_str()));
}

void TestRom::set(const std::string &key, const std::string &value) { settings += key + " " + value + "\n"; }

void TestRom::give_scratch_media() {
    const std::string blocks = std::string(2048, 'a') + std::string(2048, 'b');
    for (const std::string key : {"disk", "floppy", "cdrom"}) set(key, write_file(scratch / "media" / key, blocks));
    std::filesystem::create_symlink(write_file(scratch / "media/printout", ""), scratch / "dev/lp0");
    set("serialb", "parallel1");
    set("extfs", write_file(scratch / "media/shared/Read Me", "Hello").parent_path());

    auto line = std::make_unique<PseudoTerminal>();
    set("seriala", line->path);
    // The thread owns the terminal from here on, so the path is taken before the move. Destroying
    // the jthread requests a stop and joins, and the loop looks for that after each answer.
    modem = std::jthread([this, line = std::move(line)](std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::string bytes = line->receive(1024, 10);
            bytes_to_modem += bytes.size();
            for (char &byte : bytes) byte = ~byte;
            line->send(bytes);
        }
    });
}

void TestRom::write_controls() const {
    // Starts from what an earlier run left, so bytes not touched here survive; a shorter file is
    // padded with zeros.
    std::string pram = read_file(scratch.setting(PRAM_FILE));
    pram.resize(PRAM_SIZE);
    // High byte first: size falls to 3, 2, 1, 0 within the loop, so 0x01020304 is stored as 01 02
    // 03 04.
    const auto put = [&](size_t address, int size, uint32_t value) {
        while (size--) pram[address++] = value >> 8 * size;
    };

    if (signature == Signature::mark) put(PRAM_SIGNATURE, 4, SIGNATURE_MARK);
    if (signature == Signature::look) put(PRAM_SIGNATURE, 4, SIGNATURE_LOOK);
    if (signature == Signature::none) put(PRAM_SIGNATURE, 4, 0);
    put(PRAM_STAY_UP, 1, stay_up);
    for (size_t i = 0; i < arguments.size(); i++) {
        put(PRAM_ARGUMENTS + 4 * i, 4, arguments[i]);
        put(PRAM_REPORTS + 4 * i, 4, 0);
    }
    // Resets the words of all checks before picking some, so no result of an earlier run can pass
    // for a new one.
    for (const std::string &check : ALL_CHECKS) put(result_address(check), 2, NOT_PICKED);
    for (const std::string &check : checks) put(result_address(check), 2, PICKED);
    write_file(scratch.setting(PRAM_FILE), pram);
}

Process &TestRom::start() {
    // The old process has to be gone before its files are rewritten.
    vantor.reset();
    write_file(scratch.setting("Vantor_prefs"), settings);
    write_controls();

    std::vector<std::string> command = launcher;
    command.push_back(BUILD_DIR "/Vantor");
    under_way = true;
    return vantor.emplace(command, environment);
}

testing::AssertionResult TestRom::shuts_down() {
    if (!under_way) start();
    under_way = false;
    const int status = vantor->wait();
    if (status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "Vantor exited with " << status << ":\n" << output();
}

testing::AssertionResult TestRom::passes() {
    if (auto ended = shuts_down(); !ended) return ended;
    for (const std::string &check : checks)
        if (result(check) != "passed")
            return testing::AssertionFailure() << check << ": " << result(check) << "\n" << output();
    return testing::AssertionSuccess();
}

uint32_t TestRom::read_pram(size_t address, int size) const {
    uint32_t value = 0;
    // An unsigned byte keeps values above 0x7F from extending their sign into the bits above.
    for (uint8_t byte : read_file(scratch.setting(PRAM_FILE)).substr(address, size)) value = value << 8 | byte;
    return value;
}

std::string TestRom::result(const std::string &check) const {
    const uint32_t word = read_pram(result_address(check), 2);
    // FAILED is a flag, and the other bits hold the line number.
    if (word & FAILED) return "failed at line " + std::to_string(word & ~FAILED);
    // Anything else, such as PICKED left untouched, means the check did not get to its end.
    return word == PASSED ? "passed" : word == SKIPPED ? "skipped" : "not finished";
}

uint32_t TestRom::report(int index) const { return read_pram(PRAM_REPORTS + 4 * index, 4); }
