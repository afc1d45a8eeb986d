/*
 * Prints instructions and registers, and checks an instruction's operands for unmapped addresses.
 * A single cursor, m68kpc_offset, runs through the instruction: next_opcode and describe advance
 * it as they read words, so operands must be described in the order in which their extension words
 * lie. The public functions other than ShowEA set the cursor first; ShowEA goes on from where it
 * stands. Addresses are computed from the registers as they are now, not as they will be once
 * earlier instructions of a listing have run.
 */
#include "ortu_cpu/disassembler.h"

#include <cstdarg>
#include <cstdio>
#include <type_traits>
#include <utility>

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

// From the program counter to the next word to be read. Words come through the banks, so any address is safe.
uint32_t m68kpc_offset;

uint32_t position() { return m68k_current_pc() + m68kpc_offset; }
uint32_t next_word() {
    m68kpc_offset += 2;
    return mac_wget(position() - 2);
}
uint32_t next_long() {
    // Read in a statement of its own, because C++ does not fix the order in which the two sides of
    // | are evaluated.
    const uint32_t high = next_word();
    return high << 16 | next_word();
}

[[gnu::format(printf, 1, 2)]] std::string formatted(const char *format, ...) {
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 63 characters.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

struct Description {
    std::string text;
    uint32_t address = 0;
};

Description absolute(uint32_t address) { return {formatted("$%08x", address), address}; }
Description computed(const std::string &text, uint32_t address) {
    return {text + " == " + absolute(address).text, address};
}

Description displaced(const std::string &base_name, uint32_t base) {
    const uint32_t displacement = next_word();
    // The displacement is printed raw but added with its sign: $fffe moves the address back by 2.
    return computed(formatted("(%s,$%04x)", base_name.c_str(), displacement), base + int16_t(displacement));
}

Description indexed(const std::string &base_name, uint32_t base) {
    const uint32_t dp = next_word();
    // For the extension word 9C10 and base A0, the text is (A0, A1.L*4, $10).
    const std::string registers = formatted("(%s, %c%d.%c*%d", base_name.c_str(), dp & 0x8000 ? 'A' : 'D', dp >> 12 & 7,
                                            dp & INDEX_LONG ? 'L' : 'W', 1 << (dp >> 9 & 3));
    if (!(dp & INDEX_FULL_FORMAT))
        return computed(registers + formatted(", $%02x)", dp & 0xFF), brief_ea_020(base, dp));
    // FullIndex gets both readers so that it can fetch the displacements that follow, which leaves
    // the cursor behind them.
    const FullIndex full(dp, next_word, next_long);
    return computed(registers + formatted("+%d)+%d", full.inner, full.outer), full.address(base));
}

template <class Signed>
Description immediate(uint32_t base, Signed value) {
    // The unsigned type keeps the sign from widening the number: a byte of -1 prints as ff, not
    // ffffffff.
    return {formatted("#$%0*x", int{2 * sizeof value}, std::make_unsigned_t<Signed>(value)), base + value};
}

Description describe(int reg, amodes mode, wordsizes size) {
    // Taken before any extension word is read, since PC-relative modes count from the address of
    // that word.
    const uint32_t here = position();
    const std::string an = formatted("A%d", reg);
    switch (mode) {
    case Dreg: return {formatted("D%d", reg)};
    case Areg: return {an};
    case Aind: return {"(" + an + ")", regs.a[reg]};
    case Aipi: return {"(" + an + ")+", regs.a[reg]};
    // A byte pushed on A7 moves it by 2, which keeps the stack pointer even.
    case Apdi: return {"-(" + an + ")", regs.a[reg] - (size == SizeByte && reg == 7 ? 2 : 1 << size)};
    case Ad16: return displaced(an, regs.a[reg]);
    case Ad8r: return indexed(an, regs.a[reg]);
    case PC16: return displaced("PC", here);
    case PC8r: return indexed("PC", here);
    case absw: return absolute(int16_t(next_word()));
    case absl: return absolute(next_long());
    // Relies on ImmByte, ImmWord and ImmLong following one another in the order of the sizes.
    case Immd: return describe(reg, amodes(int{ImmByte} + size), size);
    // A byte immediate takes up a whole word, of which the low half counts.
    case ImmByte: return immediate<int8_t>(here, next_word());
    case ImmWord: return immediate<int16_t>(here, next_word());
    case ImmLong: return immediate<int32_t>(here, next_long());
    // Here `reg` holds the value itself, and no word is read.
    case ImmQuick: return immediate<int32_t>(here, int8_t(reg));
    default: return {};
    }
}

// An opcode that this model lacks has the record of ILLEGAL.
const opcode_info &next_opcode() {
    const uint16_t opcode = next_word();
    // The handler table is indexed with the bytes exchanged, table68k with the plain opcode. The
    // handler table must be built before this can tell which opcodes exist.
    return table68k[cpufunctbl[swap_bytes(opcode)] == op_illg_1 ? ILLEGAL : opcode];
}

void show_instruction() {
    std::printf("%08x: ", position());
    // Looks ahead without moving the cursor, so next_opcode still starts at the first word.
    for (uint32_t i = 0; i < 5; ++i) std::printf("%04x ", mac_wget(position() + 2 * i));
    const opcode_info &info = next_opcode();

    std::string name(info.name());
    const size_t cc = name.find("cc");
    if (cc != name.npos) name.replace(cc, 2, ccnames[info.cond]);
    std::printf("%s%s", name.c_str(), SIZE_SUFFIXES[info.size]);

    uint32_t address = 0;
    // Source before destination, as their extension words lie. With both present, `address` ends
    // up as the destination's, which is the one shown as a branch target below.
    if (info.has_src) address = ShowEA(info.src_reg, info.src_mode, info.size, nullptr);
    if (info.has_src && info.has_dst) std::printf(",");
    if (info.has_dst) address = ShowEA(info.dst_reg, info.dst_mode, info.size, nullptr);

    // The verdict comes from the present flags, so it foretells the branch only for the
    // instruction about to run.
    if (cc != name.npos) std::printf(" == %08x (%s)", address, cctrue(Condition(info.cond)) ? "TRUE" : "FALSE");
    if (info.name() == "BSR") std::printf(" == %08x", address);
    std::printf("\n");
}

// Four values a line.
const char *separator(int number) { return number % 4 == 3 ? "\n" : ""; }

}  // namespace

