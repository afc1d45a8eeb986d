// The FPU's life, its control registers, and the dispatch of the general instructions.
#include <array>
#include <span>

#include "ortu_cpu/fpu.h"
#include "ortu_cpu/fpu_state.h"

namespace fpu {
namespace {

// The FPSR.
enum : uint32_t {
    CC_N = 0x08000000,
    CC_Z = 0x04000000,
    CC_I = 0x02000000,
    CC_NAN = 0x01000000,
    QUOTIENT_BYTE = 0x00FF0000,
    BSUN = 0x8000,
    SNAN = 0x4000,
    OPERR = 0x2000,
    OVFL = 0x1000,
    UNFL = 0x0800,
    DZ = 0x0400,
    INEX2 = 0x0200,
    INEX1 = 0x0100,  // the host has no such flag, so it always reads 0
    ACCR_IOP = 0x80,
    ACCR_OVFL = 0x40,
    ACCR_UNFL = 0x20,
    ACCR_DZ = 0x10,
    ACCR_INEX = 0x08,
};

// The FPCR. Its exception enables have no effect.
enum : uint32_t {
    ROUND_CONTROL_MASK = 0x30,
    ROUND_TO_NEAREST = 0x00,
    ROUND_TO_ZERO = 0x10,
    ROUND_TO_NEGATIVE_INFINITY = 0x20,
    ROUND_TO_POSITIVE_INFINITY = 0x30,

