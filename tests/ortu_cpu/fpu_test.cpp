/*
 * Executes single FPU instructions on the emulated Mac and checks the registers, memory, FPSR and
 * traps they leave, then runs whole compiled programs. The fixture writes an instruction's words
 * at CODE, jumps there and steps once. Operands are either put straight into fp_reg or written as
 * longwords at DATA with A0 pointing to them. The status is read by an instruction that overwrites
 * D7, and its accrued bits last until they are written, so a test that compares all of the FPSR
 * clears it first. Many expected values come from the host's own long double, whose format is the
 * x87's.
 */
#include <gmock/gmock.h>

#include <cfenv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "ortu_cpu/fpu.h"
#include "ortu_cpu/fpu_state.h"
#include "ortu_cpu/test_cpu.h"
#include "support/process.h"
#include "support/scratch.h"

namespace {

using fpu::fp_reg;
using testing::ElementsAre;
using Words = std::vector<uint16_t>;
using Longs = std::vector<uint32_t>;

constexpr uint32_t CODE = TestCpu::CODE, DATA = 0x7000;
constexpr extended INF = INFINITY, NO_NUMBER = NAN;

// Effective addresses, as the opcodes of a general instruction.
enum : uint16_t { D0 = 0xF200, A0 = 0xF208, AT_A0 = 0xF210, A0_UP = 0xF218, A0_DOWN = 0xF220, IMMEDIATE = 0xF23C };
// In the order of the instruction's three-bit format field, since load and store shift these
// values straight into the extension word.
enum Format { L, S, X, P, W, D, B };
// The low seven bits of the extension word. In FSINCOS the lowest three name the register for the
// cosine, so FSINCOS + 5 leaves it in FP5.
enum Opmode {
    FMOVE = 0x00,
    FINT = 0x01,
    FSINH = 0x02,
    FINTRZ = 0x03,
    FSQRT = 0x04,
    FLOGNP1 = 0x06,
    FETOXM1 = 0x08,
    FTANH = 0x09,
    FATAN = 0x0A,
    FASIN = 0x0C,
    FATANH = 0x0D,
    FSIN = 0x0E,
    FTAN = 0x0F,
    FETOX = 0x10,
    FTWOTOX = 0x11,
    FTENTOX = 0x12,
    FLOGN = 0x14,
    FLOG10 = 0x15,
    FLOG2 = 0x16,
    FABS = 0x18,
    FCOSH = 0x19,
    FNEG = 0x1A,
    FACOS = 0x1C,
    FCOS = 0x1D,
    FGETEXP = 0x1E,
    FGETMAN = 0x1F,
    FDIV = 0x20,
    FMOD = 0x21,
    FADD = 0x22,
    FMUL = 0x23,
    FSGLDIV = 0x24,
    FREM = 0x25,
    FSCALE = 0x26,
    FSGLMUL = 0x27,
    FSUB = 0x28,
    FSINCOS = 0x30,
    FCMP = 0x38,
    FTST = 0x3A,
};

// The FPSR: conditions, then each exception with the bit it accrues in.
enum : uint32_t {
    N = 0x08000000,
    Z = 0x04000000,
    I = 0x02000000,
    UNORDERED = 0x01000000,
    // Each value joins a bit of the exception byte with its bit in the accrued byte: INEX is
    // 0x0200 with 0x08. BSUN, SIGNAL and OPERR accrue in the same bit, 0x80, so that bit alone
    // cannot tell them apart.
    BSUN = 0x8080,
    SIGNAL = 0x4080,
    OPERR = 0x2080,
    OVFL = 0x1040,
    UNFL = 0x0820,
    DZ = 0x0410,
    INEX = 0x0208,
    // Masks the accrued byte: OPERR & ~ACCRUED is the exception without its lasting trace, and
    // INEX & ACCRUED is the trace alone.
    ACCRUED = 0xFF,
};
// The FPCR.
enum : uint32_t { TO_ZERO = 0x10, DOWN = 0x20, UP = 0x30, SINGLE = 0x40, DOUBLE = 0x80 };

// Bits 7 to 9, the destination register, stay zero and so mean FP0. For example, load(W) is 0x4000
// | 4 << 10 = 0x5000.
constexpr uint16_t load(Format format, int opmode = FMOVE) { return 0x4000 | format << 10 | opmode; }
// The source is FP0 unless the caller adds another register number, shifted left by 7.
constexpr uint16_t store(Format format) { return 0x6000 | format << 10; }

// One NaN is as good as another here, so tests of a NaN's bits look at memory instead. Zeros must
// agree in sign, which == would not notice.
MATCHER_P(Is, expected, testing::PrintToString(expected)) {
    if (std::isnan(extended(expected))) return std::isnan(arg);
    return arg == expected && std::signbit(arg) == std::signbit(extended(expected));
}

// Gives each test a fresh CPU and the helpers to run one instruction at a time. The helpers use D7
// for the status and A0 for the data, so a test has to set those registers after calling them if
// it needs other values there.
class Fpu : public testing::Test {
protected:
    // Executes one instruction, and returns how far from its start the PC has gone.
    int execute(const Words &words) {
        for (size_t i = 0; i < words.size(); ++i) mac_wput(CODE + 2 * i, words[i]);
        m68k_jump(CODE);
        cpu.step();
        // Negative after a backward branch, and the distance to a handler after a trap.
        return m68k_current_pc() - CODE;
    }

    // For instructions that should simply fall through. The PC must end just after the last word,
    // which catches both a trap and a wrongly decoded length.
    void run(const Words &words) { EXPECT_EQ(execute(words), 2 * words.size()); }

    // The step that takes an exception ends on its handler, before anything there has run.
    // Handlers lie two bytes apart.
    static bool took(Vector vector) { return m68k_current_pc() == TestCpu::HANDLERS + 2 * vector; }

    // FP0 and the source FP1, leaving the result in FP0.
    extended operate(int opmode, extended destination, extended source) {
        fp_reg[0] = destination;
        fp_reg[1] = source;
        // The 1 << 10 names FP1 as the source, and the destination field is zero for FP0: FADD
        // becomes 0x0422.
        run({D0, uint16_t(1 << 10 | opmode)});
        return fp_reg[0];
    }

    uint32_t fpsr() {
        // Moves the FPSR to D7 as Mac code would, so the checks see the architectural value and
        // not how the emulator keeps it.
        run({D0 + 7, 0xA800});
        return regs.d[7];
    }
    // The operand is a 32-bit immediate, upper word first.
    void set_fpsr(uint32_t value) { run({IMMEDIATE, 0x8800, uint16_t(value >> 16), uint16_t(value)}); }
    // The upper word of the operand is zero. Zero in the lower one means rounding to nearest in
    // extended precision; a direction and a precision can be joined with |.
    void set_fpcr(uint16_t value) { run({IMMEDIATE, 0x9000, 0, value}); }

    // Leaves A0 on the data.
    static void put_data(const Longs &longs) {
        regs.a[0] = DATA;
        for (size_t i = 0; i < longs.size(); ++i) mac_lput(DATA + 4 * i, longs[i]);
    }
    static Longs longs_at(uint32_t address, size_t count) {
        Longs longs;
        while (longs.size() < count) longs.push_back(mac_lget(address + 4 * longs.size()));
        return longs;
    }

