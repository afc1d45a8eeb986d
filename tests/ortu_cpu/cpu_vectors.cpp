// Runs single-instruction cases from standard input on a 68000 with 16 MB of RAM. A case is one line, in hexadecimal:
//
//     name;registers before;memory before;registers after;memory after;SR mask
//
// The registers are d0-d7, a0-a6, usp, ssp, sr and pc, and memory is a list of address=word.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_emulation.h"
#include "mac_memory.h"
#include "machine.h"
#include "main.h"
#include "ortu_cpu/newcpu.h"

namespace {

constexpr uint32_t WHOLE_SPACE = 1 << 24;
constexpr uint32_t LONGEST_EXTENSION = 8;
constexpr int FAILURES_SHOWN = 20;

enum { USP = 15, SSP, SR, PC, REGISTER_COUNT };
constexpr const char *REGISTER_NAMES[REGISTER_COUNT] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                                                        "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

using Numbers = std::vector<uint32_t>;

struct State {
    Numbers registers;
    Numbers memory;  // address, word, address, word, ...

    bool well_formed() const { return registers.size() == REGISTER_COUNT && memory.size() % 2 == 0; }
};

struct Case {
    State before, after;
    uint32_t sr_mask;
};

std::optional<Case> parse(const std::string &line) {
    std::vector<Numbers> fields;
    const char *end = line.data() + line.size();
    for (const char *at = line.data() + std::min(line.find(';'), line.size()); at != end;) {
        if (*at == ';') fields.emplace_back();
        if (*at == ';' || *at == '=' || *at == ' ' || *at == '\r') {
            ++at;
            continue;
        }
        const auto [next, error] = std::from_chars(at, end, fields.back().emplace_back(), 16);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    if (fields.size() != 5 || fields[4].size() != 1) return std::nullopt;
    const Case parsed = {{fields[0], fields[1]}, {fields[2], fields[3]}, fields[4][0]};
    if (!parsed.before.well_formed() || !parsed.after.well_formed()) return std::nullopt;
    return parsed;
}

void load(const State &state) {
    for (size_t i = 0; i < state.memory.size(); i += 2) mac_wput(state.memory[i], state.memory[i + 1]);
    // No Mac has RAM up to the top, where an instruction's extension words wrap round to address 0.
    std::copy_n(RAMBaseHost, LONGEST_EXTENSION, RAMBaseHost + WHOLE_SPACE);
    regs.sr = state.registers[SR];
    MakeFromSR();
    std::copy_n(state.registers.begin(), USP, regs.r);
    regs.usp = state.registers[USP];
    regs.isp = state.registers[SSP];
    regs.a[7] = active_stack_home();
    m68k_jump(state.registers[PC]);
}

std::string differences(const State &expected, uint32_t sr_mask) {
    active_stack_home() = regs.a[7];
    MakeSR();
    Numbers actual(regs.r, regs.r + USP);
    actual.insert(actual.end(), {regs.usp, regs.isp, regs.sr, m68k_current_pc()});

    std::ostringstream text;
    text << std::hex;
    for (int i = 0; i < REGISTER_COUNT; ++i)
        if ((actual[i] ^ expected.registers[i]) & (i == SR ? sr_mask : ~0u))
            text << "  " << REGISTER_NAMES[i] << " is " << actual[i] << ", not " << expected.registers[i] << '\n';
    for (size_t i = 0; i < expected.memory.size(); i += 2) {
        const uint32_t address = expected.memory[i], word = expected.memory[i + 1];
        if (mac_wget(address) != word)
            text << "  the word at " << address << " is " << mac_wget(address) << ", not " << word << '\n';
    }
    return text.str();
}

// What went wrong, or nothing.
std::string run(const std::string &line) {
    const auto parsed = parse(line);
    if (!parsed) return "  the line is malformed\n";
    load(parsed->before);
    m68k_step();
    return differences(parsed->after, parsed->sr_mask);
}

}  // namespace

// On a real 68000 these opcodes are illegal, so no case has them.
void EmulOp(uint16_t, M68kRegisters *) {}

// The whole address space is mapped, so nothing calls this.
void QuitEmulator(Stop) { std::exit(1); }

int main() {
    std::vector<uint8_t> ram(WHOLE_SPACE + AREA_SLACK);
    RAMBaseHost = ram.data();
    RAMSize = ROMBaseMac = WHOLE_SPACE;
    TwentyFourBitAddressing = true;
    memory_init();
    init_m68k();

    std::ios::sync_with_stdio(false);
    int passed = 0, failed = 0, number = 0;
    for (std::string line; std::getline(std::cin, line);) {
        ++number;
        if (line.empty()) continue;
        const std::string faults = run(line);
        if (faults.empty())
            ++passed;
        else if (++failed <= FAILURES_SHOWN)
            std::printf("line %d, %s:\n%s", number, line.substr(0, line.find(';')).c_str(), faults.c_str());
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}