    PRECISION_CONTROL_MASK = 0xC0,
    PRECISION_CONTROL_EXTENDED = 0x00,
    PRECISION_CONTROL_SINGLE = 0x40,
    PRECISION_CONTROL_DOUBLE = 0x80,
    PRECISION_CONTROL_UNDEFINED = 0xC0,
};

// The two chips number their rounding modes differently, so a shift will not do: 0x10 is toward
// zero on the Mac, while the x87's field counts nearest, down, up, zero.
constexpr uint16_t cw_rc_mac2host(uint32_t fpcr) {
    switch (fpcr & ROUND_CONTROL_MASK) {
    case ROUND_TO_ZERO: return CW_TO_ZERO;
    case ROUND_TO_NEGATIVE_INFINITY: return CW_DOWN;
    case ROUND_TO_POSITIVE_INFINITY: return CW_UP;
    case ROUND_TO_NEAREST:
    default: return CW_NEAREST;
    }
}

// Here too the numbering differs: a field of 0 is extended on the Mac but single on the x87. The
// Mac's undefined fourth value becomes the x87's own reserved one.
constexpr uint16_t cw_pc_mac2host(uint32_t fpcr) {
    switch (fpcr & PRECISION_CONTROL_MASK) {
    case PRECISION_CONTROL_SINGLE: return CW_SINGLE;
    case PRECISION_CONTROL_DOUBLE: return CW_DOUBLE;
    case PRECISION_CONTROL_UNDEFINED: return CW_RESERVED_PRECISION;
    case PRECISION_CONTROL_EXTENDED:
    default: return CW_EXTENDED;
    }
}

struct Flag {
    uint32_t host, mac;
};

// SW_IE and SW_SNAN stay apart here, while accrued_flags joins them in one bit.
constexpr Flag exception_flags[] = {
    {SW_IE, OPERR}, {SW_SNAN, SNAN}, {SW_ZE, DZ}, {SW_OE, OVFL}, {SW_UE, UNFL}, {SW_PE, INEX2}, {SW_BSUN, BSUN},
};
constexpr Flag accrued_flags[] = {
    {SW_IE | SW_SNAN, ACCR_IOP}, {SW_ZE, ACCR_DZ}, {SW_OE, ACCR_OVFL}, {SW_UE, ACCR_UNFL}, {SW_PE, ACCR_INEX},
};

// One shared bit is enough for a match, so either SW_IE or SW_SNAN gives ACCR_IOP. With
// exception_flags, SW_IE | SW_PE gives 0x2000 | 0x0200 = 0x2200.
constexpr uint32_t flags_to_mac(std::span<const Flag> flags, uint32_t host) {
    uint32_t mac = 0;
    for (const Flag &flag : flags)
        if (host & flag.host) mac |= flag.mac;
    return mac;
}

// A Mac bit that no entry names, such as INEX1, is dropped. One that stands for two host flags
// sets both.
constexpr uint32_t flags_to_host(std::span<const Flag> flags, uint32_t mac) {
    uint32_t host = 0;
    for (const Flag &flag : flags)
        if (mac & flag.mac) host |= flag.host;
    return host;
}

// The sign is kept for every class, so a negative zero gives CC_N | CC_Z. A class not listed
// counts as a NaN.
constexpr uint32_t condition_to_mac(uint32_t host) {
    const uint32_t sign = host & SW_NEGATIVE ? CC_N : uint32_t{0};
    switch (host & SW_CLASS) {
    case SW_NORMAL:
    case SW_DENORMAL: return sign;
    case SW_ZERO: return sign | CC_Z;
    case SW_INFINITY: return sign | CC_I;
    default: return sign | CC_NAN;
    }
}

// The host holds one class, while Mac code may write several of these bits at once. A NaN wins
// over zero, and zero over infinity, so a written 0x05000000 reads back as 0x01000000. With none
// of the three set, the class is SW_NORMAL.
constexpr uint32_t condition_to_host(uint32_t mac) {
    const uint32_t sign = mac & CC_N ? SW_NEGATIVE : uint32_t{0};
    if (mac & CC_NAN) return sign | SW_NAN;
    if (mac & CC_Z) return sign | SW_ZERO;
    return sign | (mac & CC_I ? SW_INFINITY : SW_NORMAL);
}

// The translation of every value of one field of the FPSR or of the host's status word.
template <uint32_t Mask, int Shift>
class LookupTable {
public:
    // Mask applies after the shift and is also the highest index. Where it has gaps, as 0x47 has,
    // the loop also fills entries that operator[] cannot reach.
    constexpr LookupTable(auto translate) {
        for (uint32_t field = 0; field <= Mask; ++field) entries[field] = translate(field << Shift);
    }
    uint32_t operator[](uint32_t word) const { return entries[(word >> Shift) & Mask]; }

private:
    std::array<uint32_t, Mask + 1> entries{};
};

// 0x47 takes bits 8, 9, 10 and 14 of the status word, the x87's condition codes, and leaves out
// the stack top that lies between them.
constexpr LookupTable<0x47, 8> sw_cond_host2mac(condition_to_mac);
constexpr LookupTable<0x0F, 24> sw_cond_mac2host(condition_to_host);
// Seven bits stop short of SW_PE_UNSURE, which must not reach the FPSR.
constexpr LookupTable<0x7F, 0> exception_host2mac([](uint32_t host) { return flags_to_mac(exception_flags, host); });
constexpr LookupTable<0xFF, 8> exception_mac2host([](uint32_t mac) { return flags_to_host(exception_flags, mac); });
constexpr LookupTable<0x3F, 0> accrued_exception_host2mac([](uint32_t host) {
    return flags_to_mac(accrued_flags, host);
});
// ACCR_IOP alone would come back as both SW_IE and SW_SNAN. Only SW_IE is kept, and that is enough
// to read as ACCR_IOP again.
constexpr LookupTable<0x1F, 3> accrued_exception_mac2host([](uint32_t mac) {
    return flags_to_host(accrued_flags, mac) & ~SW_SNAN;
});

// The extension word, with the addressing mode in place of the FP register's number.
constexpr uint32_t table_index(Mode mode, uint16_t extension) { return (extension & 0xFC7F) | mode << 7; }

// Null until fpu_init fills it, so that must come before the first fpp_opp.
Routine fpufunctbl[65536];

// Bits 7 to 9 of this extension hold the mode, so the choice cannot depend on the FP register; the
// routine finds that in the real extension word. Mode 2 with extension 0x4480 has index 0x4500.
Routine decode(Mode mode, uint16_t extension) {
    constexpr int FMOVECR = 0x17;
    const int opmode = extension & 0x7F;
    switch (extension >> 13) {
    case 0:
    // FMOVECR is class 2 with source specifier 7: 0x5C00 >> 10 is 0x17. The low seven bits are
    // then a constant's offset and not an operation.
    case 2: return extension >> 10 == FMOVECR ? constant_routine(opmode) : operation_routine(opmode);
    case 3: return fpuop_fmove_2_ea;
    case 4:
    case 5: return fmovem_control_routine(mode, extension);
    case 6:
    case 7: return fmovem_data_routine(extension);
    default: return fpuop_illg;
    }
}

void build_fpp_opp_lookup_table() {
    // The index is wider than 16 bits because a uint16_t would wrap to 0 and never end the loop.
    for (uint32_t index = 0; index < std::size(fpufunctbl); ++index)
        fpufunctbl[index] = decode(Mode((index >> 7) & 7), index);
}

}  // namespace

void reset_state() {
    for (extended &fp : fp_reg) fp = x87::from_bits(RESET_NAN);
    write_fpcr(0);
    // This leaves SW_NORMAL in sw, not 0, with no exception set.
    write_fpsr(0);
    regs.fpiar = 0;
}

uint32_t read_fpsr() {
    // SW_PE may still be an earlier instruction's, so this has to come before sw is translated.
    settle_inexact();
    regs.fpsr = sw_cond_host2mac[sw] | sw_quotient | exception_host2mac[sw] | accrued_exception_host2mac[sw_accrued];
    return regs.fpsr;
}

void write_fpsr(uint32_t value) {
    // read_fpsr builds this anew, so bits without a host counterpart do not last: a written 0x100
    // reads back as 0.
    regs.fpsr = value;
    sw = sw_cond_mac2host[value] | exception_mac2host[value];
    sw_quotient = value & QUOTIENT_BYTE;
    sw_accrued = accrued_exception_mac2host[value];
}

void write_fpcr(uint32_t value) {
    constexpr uint16_t FIXED =
        (CW_FINIT | CW_INFINITY_CONTROL) & ~(X86_ROUND_CONTROL_MASK | X86_PRECISION_CONTROL_MASK);
    settle_inexact();  // while the last operation's precision is still in force
    regs.fpcr = value;
    // The x87 itself is not touched here; the next Instruction loads cw.
    cw = FIXED | cw_rc_mac2host(value) | cw_pc_mac2host(value);
}

void refuse(uint32_t opcode, uint32_t address) {
    m68k_jump(address);
    op_illg(opcode);
}

// The opcode and the extension word take two bytes each, so a PC of 0x1004 gives 0x1000. Code that
// has fetched more than these must call refuse with the right address.
void fpuop_illg(uint32_t opcode, uint16_t) { refuse(opcode, m68k_current_pc() - 4); }

}  // namespace fpu

using namespace fpu;

void fpu_init() {
    build_fpp_opp_lookup_table();
    reset_state();
}

// The dispatch table and is_integral_68040_fpu survive a reset.
void fpu_reset() { reset_state(); }

// Each instruction hands the host's control word back as it ends, so there is nothing left to restore.
void fpu_exit() {}

void fpu_set_integral_fpu(bool integral) { is_integral_68040_fpu = integral; }

// The number must be 0 to 7. Bits that the x87 would not accept are normalized before the value is
// rounded to a double.
double fpu_register_value(int number) { return operand(fp_reg[number]); }

void fpp_opp(uint32_t opcode, uint16_t extension) {
    fpufunctbl[table_index(ea_mode(opcode), extension)](opcode, extension);
}
