#include "ortu_cpu/disassembler.h"

#include <cstdio>
#include <string>

#include "mac_memory.h"
#include "ortu_cpu/conditions.h"
#include "ortu_cpu/cpustbl.h"
#include "ortu_cpu/fpu.h"
#include "ortu_cpu/full_index.h"
#include "ortu_cpu/newcpu.h"
#include "ortu_cpu/readcpu.h"

namespace {

constexpr const char *ccnames[16] = {"T ", "F ", "HI", "LS", "CC", "CS", "NE", "EQ",
                                     "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};
constexpr const char *SIZE_SUFFIXES[] = {".B ", ".W ", ".L "};
constexpr uint16_t ILLEGAL = 0x4AFC;

// Shows one instruction after another. It reads through the banks, so any address is safe.
class Disassembler {
public:
    explicit Disassembler(uint32_t address) : position(address) {}

    void show_instruction() {
        std::printf("%08x: ", position);
        for (uint32_t i = 0; i < 5; ++i) std::printf("%04x ", mac_wget(position + 2 * i));
        uint16_t opcode = next_word();
        if (cpufunctbl[swap_bytes(opcode)] == op_illg_1) opcode = ILLEGAL;
        const opcode_info &info = table68k[opcode];

        std::string name(info.name());
        const size_t cc = name.find("cc");
        if (cc != name.npos) name.replace(cc, 2, ccnames[info.cond]);
        std::printf("%s%s", name.c_str(), SIZE_SUFFIXES[info.size]);

        uint32_t address = 0;
        if (info.has_src) address = ShowEA(info.src_reg, info.src_mode, info.size);
        if (info.has_src && info.has_dst) std::printf(",");
        if (info.has_dst) address = ShowEA(info.dst_reg, info.dst_mode, info.size);

        if (cc != name.npos) std::printf(" == %08x (%s)", address, cctrue(Condition(info.cond)) ? "TRUE" : "FALSE");
        if (info.name() == "BSR") std::printf(" == %08x", address);
        std::printf("\n");
    }

    uint32_t position;

private:
    uint32_t next_word() { return mac_wget((position += 2) - 2); }
    uint32_t next_long() { return mac_lget((position += 4) - 4); }

    // Returns the operand's address. For an immediate that is where it would lead as a branch displacement.
    uint32_t ShowEA(int reg, amodes mode, wordsizes size) {
        const uint32_t here = position;
        const std::string an = "A" + std::to_string(reg);
        switch (mode) {
        case Dreg: std::printf("D%d", reg); return 0;
        case Areg: std::printf("A%d", reg); return 0;
        case Aind: std::printf("(A%d)", reg); return regs.a[reg];
        case Aipi: std::printf("(A%d)+", reg); return regs.a[reg];
        case Apdi: std::printf("-(A%d)", reg); return regs.a[reg] - (size == SizeByte && reg == 7 ? 2 : 1 << size);
        case Ad16: return show_displaced(an, regs.a[reg]);
        case Ad8r: return show_indexed(an, regs.a[reg]);
        case PC16: return show_displaced("PC", here);
        case PC8r: return show_indexed("PC", here);
        case absw: return show("$%08x", int16_t(next_word()));
        case absl: return show("$%08x", next_long());
        case Immd: return ShowEA(reg, amodes(int{ImmByte} + size), size);
        case ImmByte: return here + int8_t(show("#$%02x", next_word() & 0xFF));
        case ImmWord: return here + int16_t(show("#$%04x", next_word()));
        case ImmLong: return here + show("#$%08x", next_long());
        case ImmQuick: return here + show("#$%08x", int8_t(reg));
        default: return 0;
        }
    }

    static uint32_t show(const char *format, uint32_t value) {
        std::printf(format, value);
        return value;
    }

    uint32_t show_displaced(const std::string &name, uint32_t base) {
        const uint32_t displacement = next_word();
        std::printf("(%s,$%04x)", name.c_str(), displacement);
        return show(" == $%08x", base + int16_t(displacement));
    }

    uint32_t show_indexed(const std::string &name, uint32_t base) {
        const uint32_t dp = next_word();
        char index[8];
        std::snprintf(index, sizeof index, "%c%d.%c*%d", dp & 0x8000 ? 'A' : 'D', dp >> 12 & 7,
                      dp & INDEX_LONG ? 'L' : 'W', 1 << (dp >> 9 & 3));
        if (!(dp & INDEX_FULL_FORMAT)) {
            std::printf("(%s, %s, $%02x)", name.c_str(), index, dp & 0xFF);
            return show(" == $%08x", brief_ea_020(base, dp));
        }
        const FullIndex full(
            dp, [&] { return next_word(); }, [&] { return next_long(); });
        std::printf("(%s, %s+%d)+%d", name.c_str(), index, full.inner, full.outer);
        return show(" == $%08x", full.address(base));
    }
};

// Four values a line.
const char *separator(int number) { return number % 4 == 3 ? "\n" : ""; }

}  // namespace

void m68k_disasm(uint32_t address, uint32_t *nextpc, int count) {
    Disassembler disassembler(address);
    for (int i = 0; i < count; ++i) disassembler.show_instruction();
    if (nextpc) *nextpc = disassembler.position;
}

void m68k_dumpstate(uint32_t *nextpc) {
    for (int i = 0; i < 16; ++i) std::printf("%c%d: %08x %s", i < 8 ? 'D' : 'A', i % 8, regs.r[i], separator(i));
    active_stack_home() = regs.a[7];
    std::printf("USP=%08x ISP=%08x MSP=%08x VBR=%08x\n", regs.usp, regs.isp, regs.msp, regs.vbr);
    using enum Condition;
    std::printf("T=%d%d S=%d M=%d X=%d N=%d Z=%d V=%d C=%d IMASK=%d\n", regs.t1, regs.t0, regs.s, regs.m,
                regflags.x & 1, cctrue(MI), cctrue(EQ), cctrue(VS), cctrue(CS), regs.imask);
    for (int i = 0; i < 8; ++i) std::printf("FP%d: %g %s", i, fpu_register_value(i), separator(i));
    const auto fpsr_bit = [](int number) { return regs.fpsr >> number & 1; };
    std::printf("N=%d Z=%d I=%d NAN=%d\n", fpsr_bit(27), fpsr_bit(26), fpsr_bit(25), fpsr_bit(24));

    uint32_t next;
    m68k_disasm(m68k_current_pc(), &next, 1);
    std::printf("next PC: %08x\n", next);
    if (nextpc) *nextpc = next;
}
