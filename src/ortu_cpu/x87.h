// The host's x87, one instruction at a time.
//
// Every primitive is volatile, which keeps it between the loading of the control word and the reading of the status,
// and leaves the register stack to the compiler.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

using extended = long double;
static_assert(std::numeric_limits<extended>::digits == 64, "long double must be the x87's 80-bit format");

// The status word.
enum : uint32_t {
    SW_IE = 0x01,  // invalid operation
    SW_DE = 0x02,  // denormal operand
    SW_ZE = 0x04,  // division by zero
    SW_OE = 0x08,  // overflow
    SW_UE = 0x10,  // underflow
    SW_PE = 0x20,  // precision lost
    SW_SF = 0x40,  // stack fault
    SW_EXCEPTIONS = 0x3F,

    SW_C0 = 0x0100,
    SW_C1 = 0x0200,
    SW_C2 = 0x0400,
    SW_C3 = 0x4000,

    // What FXAM makes of them.
    SW_CLASS = SW_C3 | SW_C2 | SW_C0,
    SW_NAN = SW_C0,
    SW_NORMAL = SW_C2,
    SW_INFINITY = SW_C2 | SW_C0,
    SW_ZERO = SW_C3,
    SW_DENORMAL = SW_C3 | SW_C2,
    SW_NEGATIVE = SW_C1,
};

// The control word.
enum : uint16_t {
    CW_FINIT = 0x037F,  // every exception masked, extended precision, round to nearest
    CW_INFINITY_CONTROL = 0x1000,
    X86_PRECISION_CONTROL_MASK = 0x0300,
    X86_ROUND_CONTROL_MASK = 0x0C00,

    CW_SINGLE = 0x0000,
    CW_RESERVED_PRECISION = 0x0100,
    CW_DOUBLE = 0x0200,
    CW_EXTENDED = 0x0300,

    CW_NEAREST = 0x0000,
    CW_DOWN = 0x0400,
    CW_UP = 0x0800,
    CW_TO_ZERO = 0x0C00,
};

namespace x87 {

struct Bits {
    static constexpr uint64_t INTEGER_BIT = uint64_t{1} << 63;
    static constexpr uint64_t QUIET_BIT = uint64_t{1} << 62;  // of a NaN
    static constexpr uint16_t SIGN = 0x8000;
    static constexpr uint16_t MAX_EXPONENT = 0x7FFF;
    static constexpr size_t SIZE = 10;

    uint64_t mantissa;
    uint16_t sign_exponent;

    int exponent() const { return sign_exponent & MAX_EXPONENT; }
};

inline Bits to_bits(const extended &value) {
    Bits bits;
    std::memcpy(&bits, &value, Bits::SIZE);
    return bits;
}

inline extended from_bits(const Bits &bits) {
    extended value;
    asm("fldt %1" : "=t"(value) : "m"(bits));
    return value;
}

// Puts a control word in force for one scope. The C library rounds by the thread's own, so that comes back afterwards.
class ControlWord {
public:
    explicit ControlWord(uint16_t wanted) {
        asm volatile("fnstcw %0" : "=m"(previous));
        differs = (previous ^ wanted) & ~CW_INFINITY_CONTROL;
        if (differs) load(wanted);
    }
    ControlWord(const ControlWord &) = delete;
    ~ControlWord() {
        if (differs) load(previous);
    }

private:
    static void load(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

    uint16_t previous;
    bool differs;
};

inline uint16_t status() {
    uint16_t word;
    asm volatile("fnstsw %0" : "=a"(word));
    return word;
}

// The status word, with the class and sign of a value in its condition bits.
inline uint16_t examine(extended value) {
    uint16_t word;
    asm volatile("fxam; fnstsw %0" : "=a"(word) : "t"(value));
    return word;
}

inline void clear_exceptions() { asm volatile("fnclex"); }

#define X87_CONVERSION(Type, load, store)                             \
    inline extended widen(Type narrow) {                              \
        extended value;                                               \
        asm volatile(load " %1" : "=t"(value) : "m"(narrow));         \
        return value;                                                 \
    }                                                                 \
    template <>                                                       \
    inline Type narrow<Type>(extended value) {                        \
        Type result;                                                  \
        asm volatile(store " %0" : "=m"(result) : "t"(value) : "st"); \
        return result;                                                \
    }

#define X87_UNARY(name, code)          \
    inline extended name(extended x) { \
        asm volatile(code : "+t"(x));  \
        return x;                      \
    }

#define X87_BINARY(name, code)                     \
    inline extended name(extended x, extended y) { \
        asm volatile(code : "+t"(x) : "u"(y));     \
        return x;                                  \
    }

// For the instructions that push a second result.
#define X87_PAIR(name, code)                                            \
    inline Pair name(extended x) {                                      \
        Pair pair;                                                      \
        asm volatile(code : "=t"(pair.top), "=u"(pair.below) : "0"(x)); \
        return pair;                                                    \
    }

template <typename Type>
Type narrow(extended value);

struct Pair {
    extended top, below;
};

X87_CONVERSION(int16_t, "filds", "fistps")
X87_CONVERSION(int32_t, "fildl", "fistpl")
X87_CONVERSION(float, "flds", "fstps")
X87_CONVERSION(double, "fldl", "fstpl")

X87_UNARY(absolute, "fabs")
X87_UNARY(negate, "fchs")
X87_UNARY(round, "frndint")
X87_UNARY(square_root, "fsqrt")

X87_BINARY(add, "fadd %%st(1), %%st")
X87_BINARY(subtract, "fsub %%st(1), %%st")
X87_BINARY(multiply, "fmul %%st(1), %%st")
X87_BINARY(divide, "fdiv %%st(1), %%st")
X87_BINARY(scale, "fscale")

X87_PAIR(significand_and_exponent, "fxtract")

// From this magnitude on, the three below compute nothing and push nothing: a finite argument must be smaller.
constexpr extended ANGLE_LIMIT = 0x1p63L;
X87_UNARY(sine, "fsin")
X87_UNARY(cosine, "fcos")
X87_PAIR(one_and_tangent, "fptan")

#undef X87_CONVERSION
#undef X87_UNARY
#undef X87_BINARY
#undef X87_PAIR

// One step of x modulo y, with the quotient rounded to nearest or toward zero. Returns the status word: C2 while steps
// remain, and at the end the quotient's three low bits in C0, C3 and C1.
template <bool Nearest>
uint16_t partial_remainder(extended &x, extended y) {
    uint16_t word;
    if constexpr (Nearest)
        asm volatile("fprem1; fnstsw %1" : "+t"(x), "=a"(word) : "u"(y));
    else
        asm volatile("fprem; fnstsw %1" : "+t"(x), "=a"(word) : "u"(y));
    return word;
}

}  // namespace x87