uint32_t ShowEA(int reg, amodes mode, wordsizes size, std::string *buf) {
    const Description operand = describe(reg, mode, size);
    if (buf)
        *buf += operand.text;
    else
        std::fputs(operand.text.c_str(), stdout);
    return operand.address;
}

void m68k_disasm(uint32_t address, uint32_t *nextpc, int count) {
    // The difference may wrap, and adding the program counter wraps it back: from 1000, address
    // 0FF0 gives FFFFFFF0. Listings can therefore start below the program counter.
    m68kpc_offset = address - m68k_current_pc();
    for (int i = 0; i < count; ++i) show_instruction();
    if (nextpc) *nextpc = position();
}

bool m68k_check_operands() {
    m68kpc_offset = 0;
    const opcode_info &info = next_opcode();
    for (const auto &[reg, mode] : {std::pair(info.src_reg, info.src_mode), std::pair(info.dst_reg, info.dst_mode)}) {
        // Described even when the mode is skipped below, because an immediate source has to be
        // read past to reach the destination's extension words.
        const uint32_t address = describe(reg, mode, info.size).address;
        // Registers, immediates and absent operands name no memory. For the others, only the first
        // byte is tested.
        if (mode < Aind || mode > PC8r || mac_readable(address, 1)) continue;
        // The details of the fault are recorded before Exception is called. Returning right after
        // it means that one instruction raises at most one address error.
        last_fault_for_exception_3 = address;
        last_op_for_exception_3 = mac_wget(m68k_current_pc());
        last_addr_for_exception_3 = m68k_current_pc();
        Exception(VECTOR_ADDRESS_ERROR, 0);
        return false;
    }
    return true;
}

void m68k_dumpstate(uint32_t *nextpc) {
    for (int i = 0; i < 16; ++i) std::printf("%c%d: %08x %s", i < 8 ? 'D' : 'A', i % 8, regs.r[i], separator(i));
    // The running stack pointer lives in A7, so it is copied to its home first; otherwise the line
    // below could show an old value for the active stack.
    active_stack_home() = regs.a[7];
    std::printf("USP=%08x ISP=%08x MSP=%08x VBR=%08x\n", regs.usp, regs.isp, regs.msp, regs.vbr);
    using enum Condition;
    // cctrue turns each flag into 0 or 1 wherever its bit lies in the flag word.
    std::printf("T=%d%d S=%d M=%d X=%d N=%d Z=%d V=%d C=%d IMASK=%d\n", regs.t1, regs.t0, regs.s, regs.m,
                regflags.x & 1, cctrue(MI), cctrue(EQ), cctrue(VS), cctrue(CS), regs.imask);
    for (int i = 0; i < 8; ++i) std::printf("FP%d: %g %s", i, fpu_register_value(i), separator(i));
    const auto fpsr_bit = [](int number) { return regs.fpsr >> number & 1; };
    std::printf("N=%d Z=%d I=%d NAN=%d\n", fpsr_bit(27), fpsr_bit(26), fpsr_bit(25), fpsr_bit(24));

    // A local of its own, because the address is printed even when the caller passes null.
    uint32_t next;
    m68k_disasm(m68k_current_pc(), &next, 1);
    std::printf("next PC: %08x\n", next);
    if (nextpc) *nextpc = next;
}
