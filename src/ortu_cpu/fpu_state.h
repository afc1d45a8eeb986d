// What the files of the FPU share. Registers and status stay in the host's form until Mac code asks for them.
#pragma once

#include <cstdint>

#include "ortu_cpu/newcpu.h"
#include "ortu_cpu/x87.h"

namespace fpu {

// The host never reports these two positions of its status word, so `sw` puts them to its own use.
constexpr uint32_t SW_BSUN = SW_SF;
constexpr uint32_t SW_PE_UNSURE = 0x80;  // SW_PE may be an earlier operation's: see Instruction
// Nor this one, which it raises for a denormal operand: the 68881 takes those as any other number.
constexpr uint32_t SW_SNAN = SW_DE;

constexpr uint32_t SW_EXCEPTION_BYTE = 0xFF;

inline extended fp_reg[8];
inline uint32_t sw;           // the class of the last result, and the exceptions of the last instruction
inline uint32_t sw_accrued;   // only the exception bits are read
inline uint32_t sw_quotient;  // in place, as the FPSR has it
inline uint16_t cw;
inline bool is_integral_68040_fpu;

constexpr x87::Bits RESET_NAN = {~uint64_t{0}, x87::Bits::MAX_EXPONENT};

// Readies the x87 for one instruction: the Mac's rounding and precision, and no flag left from before.
//
// No flag but one. Most arithmetic is inexact, and clearing SW_PE only to have it raised again makes an operation
// several times slower. Once it has accrued it is left standing, and whether the last operation was itself inexact is
// worked out when the FPSR is read.
class Instruction {
public:
    Instruction() : control(cw) {
        if (x87::status() & SW_EXCEPTIONS & ~(sw_accrued & SW_PE)) x87::clear_exceptions();
    }

private:
    x87::ControlWord control;
};

// fpu_x86.cpp: control registers and dispatch.

using Routine = void (*)(uint32_t opcode, uint16_t extension);

void reset_state();
uint32_t read_fpsr();
void write_fpsr(uint32_t value);
void write_fpcr(uint32_t value);

// Raises the line-F exception for the instruction at this address.
void refuse(uint32_t opcode, uint32_t address);
// Likewise, with the PC just past the extension word.
void fpuop_illg(uint32_t opcode, uint16_t extension);

// fpu_operands.cpp: effective addresses and data formats.

enum Mode { DREG, AREG, INDIRECT, POSTINCREMENT, PREDECREMENT, DISPLACEMENT, INDEXED, NO_REGISTER };

constexpr Mode ea_mode(uint32_t opcode) { return Mode((opcode >> 3) & 7); }
constexpr int ea_register(uint32_t opcode) { return opcode & 7; }
constexpr bool is_immediate(uint32_t opcode) { return (opcode & 0x3F) == 0x3C; }

// The two three-bit fields of a general instruction: the source's register or format, and the FP register it works on.
constexpr int source_specifier(uint16_t extension) { return (extension >> 10) & 7; }
inline extended &named_register(uint16_t extension) { return fp_reg[(extension >> 7) & 7]; }

constexpr uint32_t EXTENDED_SIZE = 12;
x87::Bits read_extended(uint32_t address);
void write_extended(uint32_t address, const x87::Bits &bits);

// The 68k does not insist on the integer bit, as the x87 does. This gives the value in a form that the x87 accepts.
extended normalized(x87::Bits bits);

// Copies a register's value for computing: FMOVEM may have left any bits there. Plain moves do this several times
// faster than the x87's own 80-bit loads and stores.
inline void fetch_operand(const extended &fp, extended *out) {
    const x87::Bits bits = x87::to_bits(fp);
    if (bits.mantissa & x87::Bits::INTEGER_BIT)
        std::memcpy(out, &fp, x87::Bits::SIZE);
    else
        *out = normalized(bits);
}

inline extended operand(const extended &fp) {
    extended value;
    fetch_operand(fp, &value);
    return value;
}

// These fail for an operand that cannot be, before they have moved the PC. They need an Instruction in scope.
bool get_ea_value(uint32_t opcode, uint16_t extension, extended *out);
bool put_fp_value(const extended *value, uint32_t opcode, uint16_t extension);

inline bool get_fp_value(uint32_t opcode, uint16_t extension, extended *out) {
    constexpr uint16_t SOURCE_IS_EA = 0x4000;
    if (extension & SOURCE_IS_EA) return get_ea_value(opcode, extension, out);
    fetch_operand(fp_reg[source_specifier(extension)], out);
    return true;
}

// The address of a memory operand; for (An)+ and -(An), An as it stands. On failure the exception is already raised.
bool get_fp_ad(uint32_t opcode, uint32_t *address);
// Steps An of (An)+ or -(An) over an operand of this size, and gives the operand's address in any mode.
uint32_t step_over(uint32_t opcode, uint32_t address, uint32_t size);

// fpu_packed.cpp: packed decimal.

struct Packed {
    uint32_t head;      // the two signs, three digits of exponent, and the digit before the point
    uint64_t fraction;  // sixteen digits
};

extended to_pack(const Packed &packed);
Packed from_pack(double value);

// fpu_arithmetic.cpp. Both give fpuop_illg for a number that names nothing.

Routine operation_routine(int opmode);
Routine constant_routine(int offset);
// Resolves SW_PE_UNSURE.
void settle_inexact();

// fpu_moves.cpp.

void fpuop_fmove_2_ea(uint32_t opcode, uint16_t extension);
Routine fmovem_control_routine(Mode mode, uint16_t extension);
Routine fmovem_data_routine(uint16_t extension);

}  // namespace fpu
