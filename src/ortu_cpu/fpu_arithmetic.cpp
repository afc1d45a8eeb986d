// The FPU's operations and its constant ROM.
#include <cmath>
#include <limits>
#include <numbers>

#include "ortu_cpu/fpu_state.h"

namespace fpu {
namespace {

using Compute = extended (*)(extended destination, extended source);

// The host's exceptions that an operation may report. Its denormal flag is none of them: SNAN takes its place.
enum Kept : uint32_t {
    NONE = 0,
    ALL = SW_EXCEPTIONS & ~SW_SNAN,
    ALL_BUT_INEXACT = ALL & ~SW_PE,  // all that an operation can raise if it never rounds
    INEXACT = SW_PE,
    INVALID_INEXACT = SW_IE | SW_PE,
    INVALID_UNDERFLOW = SW_IE | SW_UE,
    INVALID_UNDERFLOW_INEXACT = SW_IE | SW_UE | SW_PE,
    RANGE = SW_OE | SW_UE,
    INVALID_RANGE_INEXACT = SW_IE | SW_OE | SW_UE | SW_PE,
};

// Operands are fetched to here and stay until the next operation, so that settle_inexact can do this one again.
struct {
    extended destination, source;
    Compute compute;
} latch;

// Returns the host's whole status, kept or not.
uint32_t classify(extended result, Kept kept) {
    const uint32_t status = x87::examine(result);
    sw = status & (~SW_EXCEPTION_BYTE | kept);
    sw_accrued |= sw;
    return status;
}

// The x87 answers an invalid operation with a negative NaN of its own. The 68881's is positive, with every bit set.
constexpr x87::Bits HOST_NAN = {x87::Bits::INTEGER_BIT | x87::Bits::QUIET_BIT,
                                x87::Bits::SIGN | x87::Bits::MAX_EXPONENT};

bool is_host_nan(extended value, uint32_t status) {
    const x87::Bits bits = x87::to_bits(value);
    return status & SW_IE && bits.mantissa == HOST_NAN.mantissa && bits.sign_exponent == HOST_NAN.sign_exponent;
}

extended mac_nan_for(extended value, uint32_t status) {
    return is_host_nan(value, status) ? x87::from_bits(RESET_NAN) : value;
}

// Under an exponent of 0 a mantissa is worth twice as much on the x87 as on the 68k. Registers keep the 68k's bits, so
// that moves lose nothing. For computing, the last bit joins the next: the smallest number must not become zero.
void to_host_scale(extended &value) {
    const x87::Bits bits = x87::to_bits(value);
    if (bits.exponent() == 0 && bits.mantissa) [[unlikely]]
        value = x87::from_bits({bits.mantissa >> 1 | (bits.mantissa & 1), bits.sign_exponent});
}

void to_mac_scale(extended &denormal) {
    const x87::Bits bits = x87::to_bits(denormal);
    denormal = x87::from_bits({bits.mantissa << 1, bits.sign_exponent});
}

bool is_signalling(const extended &value) {
    return std::isnan(value) && !(x87::to_bits(value).mantissa & x87::Bits::QUIET_BIT);
}

// The 68881 makes a signalling NaN quiet and reports SNAN, where the host reports an invalid operation; of two NaNs it
// gives the destination's, where the host gives the one with the larger significand. False if neither operand is a
// NaN. The status is the host's, whole: with a NaN operand, it tells of an invalid operation only for a signalling one.
bool take_nan(extended &result, uint32_t status, const extended *destination, const extended &source) {
    const bool from_destination = destination && std::isnan(*destination);
    if (!from_destination && !std::isnan(source)) return false;
    const bool signalling = status & SW_IE || is_signalling(source) || (destination && is_signalling(*destination));
    x87::Bits nan = x87::to_bits(from_destination ? *destination : source);
    nan.mantissa |= x87::Bits::QUIET_BIT;
    result = x87::from_bits(nan);
    sw = (sw & ~(SW_NEGATIVE | SW_IE)) | (nan.sign_exponent & x87::Bits::SIGN ? SW_NEGATIVE : uint32_t{0});
    if (signalling) {
        sw |= SW_SNAN;
        sw_accrued |= SW_SNAN;
    }
    return true;
}

// Whether an operation reads its destination register.
enum Operands { SOURCE, BOTH };

// A result that is neither a number nor a zero, as the 68881 gives it.
template <Operands operands>
void to_mac_form(extended &result, uint32_t status) {
    const uint32_t kind = status & SW_CLASS;
    if (kind == SW_DENORMAL) return to_mac_scale(result);
    if (kind != SW_NAN || take_nan(result, status, operands == BOTH ? &latch.destination : nullptr, latch.source))
        return;
    if (is_host_nan(result, status)) {
        result = x87::from_bits(RESET_NAN);
        sw &= ~SW_NEGATIVE;
    }
}

[[gnu::always_inline]] inline void latch_operands(const extended &destination) {
    fetch_operand(destination, &latch.destination);
    to_host_scale(latch.destination);
    to_host_scale(latch.source);
}

// What an instruction does with its FP register, once the source is in the latch.
using Action = void (*)(extended &fp, uint16_t extension);

template <Action action>
void fpuop(uint32_t opcode, uint16_t extension) {
    const Instruction instruction;
    if (!get_fp_value(opcode, extension, &latch.source)) return fpuop_illg(opcode, extension);
    action(named_register(extension), extension);
}

template <Compute compute, Kept kept, Operands operands>
void assign(extended &fp, uint16_t = 0) {
    latch_operands(fp);
    const extended result = compute(latch.destination, latch.source);
    const uint32_t status = classify(result, kept);
    fp = result;
    if (const uint32_t kind = sw & SW_CLASS; kind != SW_NORMAL && kind != SW_ZERO) [[unlikely]]
        to_mac_form<operands>(fp, status);
    if (kept & INEXACT && sw & SW_PE) {
        sw |= SW_PE_UNSURE;
        latch.compute = compute;
    }
}

template <extended (*function)(extended)>
extended of_source(extended, extended source) {
    return function(source);
}

// The host's maths library works in extended precision and rounds to nearest, as the 68881 does within; the result is
// then rounded to the Mac's precision, in its rounding. A NaN passes through whole, and one that the library makes is
// the 68881's own.
template <extended (*function)(extended)>
extended in_library(extended source) {
    if (std::isnan(source)) {
        x87::Bits bits = x87::to_bits(source);
        bits.mantissa |= x87::Bits::QUIET_BIT;
        return x87::from_bits(bits);
    }
    extended result;
    {
        const x87::ControlWord control(CW_FINIT);
        result = function(source);
    }
    if (std::isnan(result)) return x87::from_bits(RESET_NAN);
    // The library rounds an overflow to nearest, to an infinity. Every pole lies at 0 or at 1 or -1, and there the
    // infinity is exact.
    const bool pole = source == 0 || std::abs(source) == 1;
    if (std::isinf(result) && !std::isinf(source) && !pole) [[unlikely]]
        return x87::multiply(std::copysign(std::numeric_limits<extended>::max(), result), 2);
    return x87::multiply(result, 1);  // exact, but for the Mac's precision
}

template <Compute compute, Kept kept>
constexpr Routine dyadic = fpuop<assign<compute, kept, BOTH>>;

template <extended (*function)(extended), Kept kept>
constexpr Routine monadic = fpuop<assign<of_source<function>, kept, SOURCE>>;

template <extended (*function)(extended)>
constexpr Routine library = monadic<in_library<function>, NONE>;

// Moves, which touch nothing but the sign.

template <extended (*function)(extended)>
void move(extended &fp, uint16_t) {
    const extended result = function(latch.source);
    const uint32_t status = classify(result, ALL_BUT_INEXACT);
    fp = result;
    if ((sw & SW_CLASS) == SW_NAN) [[unlikely]]
        take_nan(fp, status, nullptr, fp);
}

extended copy(extended x) { return x; }

// Rounding and precision.

extended round_to_zero(extended x) {
    const x87::ControlWord control(cw | CW_TO_ZERO);
    return x87::round(x);
}

template <Compute compute>
extended in_single(extended destination, extended source) {
    const x87::ControlWord control((cw & ~X86_PRECISION_CONTROL_MASK) | CW_SINGLE);
    return compute(destination, source);
}

// Trigonometry.

// The same angle, small enough for the x87. The library knows enough digits of pi to reduce any argument.
extended reduced(extended angle) {
    if (!std::isgreaterequal(std::abs(angle), x87::ANGLE_LIMIT) || std::isinf(angle)) return angle;
    const x87::ControlWord control(CW_FINIT);
    return std::atan2(std::sin(angle), std::cos(angle));
}

extended sine(extended x) { return x87::sine(reduced(x)); }
extended cosine(extended x) { return x87::cosine(reduced(x)); }
extended tangent(extended x) { return x87::one_and_tangent(reduced(x)).below; }

// The sine goes in last: it is what stays when both name one register.
void sine_and_cosine(extended &fp, uint16_t extension) {
    const extended cosine_of_source = cosine(latch.source);
    fp_reg[extension & 7] = mac_nan_for(cosine_of_source, x87::status());
    assign<of_source<sine>, INVALID_UNDERFLOW_INEXACT, SOURCE>(fp);
}

// Exponent and mantissa.

extended exponent_of(extended x) { return x == 0 ? x : x87::significand_and_exponent(x).below; }
extended mantissa_of(extended x) { return x87::significand_and_exponent(x).top; }

template <extended (*part)(extended)>
void extract(extended &fp, uint16_t) {
    if (!std::isinf(latch.source)) return assign<of_source<part>, NONE, SOURCE>(fp);
    fp = x87::from_bits(RESET_NAN);
    sw = SW_NAN | SW_IE;
}

extended scale(extended x, extended power) { return std::isinf(x) && !std::isnan(power) ? x : x87::scale(x, power); }

// Remainders.

template <bool Nearest>
extended remainder(extended dividend, extended divisor) {
    const bool negative = std::signbit(dividend) != std::signbit(divisor);
    uint16_t status;
    do status = x87::partial_remainder<Nearest>(dividend, divisor);
    while (status & SW_C2);
    sw_quotient = (negative << 7 | bool(status & SW_C0) << 2 | bool(status & SW_C3) << 1 | bool(status & SW_C1)) << 16;
    return dividend;
}

// Comparisons.

void compare(extended &fp, uint16_t) {
    latch_operands(fp);
    const extended destination = latch.destination, source = latch.source;
    if (!(std::isinf(destination) || std::isinf(source)) || std::isunordered(destination, source)) {
        extended difference = x87::subtract(destination, source);
        const uint32_t status = classify(difference, NONE);
        if ((sw & SW_CLASS) == SW_NAN) [[unlikely]]
            take_nan(difference, status, &latch.destination, latch.source);
        return;
    }

    // Equal infinities have no difference, and that of unequal ones must not read as infinite.
    if (destination == source)
        sw = destination < 0 ? SW_ZERO | SW_NEGATIVE : SW_ZERO;
    else
        sw = destination < source ? SW_NORMAL | SW_NEGATIVE : SW_NORMAL;
}

void test(extended &, uint16_t) {
    const uint32_t status = classify(latch.source, NONE);
    if ((sw & SW_CLASS) == SW_NAN) [[unlikely]] {
        extended nan;
        take_nan(nan, status, nullptr, latch.source);
    }
}

struct Operation {
    int opmode;
    Routine routine;
    int opmodes = 1;
};

constexpr Operation operations[] = {
    {0x00, fpuop<move<copy>>},                             // FMOVE
    {0x01, monadic<x87::round, INEXACT>},                  // FINT
    {0x02, library<sinhl>},                                // FSINH
    {0x03, monadic<round_to_zero, INEXACT>},               // FINTRZ
    {0x04, monadic<x87::square_root, INVALID_INEXACT>},    // FSQRT
    {0x06, library<log1pl>},                               // FLOGNP1
    {0x08, library<expm1l>},                               // FETOXM1
    {0x09, library<tanhl>},                                // FTANH
    {0x0A, library<atanl>},                                // FATAN
    {0x0C, library<asinl>},                                // FASIN
    {0x0D, library<atanhl>},                               // FATANH
    {0x0E, monadic<sine, INVALID_INEXACT>},                // FSIN
    {0x0F, monadic<tangent, INVALID_UNDERFLOW_INEXACT>},   // FTAN
    {0x10, library<expl>},                                 // FETOX
    {0x11, library<exp2l>},                                // FTWOTOX
    {0x12, library<exp10l>},                               // FTENTOX
    {0x14, library<logl>},                                 // FLOGN
    {0x15, library<log10l>},                               // FLOG10
    {0x16, library<log2l>},                                // FLOG2
    {0x18, fpuop<move<x87::absolute>>},                    // FABS
    {0x19, library<coshl>},                                // FCOSH
    {0x1A, fpuop<move<x87::negate>>},                      // FNEG
    {0x1C, library<acosl>},                                // FACOS
    {0x1D, monadic<cosine, INVALID_INEXACT>},              // FCOS
    {0x1E, fpuop<extract<exponent_of>>},                   // FGETEXP
    {0x1F, fpuop<extract<mantissa_of>>},                   // FGETMAN
    {0x20, dyadic<x87::divide, ALL>},                      // FDIV
    {0x21, dyadic<remainder<false>, INVALID_UNDERFLOW>},   // FMOD
    {0x22, dyadic<x87::add, INVALID_RANGE_INEXACT>},       // FADD
    {0x23, dyadic<x87::multiply, ALL>},                    // FMUL
    {0x24, dyadic<in_single<x87::divide>, ALL>},           // FSGLDIV
    {0x25, dyadic<remainder<true>, INVALID_UNDERFLOW>},    // FREM
    {0x26, dyadic<scale, RANGE>},                          // FSCALE
    {0x27, dyadic<in_single<x87::multiply>, ALL>},         // FSGLMUL
    {0x28, dyadic<x87::subtract, INVALID_RANGE_INEXACT>},  // FSUB
    {0x30, fpuop<sine_and_cosine>, 8},                     // FSINCOS, with the cosine's register in the opmode
    {0x38, fpuop<compare>},                                // FCMP
    {0x3A, fpuop<test>},                                   // FTST
};

// The constant ROM.

template <extended value, uint32_t status>
void load_constant(uint32_t, uint16_t extension) {
    named_register(extension) = value;
    sw = status;
}

template <extended value>
constexpr Routine exact = load_constant<value, value == 0 ? SW_ZERO : SW_NORMAL>;

template <extended value>
constexpr Routine rounded = load_constant<value, SW_NORMAL | SW_PE>;

// Those written as doubles have a double's precision only.
constexpr Operation constants[] = {
    {0x00, rounded<std::numbers::pi_v<extended>>},
    {0x0B, rounded<0.30102999566398119521373889472449L>},  // log10(2)
    {0x0C, rounded<extended{std::numbers::e}>},
    {0x0D, rounded<std::numbers::log2e_v<extended>>},
    {0x0E, rounded<extended{1 / std::numbers::ln10}>},  // log10(e)
    {0x0F, exact<0.0L>},
    {0x30, rounded<std::numbers::ln2_v<extended>>},
    {0x31, rounded<extended{std::numbers::ln10}>},
    {0x32, exact<1.0L>},
    {0x33, exact<1e1L>},
    {0x34, exact<1e2L>},
    {0x35, exact<1e4L>},
    {0x36, rounded<1e8L>},
    {0x37, rounded<1e16L>},
    {0x38, rounded<extended{1e32}>},
    {0x39, rounded<extended{1e64}>},
    {0x3A, rounded<extended{1e128}>},
    {0x3B, rounded<extended{1e256}>},
    {0x3C, rounded<1e512L>},
    {0x3D, rounded<1e1024L>},
    {0x3E, rounded<1e2048L>},
    {0x3F, rounded<1e4096L>},
};

Routine find(const auto &table, int opmode) {
    for (const Operation &row : table)
        if (opmode >= row.opmode && opmode < row.opmode + row.opmodes) return row.routine;
    return fpuop_illg;
}

}  // namespace

Routine operation_routine(int opmode) { return find(operations, opmode); }

Routine constant_routine(int offset) { return find(constants, offset); }

// Does the last operation once more, this time with the host's flags clear.
void settle_inexact() {
    if (!(sw & SW_PE_UNSURE)) return;
    const x87::ControlWord control(cw);
    x87::clear_exceptions();
    const extended result = latch.compute(latch.destination, latch.source);
    sw = (sw & ~(SW_PE_UNSURE | SW_PE)) | (x87::examine(result) & SW_PE);
}

}  // namespace fpu