    // A new fixture object, and so a new CPU, is made for each test.
    TestCpu cpu{3, true};
};

TEST_F(Fpu, OperationsGiveTheirResultsAndStatus) {
    // The destination is the left operand, so FDIV with 1 and 3 is 1 / 3. FTST and FCMP must leave
    // it unchanged. The remainders report their quotient in bits 16 to 23, sign on top: -13 by 2
    // gives -6, hence 0x86. FREM rounds 7 / -2 to the even -4, which leaves -1. FSCALE truncates
    // its factor, so 3 scaled by -2.9 is 3 / 4.
    const struct {
        int opmode;
        extended destination, source, result;
        uint32_t status;
    } cases[] = {
        {FMOVE, 5, -0.0L, -0.0L, N | Z},
        {FABS, 5, -INF, INF, I},
        {FNEG, 5, 2, -2, N},
        {FINT, 0, 2.5, 2, INEX},
        {FINTRZ, 0, -2.75, -2, N | INEX},
        {FSQRT, 0, 6.25, 2.5, 0},
        {FSQRT, 0, -1, NO_NUMBER, UNORDERED | OPERR},
        {FADD, 1, 0x1p-70L, 1, INEX},
        {FADD, INF, -INF, NO_NUMBER, UNORDERED | OPERR},
        {FSUB, 1, 3, -2, N},
        {FSUB, -LDBL_MAX, LDBL_MAX, -INF, N | I | OVFL | INEX},
        {FMUL, LDBL_MIN, LDBL_MIN, 0, Z | UNFL | INEX},
        {FDIV, 1, 3, 1 / 3.0L, INEX},
        {FDIV, 1, 0, INF, I | DZ},
        {FSGLDIV, 1, 3, 1 / 3.0f, INEX},
        {FSGLMUL, 4097, 4097, 4097.0f * 4097.0f, INEX},
        {FMOD, 7, 2, 1, 0x030000},
        {FMOD, -13, 2, -1, N | 0x860000},
        {FMOD, 0x1p1000L, 3, 1, 0x050000},
        {FREM, 7, -2, -1, N | 0x840000},
        {FSCALE, 3, -2.9, 0.75, 0},
        {FSCALE, 1, 20000, INF, I | OVFL},
        {FSCALE, -INF, 3, -INF, N | I},
        {FSCALE, INF, -INF, INF, I},
        {FGETEXP, 0, 0.375, -2, N},
        {FGETEXP, 5, -0.0L, -0.0L, N | Z},
        {FGETEXP, 0, INF, NO_NUMBER, UNORDERED | (OPERR & ~ACCRUED)},
        {FGETMAN, 0, -12, -1.5, N},
        {FGETMAN, 5, 0, 0, Z},
        {FGETMAN, 0, -INF, NO_NUMBER, UNORDERED | (OPERR & ~ACCRUED)},
        {FETOX, 0, 1000, expl(1000), 0},
        {FETOX, 0, 12000, INF, I},
        {FLOGN, 0, 0, -INF, N | I},
        {FTAN, 0, INF, NO_NUMBER, UNORDERED | OPERR},
        {FTST, 5, -INF, 5, N | I},
        {FCMP, 1, 0x1p70L, 1, N},
        {FCMP, 1, INF, 1, N},
        {FCMP, -INF, 1, -INF, N},
        {FCMP, INF, -INF, INF, 0},
        {FCMP, INF, INF, INF, Z},
        {FCMP, -INF, -INF, -INF, N | Z},
        {FCMP, INF, NO_NUMBER, INF, UNORDERED},
        {FCMP, NO_NUMBER, -INF, NO_NUMBER, UNORDERED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.opmode << " of " << c.destination << " and " << c.source);
        // Without this the accrued bits of the case before would turn up in the comparison.
        set_fpsr(0);
        EXPECT_THAT(operate(c.opmode, c.destination, c.source), Is(c.result));
        EXPECT_EQ(fpsr(), c.status);
    }
}

TEST_F(Fpu, FunctionsAreTheRightOnes) {
    const std::pair<Opmode, double (*)(double)> cases[] = {
        {FSINH, sinh},   {FLOGNP1, log1p}, {FETOXM1, expm1}, {FTANH, tanh}, {FATAN, atan},   {FASIN, asin},
        {FATANH, atanh}, {FSIN, sin},      {FTAN, tan},      {FETOX, exp},  {FTWOTOX, exp2}, {FTENTOX, exp10},
        {FLOGN, log},    {FLOG10, log10},  {FLOG2, log2},    {FCOSH, cosh}, {FACOS, acos},   {FCOS, cos},
    };
    // 0.625 lies in the domain of each function listed, the inverse ones included. The 9 in the
    // destination would show if the wrong operand were used. The comparison allows for the last
    // places of a double.
    for (const auto &[opmode, function] : cases) EXPECT_DOUBLE_EQ(operate(opmode, 9, 0.625), function(0.625)) << opmode;
}

// Where the x87 would give its own NaN, negative and with a mantissa of 0xC000...
TEST_F(Fpu, InvalidOperationsGiveTheDefaultNan) {
    const struct {
        int opmode;
        extended destination, source;
    } cases[] = {
        {FDIV, 0, -0.0L},  {FDIV, INF, -INF}, {FADD, INF, -INF},      {FSUB, -INF, -INF}, {FMUL, -0.0L, INF},
        {FSQRT, 0, -1},    {FMOD, -INF, 2},   {FREM, 1, 0},           {FSCALE, 0, INF},   {FSIN, 0, INF},
        {FCOS, 0, -INF},   {FTAN, 0, INF},    {FSINCOS + 2, 0, -INF}, {FGETEXP, 0, INF},  {FLOGN, 0, -1},
        {FLOG10, 0, -INF}, {FLOG2, 0, -1},    {FLOGNP1, 0, -2},       {FASIN, 0, 2},      {FACOS, 0, -2},
        {FATANH, 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.opmode << " of " << c.destination << " and " << c.source);
        set_fpsr(0);
        // FSINCOS + 2 puts its cosine in FP2, which is checked as well, so an old NaN must not
        // remain there.
        fp_reg[2] = 0;
        operate(c.opmode, c.destination, c.source);
        // The default NaN is positive, so N has to be clear.
        EXPECT_EQ(fpsr() & (N | Z | I | UNORDERED), UNORDERED);
        for (const int fp : {0, c.opmode == FSINCOS + 2 ? 2 : 0}) {
            // Clears the NaN stored by the pass before, which would otherwise hide a store that
            // wrote nothing.
            put_data(Longs(3));
            run({AT_A0, uint16_t(store(X) | fp << 7)});
            EXPECT_THAT(longs_at(DATA, 3), ElementsAre(0x7FFF0000, 0xFFFFFFFF, 0xFFFFFFFF)) << "FP" << fp;
        }
        run({AT_A0, store(D)});
        EXPECT_THAT(longs_at(DATA, 2), ElementsAre(0x7FFFFFFF, 0xFFFFFFFF));
        run({AT_A0, store(S)});
        EXPECT_EQ(mac_lget(DATA), 0x7FFFFFFF);
    }
}

TEST_F(Fpu, NansPassThroughWhole) {
    // The mantissa comes first, then sign and exponent. In the Mac's memory format 16 unused bits
    // follow the exponent, so 0xFFFF becomes 0xFFFF0000. A signalling NaN becomes quiet by setting
    // bit 62 of the mantissa, 0x8000... to 0xC000..., with the remaining bits kept.
    const x87::Bits quiet = {0xC000000000000123, 0xFFFF}, signalling = {0x8000000000000456, 0x7FFF};
    const Longs quiet_longs = {0xFFFF0000, 0xC0000000, 0x123}, quieted_longs = {0x7FFF0000, 0xC0000000, 0x456};
    const struct {
        int opmode;
        x87::Bits source;
        const Longs &result;
    } cases[] = {
        {FADD, quiet, quiet_longs},         {FSQRT, quiet, quiet_longs},        {FLOGN, quiet, quiet_longs},
        {FETOX, quiet, quiet_longs},        {FATANH, quiet, quiet_longs},       {FMUL, signalling, quieted_longs},
        {FLOG2, signalling, quieted_longs}, {FSINH, signalling, quieted_longs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.opmode << " of " << c.source.mantissa);
        // Loading and storing 80-bit values does not quiet a signalling NaN on the x87, so the
        // bits reach fp_reg as they are.
        operate(c.opmode, 1, x87::from_bits(c.source));
        // N follows the sign of the NaN, and no other condition may accompany UNORDERED.
        EXPECT_EQ(fpsr() & (N | Z | I | UNORDERED),
                  UNORDERED | (c.source.sign_exponent & x87::Bits::SIGN ? N : uint32_t{0}));
        put_data(Longs(3));
        run({AT_A0, store(X)});
        EXPECT_EQ(longs_at(DATA, 3), c.result);
    }
}

// A signalling NaN is made quiet and reports SNAN, and of two NaNs the destination's is the result.
TEST_F(Fpu, NanOperandsGiveThe68881sResult) {
    // FMOVEM copies registers bit by bit without touching the FPSR, so operands and results pass
    // unchanged and the status is the tested instruction's own.
    constexpr uint16_t FMOVEM_IN = 0xD000, FMOVEM_OUT = 0xF000, FP0 = 0x80, FP1 = 0x40;
    // Each image is a longword with sign and exponent in its upper half, then 64 bits of mantissa
    // with an explicit integer bit. In single_quieted the lowest fraction bit of the single has
    // moved to bit 8 of the upper mantissa longword, and the quiet bit has been added: 0xC0000100.
    const Longs one = {0x3FFF0000, 0x80000000, 0}, two = {0x40000000, 0x80000000, 0},
                four = {0x40010000, 0x80000000, 0}, half = {0x3FFE0000, 0x80000000, 0}, zero = {0, 0, 0},
                denormal = {0, 0, 1}, quiet = {0x7FFF0000, 0xC0000000, 0x123},
                larger_quiet = {0xFFFF0000, 0xFFFF0000, 0}, signalling = {0xFFFF0000, 0x80000000, 0x456},
                quieted = {0xFFFF0000, 0xC0000000, 0x456}, single_quieted = {0xFFFF0000, 0xC0000100, 0};
    // The empty value says that the source goes through FP1 instead of being converted from memory
    // by the tested instruction.
    constexpr std::optional<Format> FP1_SOURCE;
    const struct {
        const char *name;
        int opmode;
        const Longs &destination;
        std::optional<Format> format;  // of the source in memory, or FP1
        Longs source, result;
        uint32_t status;
    } cases[] = {
        {"a signalling source", FADD, one, FP1_SOURCE, signalling, quieted, N | UNORDERED | SIGNAL},
        {"a signalling destination", FSUB, signalling, FP1_SOURCE, quiet, quieted, N | UNORDERED | SIGNAL},
        {"a quiet destination", FDIV, quiet, FP1_SOURCE, signalling, quiet, UNORDERED | SIGNAL},
        {"two quiet NaNs", FADD, quiet, FP1_SOURCE, larger_quiet, quiet, UNORDERED},
        {"two quiet NaNs the other way", FMUL, larger_quiet, FP1_SOURCE, quiet, larger_quiet, N | UNORDERED},
        {"two NaNs scaled", FSCALE, quiet, FP1_SOURCE, larger_quiet, quiet, UNORDERED},
        {"a signalling root", FSQRT, larger_quiet, FP1_SOURCE, signalling, quieted, N | UNORDERED | SIGNAL},
        {"a root over a NaN", FSQRT, larger_quiet, FP1_SOURCE, four, two, 0},
        {"a signalling sinh", FSINH, one, FP1_SOURCE, signalling, quieted, N | UNORDERED | SIGNAL},
        {"a signalling move", FMOVE, one, FP1_SOURCE, signalling, quieted, N | UNORDERED | SIGNAL},
        {"a signalling comparison", FCMP, one, FP1_SOURCE, signalling, one, N | UNORDERED | SIGNAL},
        {"compared NaNs", FCMP, quiet, FP1_SOURCE, larger_quiet, quiet, UNORDERED},
        {"a signalling test", FTST, one, FP1_SOURCE, signalling, one, N | UNORDERED | SIGNAL},
        {"a denormal", FMUL, half, FP1_SOURCE, denormal, zero, Z | UNFL | INEX},
        {"a signalling single", FMOVE, one, S, {0xFF800001}, single_quieted, N | UNORDERED | SIGNAL},
        {"a signalling single compared", FCMP, one, S, {0xFF800001}, one, N | UNORDERED | SIGNAL},
        {"a signalling double", FADD, quiet, D, {0x7FF00000, 1}, quiet, UNORDERED | SIGNAL},
        {"a signalling extended", FMOVE, one, X, signalling, quieted, N | UNORDERED | SIGNAL},
        {"a signalling exponential", FETOX, one, X, signalling, quieted, N | UNORDERED | SIGNAL},
        {"a denormal double", FMOVE, one, D, {0, 1}, {0x3BCD0000, 0x80000000, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_fpsr(0);
        put_data(c.destination);
        run({AT_A0, FMOVEM_IN | FP0});
        // Overwrites the destination's image at DATA, which is already in FP0 by now.
        put_data(c.source);
        if (c.format) {
            run({AT_A0, load(*c.format, c.opmode)});
        } else {
            run({AT_A0, FMOVEM_IN | FP1});
            run({D0, uint16_t(1 << 10 | c.opmode)});
        }
        EXPECT_EQ(fpsr(), c.status);
        run({AT_A0, FMOVEM_OUT | FP0});
        EXPECT_EQ(longs_at(DATA, 3), c.result);
    }

    // The payload 0x456 lies below the last bit that either format keeps, so only the sign, the
    // exponent and the quiet bit remain.
    const std::pair<Format, Longs> stores[] = {{S, {0xFFC00000}}, {D, {0xFFF80000, 0}}};
    for (const auto &[format, data] : stores) {
        SCOPED_TRACE(format);
        set_fpsr(0);
        put_data(signalling);
        run({AT_A0, FMOVEM_IN | FP0});
        run({AT_A0, store(format)});
        EXPECT_EQ(longs_at(DATA, data.size()), data);
        // A store reports the exception but sets no condition bits, although the value is a
        // negative NaN.
        EXPECT_EQ(fpsr(), SIGNAL);
    }
}

// The maths library sees the whole source, whatever the rounding, and its result is rounded as the Mac asks.
TEST_F(Fpu, FunctionsWorkInExtendedPrecision) {
    // Worked out here at run time by the same library, and not by the compiler.
    const volatile extended huge = 1e400L, tiny = 1e-400L, far = 11000, near = 0x1p-80L;
    for (const uint16_t rounding : {0, int(TO_ZERO), int(DOWN), int(UP)}) {
        SCOPED_TRACE(rounding);
        set_fpcr(rounding);
        // 1e400 and 1e-400 lie outside the range of a double, so a detour through one would give
        // an infinity. The expected values do not vary with the rounding asked for, as the library
        // is to run under the host's own.
        EXPECT_EQ(operate(FLOGN, 0, huge), logl(huge));
        EXPECT_EQ(operate(FLOG10, 0, tiny), log10l(tiny));
        EXPECT_EQ(operate(FETOX, 0, -far), expl(-far));
        EXPECT_EQ(operate(FCOSH, 0, -far), coshl(far));
        EXPECT_EQ(operate(FLOGNP1, 0, near), log1pl(near));
        EXPECT_EQ(operate(FTWOTOX, 0, 16000), 0x1p16000L);
    }

    // Beyond the range, the rounding chooses between the infinity and the largest number, as for any overflow. At a
    // pole the infinity is exact.
    const struct {
        uint16_t fpcr;
        extended above, below;
    } overflows[] = {
        {0, INF, -INF},
        {TO_ZERO, LDBL_MAX, -LDBL_MAX},
        {DOWN, LDBL_MAX, -INF},
        {UP, INF, -LDBL_MAX},
    };
    for (const auto &c : overflows) {
        SCOPED_TRACE(c.fpcr);
        set_fpcr(c.fpcr);
        // The largest extended number is about e^11356, so 12000 overflows.
        EXPECT_THAT(operate(FETOX, 0, 12000), Is(c.above));
        EXPECT_THAT(operate(FTENTOX, 0, 5000), Is(c.above));
        EXPECT_THAT(operate(FCOSH, 0, -12000), Is(c.above));
        EXPECT_THAT(operate(FSINH, 0, -12000), Is(c.below));
        // Here the infinity is the exact answer, not an overflow, so the same value is expected in
        // all four roundings.
        EXPECT_THAT(operate(FETOX, 0, INF), Is(INF));
        EXPECT_THAT(operate(FLOGN, 0, 0), Is(-INF));
        EXPECT_THAT(operate(FLOGNP1, 0, -1), Is(-INF));
        EXPECT_THAT(operate(FATANH, 0, 1), Is(INF));
        EXPECT_THAT(operate(FATANH, 0, -1), Is(-INF));
    }
    set_fpcr(TO_ZERO | SINGLE);
    const extended e = operate(FETOX, 0, 1);
    // The result must be a single, below the true e but by less than 2^-22, the spacing of singles
    // between 2 and 4. That is truncation to single precision.
    EXPECT_EQ(e, float(e));
    EXPECT_LT(e, expl(1));
    EXPECT_GT(e, expl(1) - 0x1p-22L);
}

TEST_F(Fpu, HugeAnglesAreReduced) {
    // The x87's own sine, cosine and tangent refuse angles of 2^63 and above, so the larger values
    // here need a reduction beforehand.
    for (const extended angle : {0.5L, 0x1p63L, -1e22L, LDBL_MAX}) {
        SCOPED_TRACE(angle);
        EXPECT_NEAR(operate(FSIN, 0, angle), sinl(angle), 1e-15);
        EXPECT_NEAR(operate(FCOS, 0, angle), cosl(angle), 1e-15);
        EXPECT_NEAR(operate(FTAN, 0, angle), tanl(angle), 1e-13);
        EXPECT_NEAR(operate(FSINCOS + 5, 0, angle), sinl(angle), 1e-15);
        EXPECT_NEAR(fp_reg[5], cosl(angle), 1e-15);
        // Sine and cosine are both sent to FP0, and the sine must be what remains.
        EXPECT_NEAR(operate(FSINCOS + 0, 0, angle), sinl(angle), 1e-15);
    }
}

TEST_F(Fpu, ConstantRom) {
    const extended inexact[] = {1e8L, 1e16L, 1e32, 1e64, 1e128, 1e256, 1e512L, 1e1024L, 1e2048L, 1e4096L};
    // Maps each valid offset to its constant and status. An offset not listed is expected to trap.
    std::map<int, std::pair<extended, uint32_t>> rom = {
        {0x00, {acosl(-1), INEX}},
        {0x0B, {log10l(2), INEX}},
        {0x0C, {exp(1.0), INEX}},
        {0x0D, {M_LOG2El, INEX}},
        {0x0E, {1 / log(10.0), INEX}},
        {0x0F, {0, Z}},
        {0x30, {logl(2), INEX}},
        {0x31, {log(10.0), INEX}},
        {0x32, {1, 0}},
        {0x33, {10, 0}},
        {0x34, {100, 0}},
        {0x35, {1e4, 0}},
    };
    // Continues the powers 10, 100 and 1e4 at 0x33 to 0x35, the exponent doubling each time: 0x36
    // is 1e8 and 0x3F is 1e4096.
    for (int i = 0; i < 10; ++i) rom[0x36 + i] = {inexact[i], INEX};

    for (int offset = 0; offset < 0x80; ++offset) {
        SCOPED_TRACE(offset);
        // Loads the constant into FP3. Uses execute and not run, because most offsets are refused
        // and so do not end after the two words.
        execute({D0, uint16_t(0x5C00 | 3 << 7 | offset)});
        ASSERT_EQ(took(VECTOR_LINE_F), !rom.contains(offset));
        if (!rom.contains(offset)) continue;
        EXPECT_EQ(fp_reg[3], rom[offset].first);
        // The exception is expected without its accrued bit. The loop never clears the FPSR, so a
        // constant that did accrue would show up at the next one.
        EXPECT_EQ(fpsr(), rom[offset].second & ~ACCRUED);
    }
}

// The hexadecimal constants spell out the last bit kept: rounding down in single precision gives
// 0xA.AAAAA for a third but 0xA.AAAAB for minus a third, the one further from zero.
TEST_F(Fpu, RoundingAndPrecisionTakeEffect) {
    const struct {
        uint16_t fpcr;
        extended third, minus_third;
        int rounded, minus_rounded;  // of 1.75
    } cases[] = {
        {0, 0xA.AAAAAAAAAAAAAABp-5L, -0xA.AAAAAAAAAAAAAABp-5L, 2, -2},
        {TO_ZERO, 0xA.AAAAAAAAAAAAAAAp-5L, -0xA.AAAAAAAAAAAAAAAp-5L, 1, -1},
        {DOWN | SINGLE, 0xA.AAAAAp-5L, -0xA.AAAABp-5L, 1, -2},
        {UP | DOUBLE, 0x1.5555555555556p-2L, -0x1.5555555555555p-2L, 2, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fpcr);
        set_fpcr(c.fpcr);
        // These two change the control word for themselves alone.
        EXPECT_EQ(operate(FINTRZ, 0, 1.75), 1);
        operate(FSGLMUL, 1, 1);

        EXPECT_EQ(operate(FDIV, 1, 3), c.third);
        EXPECT_EQ(operate(FDIV, -1, 3), c.minus_third);
        EXPECT_EQ(operate(FINT, 0, 1.75), c.rounded);
        // Storing as an integer must round by the FPCR too: -1.75 becomes -2 to nearest or down,
        // and -1 towards zero or up.
        fp_reg[0] = -1.75;
        run({D0, store(L)});
        EXPECT_EQ(int32_t(regs.d[0]), c.minus_rounded);
    }
}

TEST_F(Fpu, InexactTellsOfTheLastInstructionAndAccrues) {
    constexpr uint32_t EARLIER = INEX & ACCRUED;
    operate(FDIV, 1, 3);
    // A quarter is exact, so the exception bit of the division before must go while its accrued
    // bit stays.
    operate(FDIV, 1, 4);
    EXPECT_EQ(fpsr(), EARLIER);
    operate(FDIV, 1, 3);
    EXPECT_EQ(fpsr(), INEX);
    operate(FMOVE, 0, 2);
    EXPECT_EQ(fpsr(), EARLIER);

    operate(FDIV, 1, 3);
    operate(FADD, 1, 0x1p-40L);
    // Changes the precision between the sum and the reading of its status. 1 + 2^-40 fits in
    // extended precision but not in single, so a status judged by the new setting would be wrong.
    set_fpcr(SINGLE);
    EXPECT_EQ(fpsr(), EARLIER) << "the sum was exact at the precision it was made in";

    operate(FDIV, 1, 3);
    // The precision is single by now, so the quotient in FP0 already is one, and storing it loses
    // nothing.
    run({D0, store(S)});
    EXPECT_EQ(fpsr(), EARLIER);

    operate(FDIV, 1, 0);
    // An exact sum clears the exception byte, and the accrued traces of both the inexact and the
    // zero division remain.
    operate(FADD, 1, 1);
    EXPECT_EQ(fpsr(), (INEX | DZ) & ACCRUED);
}

TEST_F(Fpu, StatusDoesNotDependOnWhatHasAccrued) {
    const extended values[] = {0, -1, 3, 0.3L, 0x1p63L, -LDBL_MAX, LDBL_MIN / 3, INF, NO_NUMBER};
    // Returns the status of one operation, run after either an inexact or an exact division.
    // Leaves out the accrued inexact bit, the only one in which the two histories may differ.
    const auto status_of = [&](int opmode, extended destination, extended source, bool after_inexact) {
        set_fpsr(0);
        // 1 / 3 leaves an inexact trace, 1 / 1 does not.
        operate(FDIV, 1, after_inexact ? 3 : 1);
        operate(opmode, destination, source);
        const extended result = fp_reg[0];
        const uint32_t status = fpsr();
        // Reading the status must not disturb the result, should the emulator have to work the
        // status out at that moment.
        EXPECT_THAT(fp_reg[0], Is(result));
        // Without an inexact past, the host's flag is this operation's own and accrues as it stands.
        if (!after_inexact) {
            // With nothing accrued before, the exception and its accrued bit have to be both set
            // or both clear.
            EXPECT_EQ(status & INEX, status & INEX & ACCRUED ? INEX : uint32_t{0});
        }
        return status & ~(INEX & ACCRUED);
    };
    for (const uint16_t fpcr : {0u, DOWN | SINGLE}) {
        set_fpcr(fpcr);
        for (const int opmode :
             {FINT, FINTRZ, FSQRT, FSIN, FTAN, FCOS, FDIV, FADD, FMUL, FSGLDIV, FSGLMUL, FSUB, FSINCOS})
            for (const extended destination : values)
                for (const extended source : values)
                    ASSERT_EQ(status_of(opmode, destination, source, true),
                              status_of(opmode, destination, source, false))
                        << opmode << " of " << destination << " and " << source;
    }
}

TEST_F(Fpu, HostAndMacDoNotShareRoundingOrFlags) {
    // Volatile, so that the divisions below are made by the host at run time and not by the
    // compiler.
    volatile extended one = 1, three = 3, zero = 0;
    set_fpcr(TO_ZERO | SINGLE);
    operate(FDIV, 1, 3);
    EXPECT_EQ(fegetround(), FE_TONEAREST);
    // The host must still divide in extended precision, rounding to nearest, right after the Mac
    // has truncated to single.
    EXPECT_EQ(one / three, 1 / 3.0L);

    set_fpsr(0);
    // Raises the host's own divide-by-zero and inexact flags, which the exact 2 * 2 that follows
    // must not report as the Mac's.
    EXPECT_EQ(one / zero + one / three, INF);
    operate(FMUL, 2, 2);
    EXPECT_EQ(fpsr(), 0);

    // A thread that has never run the FPU gets the Mac's rounding all the same.
    std::thread([&] { EXPECT_EQ(operate(FDIV, 1, 3), 0xA.AAAAAp-5L); }).join();
}

TEST_F(Fpu, StatusReadsBackAsWritten) {
    EXPECT_EQ(fpsr(), 0);
    // Z wins over I, and UNORDERED over both. Writing ones throughout shows which bits exist: the
    // top four, bit 8 and the lowest three read as zero.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {N | Z, N | Z}, {I, I}, {Z | I, Z}, {0xFFFFFFFF, N | UNORDERED | 0xFFFEF8}, {0x0100, 0}, {0x4A50, 0x4A50},
    };
    for (const auto &[written, read] : cases) {
        set_fpsr(written);
        EXPECT_EQ(fpsr(), read);
    }
}

TEST_F(Fpu, ReadsEveryFormat) {
    // Words and bytes lie at the upper end of their longword, and what follows them must be
    // ignored. In packed decimal 0xC1230001 holds both signs, the exponent 123 and the first
    // digit, and sixteen more digits come after it.
    const struct {
        Format format;
        Longs data;
        extended value;
    } cases[] = {
        {L, {0x80000001}, -2147483647},
        {W, {0xFFFE1234}, -2},
        {B, {0x80123456}, -128},
        {S, {0xBFC00000}, -1.5},
        {D, {0x3FF00000, 1}, 1 + 0x1p-52L},
        {X, {0xBFFF1234, 0x80000000, 1}, -1 - 0x1p-63L},
        {X, {0x3FFF0000, 0x40000000, 0}, 0.5},
        {X, {0x80020000, 0, 1}, 0},
        {X, {0xC0000000, 0, 0}, -0.0L},
        {X, {0xFFFF0000, 0, 0}, -INF},
        {X, {0x7FFF0000, 0x40000000, 0}, NO_NUMBER},
        {P, {0xC1230001, 0x23456789, 0x01234567}, -1.2345678901234567e-123},
        {P, {0x00020001, 0x5A999999, 0}, 1.5},
        {P, {0x09990001, 0, 0}, INF},
        {P, {0xC9990001, 0, 0}, -0.0L},
        {P, {0xFFFF0000, 0, 0}, -INF},
        {P, {0x7FFF0000, 0, 1}, NO_NUMBER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << std::hex << ": " << c.data[0]);
        put_data(c.data);
        fp_reg[0] = 1;
        // Multiplies by the 1 in FP0 instead of just moving, so that the operand has to serve in
        // arithmetic and not only be copied.
        run({AT_A0, load(c.format, FMUL)});
        EXPECT_THAT(fp_reg[0], Is(c.value));
        EXPECT_FALSE(fpsr() & OPERR);
    }
}

TEST_F(Fpu, WritesEveryFormat) {
    // Fills the memory before each store. A row that ends in OLD checks that the longword after
    // the result is untouched, and 0x8000AAAA that a word store writes two bytes only.
    constexpr uint32_t OLD = 0xAAAAAAAA;
    const struct {
        Format format;
        extended value;
        Longs data;
        uint32_t status;
    } cases[] = {
        {L, -2.5, {0xFFFFFFFE, OLD}, INEX},
        {L, 0x1p31L, {0x7FFFFFFF}, OPERR},
        {L, NO_NUMBER, {0}, OPERR},
        {W, -32768, {0x8000AAAA}, 0},
        {W, 32768, {0x7FFFAAAA}, OPERR},
        {B, 200, {0x7FAAAAAA}, OPERR},
        {S, 0.1, {0x3DCCCCCD, OLD}, INEX},
        {S, 1e39, {0x7F800000}, OVFL | INEX},
        {S, NO_NUMBER, {0x7FC00000}, 0},
        {D, -1.5, {0xBFF80000, 0, OLD}, 0},
        {D, 1e-400L, {0, 0}, UNFL | INEX},
        {X, -1.5, {0xBFFF0000, 0xC0000000, 0, OLD}, 0},
        {X, 1 + 0x1p-63L, {0x3FFF0000, 0x80000000, 1}, 0},
        {X, -1 / 3.0L, {0xBFFD0000, 0xAAAAAAAA, 0xAAAAAAAB}, 0},
        {P, 1, {1, 0, 0, OLD}, 0},
        {P, 0x1p40L, {0x00120001, 0x09951162, 0x77760000}, 0},
        {P, -1.2345678901234567e-123L, {0xC1230001, 0x23456789, 0x01234567}, INEX},
        {P, -INF, {0xFFFF0000, 0, 0}, 0},
        {P, NO_NUMBER, {0x7FFF0000, 0xFFFFFFFF, 0xFFFFFFFF}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << ": " << c.value);
        put_data(Longs(4, OLD));
        // Presets a condition and an exception that the store does not cause itself. The store
        // must clear the exception, DZ, but leave the condition Z as it was.
        set_fpsr(Z | (DZ & ~ACCRUED));
        fp_reg[0] = c.value;
        run({AT_A0, store(c.format)});
        EXPECT_EQ(longs_at(DATA, c.data.size()), c.data);
        EXPECT_EQ(fpsr(), Z | c.status);
    }

    // Into a data register, bytes and words replace only the low bits, while longs and singles
    // fill the register.
    for (const auto &[format, d0] : {std::pair{B, 0xAAAAAAFE}, {W, 0xAAAAFFFE}, {L, 0xFFFFFFFE}, {S, 0xC0000000}}) {
        regs.d[0] = OLD;
        fp_reg[0] = -2;
        run({D0, store(format)});
        EXPECT_EQ(regs.d[0], d0);
        // Adds the stored -2 to the -2 still in FP0, which checks that the same register part is
        // read back.
        run({D0, load(format, FADD)});
        EXPECT_EQ(fp_reg[0], -4);
    }
}

// Rounded as the Mac asks, what does not fit gives the largest integer of its sign.
TEST_F(Fpu, IntegersOutOfRangeGiveTheLargestOfTheirSign) {
    // The range applies after rounding. To nearest, 127.5 becomes 128 and overflows a byte, but
    // rounded down 127.9 is 127 and merely inexact. Likewise -128.5 goes to the even -128 when
    // rounded to nearest, and to -129 when rounded down, which is too far.
    const struct {
        Format format;
        uint16_t fpcr;
        extended value;
        uint32_t data;
        uint32_t status;
    } cases[] = {
        {B, 0, 127.4, 0x7FAAAAAA, INEX},         {B, 0, 127.5, 0x7FAAAAAA, OPERR},
        {B, DOWN, 127.9, 0x7FAAAAAA, INEX},      {B, 0, -128.5, 0x80AAAAAA, INEX},
        {B, DOWN, -128.5, 0x80AAAAAA, OPERR},    {B, 0, 40000, 0x7FAAAAAA, OPERR},
        {B, 0, -1e30, 0x80AAAAAA, OPERR},        {B, 0, -INF, 0x80AAAAAA, OPERR},
        {W, 0, 32767.5, 0x7FFFAAAA, OPERR},      {W, 0, -32768.5, 0x8000AAAA, INEX},
        {W, 0, -40000, 0x8000AAAA, OPERR},       {W, 0, INF, 0x7FFFAAAA, OPERR},
        {L, 0, 2147483647.5, 0x7FFFFFFF, OPERR}, {L, TO_ZERO, 2147483647.5, 0x7FFFFFFF, INEX},
        {L, 0, -2147483648.0, 0x80000000, 0},    {L, 0, -2147483649.0, 0x80000000, OPERR},
        {L, UP, LDBL_MAX, 0x7FFFFFFF, OPERR},    {L, 0, -INF, 0x80000000, OPERR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << ' ' << c.fpcr << ": " << c.value);
        set_fpcr(c.fpcr);
        set_fpsr(0);
        put_data({0xAAAAAAAA});
        fp_reg[0] = c.value;
        run({AT_A0, store(c.format)});
        EXPECT_EQ(mac_lget(DATA), c.data);
        EXPECT_EQ(fpsr(), c.status);
    }
}

TEST_F(Fpu, InfinitiesAreStoredWithAZeroMantissa) {
    // The displacement 12 places the FMOVEM image just after the stored one, so both ways out of
    // the register are seen side by side.
    constexpr uint16_t AT_A0_DISPLACED = 0xF228, FMOVEM_FP0_OUT = 0xF080;
    for (const auto &[dividend, head] : {std::pair{1.0L, 0x7FFF0000}, {-1.0L, 0xFFFF0000}}) {
        // Makes the infinity in the FPU instead of loading its bits. The x87 sets the integer bit
        // of an infinity, which must not reach the Mac's memory.
        operate(FDIV, dividend, 0);
        put_data(Longs(6, 0xAAAAAAAA));
        run({AT_A0, store(X)});
        run({AT_A0_DISPLACED, FMOVEM_FP0_OUT, 12});
        EXPECT_THAT(longs_at(DATA, 6), ElementsAre(head, 0, 0, head, 0, 0));
    }
}

TEST_F(Fpu, DenormalsMoveWithEveryBit) {
    for (const auto &[opmode, head] : {std::pair{FMOVE, 0x80000000}, {FABS, 0}, {FNEG, 0}})
        for (const uint32_t upper : {0u, 0xC0000000}) {
            // A negative number with a zero exponent, without and with the integer bit. FMOVE
            // keeps the sign; FABS and FNEG both clear it.
            put_data({0x80000000, upper, 1});
            // Steps A0 past the operand, so the result is stored beside it and not over it.
            run({A0_UP, load(X, opmode)});
            run({AT_A0, store(X)});
            EXPECT_THAT(longs_at(regs.a[0], 3), ElementsAre(head, upper, 1)) << opmode;
        }
}

TEST_F(Fpu, PackedDecimalIgnoresTheLocale) {
    // The least that makes a locale with a decimal comma. localedef complains of all that is missing, and goes on.
    const Scratch scratch;
    write_file(scratch / "charmap", "CHARMAP\n<U0000>..<U007F> \\x00\nEND CHARMAP\n");
    write_file(scratch / "source",
               "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
    // The exit status is not looked at, since localedef complains even when it has written the
    // locale; setlocale below decides whether that worked.
    Process({"localedef", "-c", "-f", scratch / "charmap", "-i", scratch / "source", scratch / "comma"}).wait();
    // The C library looks here for locales, so it must be set before setlocale is called.
    setenv("LOCPATH", scratch.root.c_str(), 1);
    ASSERT_TRUE(setlocale(LC_NUMERIC, "comma"));
    // Proves that the comma really is in force, for otherwise the rest would pass without testing
    // anything.
    ASSERT_EQ(std::to_string(1.5), "1,500000");

    // Exponent 1 and digits 1.25, that is 12.5.
    put_data({0x00010001, 0x25000000, 0});
    run({AT_A0, load(P)});
    EXPECT_EQ(fp_reg[0], 12.5);
    // 0.375 is 3.75e-1, so the exponent's sign bit and the exponent 1 give 0x4001, followed by the
    // digits 3 and 75.
    fp_reg[0] = 0.375;
    run({AT_A0, store(P)});
    EXPECT_THAT(longs_at(DATA, 3), ElementsAre(0x40010003, 0x75000000, 0));
    // The locale belongs to the whole process, and later tests expect the plain one.
    setlocale(LC_NUMERIC, "C");
}

TEST_F(Fpu, AddressingModes) {
    // With D1 = 3, the scaled indexes add 12 and 6. PC-relative addresses count from the word
    // after the extension word, CODE + 4. The immediate rows leave the address at 0, as they do
    // not read the word stored there.
    const struct {
        const char *name;
        Words words;
        uint32_t address;  // of the word 42
        int a0_step;
    } cases[] = {
        {"(a0)+", {A0_UP, load(W)}, DATA, 2},
        {"-(a0)", {A0_DOWN, load(W)}, DATA - 2, -2},
        {"-8(a0)", {0xF228, load(W), 0xFFF8}, DATA - 8, 0},
        {"(0x100,a0,d1*4)", {0xF230, load(W), 0x1D20, 0x0100}, DATA + 0x100 + 12, 0},
        {"0x7FF0.w", {0xF238, load(W), 0x7FF0}, 0x7FF0, 0},
        {"0x23456.l", {0xF239, load(W), 0x0002, 0x3456}, 0x23456, 0},
        {"-0x20(pc)", {0xF23A, load(W), 0xFFE0}, CODE + 4 - 0x20, 0},
        {"0x40(pc,d1*2)", {0xF23B, load(W), 0x1A40}, CODE + 4 + 0x40 + 6, 0},
        {"#42.b", {IMMEDIATE, load(B), 0xFF2A}},
        {"#42.x", {IMMEDIATE, load(X), 0x4004, 0, 0xA800, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fp_reg[0] = 0;
        regs.a[0] = DATA;
        regs.d[1] = 3;
        mac_wput(c.address, 42);
        run(c.words);
        // Takes the 42 away again, so that a later mode cannot find it through a wrong address.
        mac_wput(c.address, 0);
        EXPECT_EQ(fp_reg[0], 42);
        EXPECT_EQ(regs.a[0], DATA + c.a0_step);
    }
}

TEST_F(Fpu, ByteOperandsStepTheirRegister) {
    // Added to a general opcode, FSCC turns it into FScc. With a condition that holds it writes
    // 0xFF, the same byte as storing -1, so both instructions share the expectations.
    constexpr uint16_t FSCC = 0x40, ALWAYS = 0x0F;
    fp_reg[0] = -1;
    // For byte operands A7 steps by two and the other address registers by one.
    for (const auto &[instruction, extension] : {std::pair{0, store(B)}, {FSCC, ALWAYS}})
        for (const auto &[number, step] : {std::pair{0, 1}, {7, 2}}) {
            SCOPED_TRACE(testing::Message() << instruction << " with A" << number);
            put_data({0, 0});
            regs.a[number] = DATA + 4;
            run({uint16_t(A0_UP + instruction + number), extension});
            EXPECT_EQ(regs.a[number], DATA + 4 + step);
            regs.a[number] = DATA + 4;
            run({uint16_t(A0_DOWN + instruction + number), extension});
            EXPECT_EQ(regs.a[number], DATA + 4 - step);
            // The postincrement store wrote at DATA + 4, the predecrement one at DATA + 3 for A0
            // or DATA + 2 for A7, hence 0xFF or 0xFF00 in the first longword.
            EXPECT_THAT(longs_at(DATA, 2), ElementsAre(step == 1 ? 0xFF : 0xFF00, 0xFF000000));
        }
}

TEST_F(Fpu, RefusedInstructionsTrapAtTheirOpcode) {
    const std::pair<const char *, Words> cases[] = {
        {"class 1", {D0, 0x2000}},
        {"a gap among the opmodes", {D0, 0x0005}},
        {"the 68040's FDADD", {A0_UP, load(D, 0x66)}},
        {"a double from Dn", {D0, load(D)}},
        {"an extended to Dn", {D0, store(X)}},
        {"a source in An", {A0, load(L)}},
        {"format 7", {A0_UP, 0x7C00}},
        {"FMOVEM.X with Dn", {D0, 0xD0FF}},
        {"FPCR to an immediate", {IMMEDIATE, 0xB000}},
        {"FBcc with predicate 0x20", {0xF2E0, 0, 8}},
        {"FScc", {0xF258, 0x20}},
        {"FDBcc", {0xF248, 0x3F, 8}},
        {"FTRAPcc", {0xF27B, 0x20, 0, 0}},
    };
    for (const auto &[name, words] : cases) {
        SCOPED_TRACE(name);
        regs.a[0] = DATA;
        execute(words);
        EXPECT_TRUE(took(VECTOR_LINE_F));
        // The frame holds the status register and then the PC, which must point at the refused
        // opcode itself so that a handler can decode it.
        EXPECT_EQ(mac_lget(regs.a[7] + 2), CODE);
        // Even the postincrement forms must leave A0 alone, or an instruction emulated by the
        // handler would start from a wrong address.
        EXPECT_EQ(regs.a[0], DATA);
    }
}

TEST_F(Fpu, PredicatesHoldForTheirOutcomes) {
    // F EQ OGT OGE OLT OLE OGL OR UN UEQ UGT UGE ULT ULE NE T
    const std::pair<uint32_t, std::string> cases[] = {
        {0, "0011001100110011"},     {N | I, "0000111100001111"},         {Z, "0101010101010101"},
        {N | Z, "0101010101010101"}, {N | UNORDERED, "0000000011111111"},
    };
    // Character n of a string is the outcome of predicate n. Predicates 0x10 to 0x1F repeat the
    // first sixteen outcomes.
    for (const auto &[status, truth] : cases)
        for (uint16_t predicate = 0; predicate < 0x20; ++predicate) {
            SCOPED_TRACE(testing::Message() << std::hex << status << ' ' << predicate);
            set_fpsr(status);
            regs.d[0] = 0x12345678;
            run({0xF240, predicate});
            // Only the low byte of D0 is set or cleared.
            EXPECT_EQ(regs.d[0], truth[predicate % 16] == '1' ? 0x123456FF : 0x12345600);
            // The upper sixteen predicates also raise BSUN when the condition is unordered; the
            // lower sixteen never change the status.
            EXPECT_EQ(fpsr(), status | (status & UNORDERED && predicate >= 0x10 ? BSUN : uint32_t{0}));
        }
}

TEST_F(Fpu, BranchesLoopsAndTraps) {
    set_fpsr(Z);
    // Z makes the equal condition hold. Branch distances count from the word after the opcode,
    // hence the 2.
    EXPECT_EQ(execute({0xF281, 0xFFF0}), 2 - 0x10);
    EXPECT_EQ(execute({0xF2C1, 0x0001, 0x0000}), 2 + 0x10000);
    // Not equal is false here, so the long branch falls through over its two displacement words.
    run({0xF2CE, 0x0001, 0x0000});

    const Words until_not_equal = {0xF24B, 0x0E, 0xFFF0};
    regs.d[3] = 0x12340001;
    // A condition that holds ends the loop at once, without counting D3 down.
    run({0xF24B, 0x01, 0xFFF0});
    // The condition fails and the count goes from 1 to 0, so the branch is taken. FDBcc measures
    // it from its displacement word, hence the 4.
    EXPECT_EQ(execute(until_not_equal), 4 - 0x10);
    // The count goes from 0 to -1, which ends the loop. Only the low word of D3 takes part, so
    // 0x1234 remains.
    run(until_not_equal);
    EXPECT_EQ(regs.d[3], 0x1234FFFF);

    // A condition that fails skips the two operand words and does not trap.
    run({0xF27B, 0x0E, 0, 0});
    execute({0xF27A, 0x01, 0});
    EXPECT_TRUE(took(VECTOR_TRAPCC));
    // The frame holds the address of the next instruction as its PC, and further on that of the
    // trapping one.
    EXPECT_EQ(mac_lget(regs.a[7] + 2), CODE + 6);
    EXPECT_EQ(mac_lget(regs.a[7] + 8), CODE);
}

TEST_F(Fpu, MovesControlRegisters) {
    // Loads FPCR, FPSR and FPIAR, in this order, from three immediate longwords.
    run({IMMEDIATE, 0x9C00, 0, UP, Z >> 16, 0, 0x1234, 0x5678});
    regs.a[0] = DATA;
    run({A0_DOWN, 0xBC00});
    run({A0_DOWN, 0xB400});
    EXPECT_EQ(regs.a[0], DATA - 20);
    // The second store lies lower: FPCR and FPIAR, then the three registers of the first. Within
    // each group the FPCR has the lowest address, even when A0 steps down.
    EXPECT_THAT(longs_at(DATA - 20, 5), ElementsAre(UP, 0x12345678, UP, Z, 0x12345678));

    put_data({N, 7});
    run({A0_UP, 0x8C00});
    run({A0_UP, 0x8000});  // an empty list
    EXPECT_EQ(regs.a[0], DATA + 8);
    EXPECT_EQ(fpsr(), N);
    run({A0, 0xB400});
    EXPECT_EQ(regs.a[0], 7) << "the last register of the list";

    regs.d[0] = 0x10;
    // Writes the same value to FPCR and FPSR. In the first 0x10 is rounding towards zero, which
    // FINT then shows; in the second it is an accrued bit.
    run({D0, 0x9800});
    EXPECT_EQ(fpsr(), 0x10);
    EXPECT_EQ(operate(FINT, 0, 1.75), 1);
}

TEST_F(Fpu, MovesDataRegisters) {
    // FP1 and FP7, which lie in memory in that order.
    const struct {
        const char *name;
        // A predecrement list has FP0 in bit 0, so FP1 and FP7 are 0x82; the other kind has FP0 in
        // bit 7, which makes them 0x41. Bit 12 tells the two apart and bit 11 says that the list
        // is in a data register: 0x0850 means D5.
        uint16_t opcode, list;
        int offset, a0_step;
    } cases[] = {
        {"predecrement", A0_DOWN, 0x0082, -24, -24},
        {"postincrement", A0_UP, 0x1041, 0, 24},
        {"plain", AT_A0, 0x1041, 0, 0},
        {"plain, with a predecrement list", AT_A0, 0x0082, -24, 0},
        {"predecrement, with the list in D5", A0_DOWN, 0x0850, -24, -24},
        {"postincrement, with the list in D6", A0_UP, 0x1860, 0, 24},
    };
    // Only the low byte of the register is the list, so the ones above it must have no effect.
    regs.d[5] = 0xFFFFFF82;
    regs.d[6] = 0x41;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Covers the 24 bytes on both sides of A0, so images left by the case before cannot be
        // taken for this one's.
        mac_blkfill(DATA - 24, 0xAA, 48);
        // Each register holds its own number, so the images show which registers were stored and
        // in what order.
        std::iota(fp_reg, fp_reg + 8, 0);
        regs.a[0] = DATA;
        run({c.opcode, uint16_t(0xE000 | c.list)});
        EXPECT_EQ(regs.a[0], DATA + c.a0_step);
        EXPECT_THAT(longs_at(DATA + c.offset, 6), ElementsAre(0x3FFF0000, 0x80000000, 0, 0x40010000, 0xE0000000, 0));

        // Clears the registers, so that after loading only those in the list may differ from zero.
        std::fill_n(fp_reg, 8, 0);
        regs.a[0] = DATA;
        run({c.opcode, uint16_t(0xC000 | c.list)});
        EXPECT_EQ(regs.a[0], DATA + c.a0_step);
        EXPECT_THAT(fp_reg, ElementsAre(0, 1, 0, 0, 0, 0, 0, 7));
    }
}

TEST_F(Fpu, RegistersKeepOddBitsAndStillCompute) {
    // An infinity and a NaN without the integer bit, and an unnormalised 0.5.
    const Longs odd = {0xFFFF0000, 0, 0, 0x7FFF0000, 0x40000000, 0, 0x3FFF0000, 0x40000000, 0};
    // Goes in and out again through FP0, FP1 and FP2, and has to come back bit for bit.
    put_data(odd);
    run({A0_UP, 0xD0E0});
    run({AT_A0, 0xF0E0});
    EXPECT_EQ(longs_at(regs.a[0], 9), odd);

    // Used as a number, the first image must count as an ordinary minus infinity.
    run({D0, store(S)});
    EXPECT_EQ(regs.d[0], 0xFF800000);
    // Compares FP2 with FP1, the NaN without its integer bit, which must still be unordered.
    run({D0, 1 << 10 | 2 << 7 | FCMP});
    EXPECT_EQ(fpsr(), UNORDERED);
    // Minus infinity times the unnormalised 0.5. Were that operand taken for a NaN or a zero, the
    // result would be a NaN.
    run({D0, 2 << 10 | FMUL});
    EXPECT_EQ(fpsr(), N | I);
}

TEST_F(Fpu, StateFrames) {
    constexpr uint16_t FSAVE_A0_DOWN = 0xF320, FRESTORE_A0_UP = 0xF358;
    fp_reg[4] = 4;
    set_fpcr(UP);
    set_fpsr(N | OVFL);

    regs.a[0] = DATA;
    run({FSAVE_A0_DOWN});
    EXPECT_EQ(regs.a[0], DATA - 28);
    EXPECT_THAT(longs_at(DATA - 28, 7), ElementsAre(0x1F180000, 0, 0, 0, 0, 0, 0x70000000));
    // Switches to the other kind of FPU, whose idle frame is only one longword, so A0 goes down by
    // 4 instead of 28.
    fpu_set_integral_fpu(true);
    run({FSAVE_A0_DOWN});
    EXPECT_EQ(regs.a[0], DATA - 32);
    EXPECT_EQ(mac_lget(DATA - 32), 0x41000000);

    // In the first three rows the size is the second byte of the header plus four for the header
    // itself: 0x18 + 4 = 28, 0x38 + 4 = 60 and 0xB4 + 4 = 184.
    const struct {
        bool integral;
        uint32_t header, size;
    } frames[] = {
        {false, 0x1F180000, 28}, {false, 0x1F380000, 60}, {false, 0x1FB40000, 184}, {false, 0x1F300000, 4},
        {true, 0x41000000, 4},   {true, 0x41300000, 48},  {true, 0x41600000, 96},
    };
    for (const auto &frame : frames) {
        fpu_set_integral_fpu(frame.integral);
        put_data({frame.header});
        run({FRESTORE_A0_UP});
        EXPECT_EQ(regs.a[0], DATA + frame.size) << std::hex << frame.header;
    }
    // Restoring those frames moved A0 only; the programmer's registers are not part of them.
    EXPECT_EQ(fp_reg[4], 4);
    EXPECT_EQ(fpsr(), N | OVFL);

    // A zero in the top byte makes this a null frame, which resets the FPU. It is four bytes long,
    // whatever its size byte says.
    put_data({0x00600000});
    run({FRESTORE_A0_UP});
    EXPECT_EQ(regs.a[0], DATA + 4);
    EXPECT_THAT(fp_reg, testing::Each(Is(NO_NUMBER)));
    EXPECT_EQ(fpsr(), 0);
    // Shows that the FPCR was reset as well: rounding up, as set at the start, would give 2.
    EXPECT_EQ(operate(FINT, 0, 1.25), 1);
}

TEST_F(Fpu, EveryInstructionLeavesTheHostAsItWas) {
    // The last two are bit patterns without the integer bit, which x87 instructions treat as
    // invalid operands.
    const extended values[] = {0,
                               -1,
                               0.3,
                               0x1p63L,
                               -LDBL_MAX,
                               LDBL_TRUE_MIN,
                               INF,
                               NO_NUMBER,
                               x87::from_bits({1, 0x7FFF}),
                               x87::from_bits({1, 0x4000})};
    // Left at its default seed, so that each run goes through the same sequence and a failure can
    // be repeated.
    std::mt19937 random;
    fenv_t before, after;
    fegetenv(&before);
    for (uint32_t extension = 0; extension <= 0xFFFF; ++extension) {
        for (extended &fp : fp_reg) fp = values[random() % std::size(values)];
        put_data({uint32_t(random()), uint32_t(random()), uint32_t(random())});
        regs.d[0] = random();
        // Many of the instructions trap and push a frame. Without this reset the stack would creep
        // down through memory.
        regs.a[7] = DATA + 0x800;
        // Three in four times the operand is in memory, otherwise in D0. The length is not
        // checked, as a trap is as good an outcome as a result here.
        execute({random() % 4 ? AT_A0 : D0, uint16_t(extension)});
        fegetenv(&after);
        // A value left on the x87 register stack would take up room that later host arithmetic
        // needs, until that fails somewhere else.
        ASSERT_EQ(after.__tags, before.__tags) << "the x87 stack after " << std::hex << extension;
        ASSERT_EQ(after.__control_word, before.__control_word) << std::hex << extension;
    }
}

// Runs a program that the build compiled for the Mac on a processor with an FPU, and returns the D0 that it leaves.
uint32_t run_compiled(int cpu_type, const std::string &file) {
    const TestCpu cpu(cpu_type, true);
    const std::string image = read_file(BUILD_DIR "/tests/ortu_cpu/" + file);
    // Reports a load failure and returns a value other than zero, so that the caller's check fails
    // too.
    if (image.empty() || !mac_blkput(CODE, image.data(), image.size())) {
        ADD_FAILURE() << "cannot load " << file;
        return ~0u;
    }
    // The stack grows down from the start of the image, so the two do not overlap.
    regs.a[7] = CODE;
    // D0 starts as ~0, so a program that never sets its result cannot pass for a success.
    M68kRegisters r = {.d = {~0u}};
    Execute68k(CODE, &r);
    return r.d[0];
}

TEST(FpuProgram, CompiledCodeGetsTheRightResults) {
    // At the two optimisation levels the compiler picks different instructions and registers, so
    // both are run on each model.
    for (const int cpu_type : {2, 4})
        for (const std::string level : {"O0", "O2"})
            EXPECT_EQ(run_compiled(cpu_type, "fpu_program_" + level + ".bin"), 0)
                << "this line of fpu_program.c failed, at -" << level;
}

// The compiler's own tests of floating point, which look at the bits of what they store.
TEST(FpuProgram, CompilerTestsPass) {
    std::istringstream names(COMPILER_TESTS);
    // COMPILER_TESTS is one string with commas between the names.
    for (std::string name; std::getline(names, name, ',');)
        for (const int cpu_type : {2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << name << " on the 680" << cpu_type << '0');
            EXPECT_EQ(run_compiled(cpu_type, "compiler_test_" + name + ".bin"), 0)
                << "0x100 for abort, 0x200 + n for exception vector n";
        }
}

}  // namespace
