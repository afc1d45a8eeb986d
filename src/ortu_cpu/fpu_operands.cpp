// Where the FPU's operands lie, and their seven formats.
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "ortu_cpu/areas.h"
#include "ortu_cpu/fpu_state.h"

namespace fpu {
namespace {

using x87::Bits;

enum Format { LONG, SINGLE, EXTENDED, PACKED, WORD, DOUBLE, BYTE, NO_FORMAT };
constexpr uint32_t format_size[] = {4, 4, EXTENDED_SIZE, 12, 2, 8, 1};

// The register field of the mode NO_REGISTER.
enum { ABSOLUTE_WORD, ABSOLUTE_LONG, PC_DISPLACEMENT, PC_INDEXED };

uint64_t read_quad(uint32_t address) { return uint64_t{load<uint32_t>(address)} << 32 | load<uint32_t>(address + 4); }

void write_quad(uint32_t address, uint64_t value) {
    store<uint32_t>(address, value >> 32);
    store<uint32_t>(address + 4, value);
}

// Nothing for a register or an immediate.
[[gnu::always_inline]] inline std::optional<uint32_t> memory_address(uint32_t opcode) {
    const uint32_t an = regs.a[ea_register(opcode)];
    switch (ea_mode(opcode)) {
    case DREG:
    case AREG: return {};
    case INDIRECT:
    case POSTINCREMENT:
    case PREDECREMENT: return an;
    case DISPLACEMENT: return an + int16_t(next_iword());
    case INDEXED: return get_disp_ea_020(an, next_iword());
    case NO_REGISTER: break;
    }
    const uint32_t pc = m68k_current_pc();
    switch (ea_register(opcode)) {
    case ABSOLUTE_WORD: return int16_t(next_iword());
    case ABSOLUTE_LONG: return next_ilong();
    case PC_DISPLACEMENT: return pc + int16_t(next_iword());
    case PC_INDEXED: return get_disp_ea_020(pc, next_iword());
    default: return {};
    }
}

// Where an operand that is not in a register lies. An or the PC moves past it.
[[gnu::always_inline]] inline std::optional<uint32_t> operand_address(uint32_t opcode, Format format) {
    const uint32_t size = format_size[format];
    if (is_immediate(opcode)) {
        // A byte takes a word, and lies in its second half.
        regs.pc_host += size + size % 2;
        return m68k_current_pc() - size;
    }
    const auto address = memory_address(opcode);
    if (!address) return {};
    return step_over(opcode, *address, size);
}

bool fits_register(Format format) { return format_size[format] <= 4; }

// From one of the four formats that fit a register.
extended from_short_format(Format format, uint32_t bits) {
    switch (format) {
    case BYTE: return int8_t(bits);
    case WORD: return int16_t(bits);
    case LONG: return int32_t(bits);
    default: return x87::widen(std::bit_cast<float>(bits));
    }
}

extended read_operand(Format format, uint32_t address) {
    switch (format) {
    case BYTE: return from_short_format(format, load<uint8_t>(address));
    case WORD: return from_short_format(format, load<uint16_t>(address));
    case DOUBLE: return x87::widen(std::bit_cast<double>(read_quad(address)));
    case EXTENDED: return normalized(read_extended(address));
    case PACKED: return to_pack({load<uint32_t>(address), read_quad(address + 4)});
    default: return from_short_format(format, load<uint32_t>(address));
    }
}

void report(uint32_t exceptions) {
    sw |= exceptions;
    sw_accrued |= exceptions;
}

template <typename Type>
struct Narrowed {
    Type value;
    uint32_t exceptions;
};

template <typename Type>
Narrowed<Type> narrow(extended exact) {
    const Type value = x87::narrow<Type>(exact);
    // The host's SW_PE may be an old one, but here a comparison tells as much.
    uint32_t exceptions = x87::status() & SW_EXCEPTIONS & ~SW_PE;
    if (std::islessgreater(x87::widen(value), exact)) exceptions |= SW_PE;
    return {value, exceptions};
}

// A value out of the format's range gives its largest integer of that sign, and an operand error. The host has no
// conversion to a byte, so a byte is made as a word first.
template <typename Integer, typename Host = std::conditional_t<sizeof(Integer) == 1, int16_t, Integer>>
Integer to_integer(extended exact) {
    const auto [value, exceptions] = narrow<Host>(exact);
    if (!(exceptions & SW_IE) && value == Integer(value)) [[likely]] {
        report(exceptions);
        return value;
    }
    report(SW_IE);
    if (std::isnan(exact)) return 0;
    return std::signbit(exact) ? std::numeric_limits<Integer>::min() : std::numeric_limits<Integer>::max();
}

// The host raises an invalid operation here only for a signalling NaN, which the 68881 reports as SNAN.
template <typename Real>
Real to_real(extended exact) {
    const auto [value, exceptions] = narrow<Real>(exact);
    report(exceptions & SW_IE ? (exceptions & ~SW_IE) | SW_SNAN : exceptions);
    return value;
}

// To one of the four formats that fit a register, with no bits above the format's own.
uint32_t to_short_format(Format format, extended value) {
    switch (format) {
    case BYTE: return uint8_t(to_integer<int8_t>(value));
    case WORD: return uint16_t(to_integer<int16_t>(value));
    case LONG: return to_integer<int32_t>(value);
    default: return std::bit_cast<uint32_t>(to_real<float>(value));
    }
}

void write_packed(uint32_t address, extended exact) {
    const auto [value, exceptions] = narrow<double>(exact);
    report(exceptions & SW_PE);
    const Packed packed = from_pack(value);
    store<uint32_t>(address, packed.head);
    write_quad(address + 4, packed.fraction);
}

void write_operand(Format format, uint32_t address, const extended &fp) {
    switch (format) {
    case BYTE: return store<uint8_t>(address, to_short_format(format, operand(fp)));
    case WORD: return store<uint16_t>(address, to_short_format(format, operand(fp)));
    case DOUBLE: return write_quad(address, std::bit_cast<uint64_t>(to_real<double>(operand(fp))));
    case EXTENDED: return write_extended(address, x87::to_bits(fp));  // exact, as the register holds every bit
    case PACKED: return write_packed(address, operand(fp));
    default: return store<uint32_t>(address, to_short_format(format, operand(fp)));
    }
}

}  // namespace

Bits read_extended(uint32_t address) { return {read_quad(address + 4), uint16_t(load<uint32_t>(address) >> 16)}; }

void write_extended(uint32_t address, const Bits &bits) {
    // The 68881 writes an infinity without the integer bit that the x87 gives it.
    const bool infinity = bits.exponent() == Bits::MAX_EXPONENT && bits.mantissa == Bits::INTEGER_BIT;
    store<uint32_t>(address, uint32_t{bits.sign_exponent} << 16);
    write_quad(address + 4, infinity ? 0 : bits.mantissa);
}

extended normalized(Bits bits) {
    const int exponent = bits.exponent();
    if (exponent == 0) return x87::from_bits(bits);
    if (exponent == Bits::MAX_EXPONENT) return x87::from_bits({bits.mantissa | Bits::INTEGER_BIT, bits.sign_exponent});
    if (bits.mantissa == 0) return bits.sign_exponent & Bits::SIGN ? -0.0L : 0.0L;

    const int shift = std::countl_zero(bits.mantissa);
    if (shift > exponent) return 0;
    return x87::from_bits({bits.mantissa << shift, uint16_t(bits.sign_exponent - shift)});
}

uint32_t step_over(uint32_t opcode, uint32_t address, uint32_t size) {
    const int number = ea_register(opcode);
    const uint32_t step = size == 1 && number == 7 ? 2 : size;  // the stack stays even
    if (ea_mode(opcode) == PREDECREMENT) return regs.a[number] = address - step;
    if (ea_mode(opcode) == POSTINCREMENT) regs.a[number] = address + step;
    return address;
}

bool get_fp_ad(uint32_t opcode, uint32_t *address) {
    if (const auto found = memory_address(opcode)) {
        *address = *found;
        return true;
    }
    const bool has_extension = opcode >> 8 != 0xF3;  // all but FSAVE and FRESTORE
    refuse(opcode, m68k_current_pc() - (has_extension ? 4 : 2));
    return false;
}

bool get_ea_value(uint32_t opcode, uint16_t extension, extended *out) {
    const auto format = Format(source_specifier(extension));
    if (format == NO_FORMAT) return false;
    if (ea_mode(opcode) == DREG && fits_register(format)) {
        *out = from_short_format(format, regs.d[ea_register(opcode)]);
        return true;
    }
    const auto address = operand_address(opcode, format);
    if (!address) return false;
    *out = read_operand(format, *address);
    return true;
}

bool put_fp_value(const extended *value, uint32_t opcode, uint16_t extension) {
    sw &= ~SW_EXCEPTION_BYTE;
    const auto format = Format(source_specifier(extension));
    if (format == NO_FORMAT) return false;
    if (ea_mode(opcode) == DREG && fits_register(format)) {
        uint32_t &dn = regs.d[ea_register(opcode)];
        const uint32_t untouched = ~uint64_t{0} << 8 * format_size[format];
        dn = (dn & untouched) | to_short_format(format, operand(*value));
        return true;
    }
    const auto address = operand_address(opcode, format);
    if (!address) return false;
    write_operand(format, *address, *value);
    return true;
}

}  // namespace fpu
