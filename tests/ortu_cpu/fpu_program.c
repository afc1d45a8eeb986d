// Floating point as the compiler uses it. Returns 0, or the line of the first check that failed.
//
// Expected values are worked out by the compiler; the same sums are then done again by the FPU, on volatile operands.
#include <float.h>
#include <stdarg.h>
#include <stdint.h>

static int failed_line;

// Only the first failure is kept. A failed check does not stop the program, so later ones may just
// be its consequences.
static void check(int holds, int line) {
    if (!holds && !failed_line) failed_line = line;
}
// Within a larger macro, __LINE__ is the line where the outermost macro is used, so a failure
// inside ARITHMETIC or COMPARISONS reports the line of that call.
#define CHECK(condition) check(condition, __LINE__)

// The value, rounded to the type and hidden from the optimiser.
#define OPAQUE(Type, value)              \
    ({                                   \
        volatile Type opaque_ = (value); \
        opaque_;                         \
    })

// The left side is computed at run time from volatile operands, the right side is a constant. Both
// round the operands to the type first and the result to the type afterwards, so they can be
// compared for exact equality.
#define SUM(Type, a, op, b) CHECK(OPAQUE(Type, OPAQUE(Type, a) op OPAQUE(Type, b)) == (Type)((Type)(a)op(Type)(b)))
// Joined by commas into one expression, so that all four sums still form a single statement where
// the macro is used.
#define SUMS(Type, a, b) (SUM(Type, a, +, b), SUM(Type, a, -, b), SUM(Type, a, *, b), SUM(Type, a, /, b))
// Adding epsilon to 1 gives the next number of the type, while half of it is a tie that rounds
// back to the even 1. Twice the largest number must pass through OPAQUE to overflow, because a
// wider FPU register could still hold it for float and double. Subtracting one from itself gives a
// positive zero, whose negation must have its sign bit set.
#define ARITHMETIC(Type, largest, epsilon)                           \
    do {                                                             \
        SUMS(Type, 1, 3);                                            \
        SUMS(Type, -0.1L, 7e5L);                                     \
        SUMS(Type, 3.14159265358979323846L, 1e-3L);                  \
        const Type one = OPAQUE(Type, 1);                            \
        CHECK(OPAQUE(Type, one + epsilon) > 1);                      \
        CHECK(OPAQUE(Type, one + epsilon / 2) == 1);                 \
        CHECK(__builtin_isinf(OPAQUE(Type, (one + one) * largest))); \
        CHECK(__builtin_isfinite(one *largest));                     \
        CHECK(one / (one - one) == __builtin_inff());                \
        CHECK(__builtin_signbit(-(one - one)));                      \
        CHECK(__builtin_isnan((one - one) / (one - one)));           \
    } while (0)

static void arithmetic(void) {
    ARITHMETIC(float, FLT_MAX, FLT_EPSILON);
    ARITHMETIC(double, DBL_MAX, DBL_EPSILON);
    ARITHMETIC(long double, LDBL_MAX, LDBL_EPSILON);

    // 2^-1022 / 4 = 2^-1024 lies below the normal doubles, so the store has to produce a denormal
    // and not zero.
    CHECK(OPAQUE(double, OPAQUE(double, DBL_MIN) / 4) == 0x1p-1024);
    // Half of the smallest denormal is a tie between it and zero, and goes to the even one, zero.
    CHECK(OPAQUE(double, OPAQUE(double, 0x1p-1074) / 2) == 0);
    CHECK(OPAQUE(float, 0x1p-149f) * 0x1p149 == 1);
    CHECK(OPAQUE(long double, 1e4000L) > DBL_MAX && OPAQUE(long double, LDBL_MIN) / 2 > 0);
    SUMS(long double, LDBL_MIN, 2);
    // The first operand is a denormal of the extended format, 40 binary places below its smallest
    // normal number.
    SUMS(long double, -LDBL_MIN / 0x1p40L, 0x1p-16382L);
    // The smallest normal number of the 68881's extended format is 2^-16383, half of what the x87
    // format has. The check fails if the other format's limits are in use.
    CHECK(OPAQUE(long double, LDBL_MIN) < 0x1p-16382L && OPAQUE(long double, LDBL_TRUE_MIN) * 2 > 0);
    CHECK(__builtin_sqrtl(OPAQUE(long double, 2)) == 1.41421356237309504880168872L);
    CHECK(__builtin_fabs(OPAQUE(double, -2.5)) == 2.5);
    CHECK(OPAQUE(double, 1) * 1e16 == OPAQUE(int32_t, 100000000) * 1e8);  // both from the constant ROM
}

// Each comparison as a value and as a branch, plain and negated, on every pair of values.
#define AGREES(expression, expected)           \
    do {                                       \
        volatile int value_ = (expression);    \
        volatile int negated_ = !(expression); \
        CHECK(value_ == (expected));           \
        CHECK(negated_ != (expected));         \
        if (expression) value_ = 2;            \
        CHECK(value_ == 2 * (expected));       \
    } while (0)

// The ranks give the order of the values: both zeros share rank 4, and rank 0 marks a NaN, which
// is unordered with everything, itself included. For -largest and infinity, order is 2 - 7 = -5,
// so less-than must hold. The negated forms matter because, with a NaN, the negation of a < b is
// not a >= b. The values are volatile, so that the comparisons are made at run time.
#define COMPARISONS(Type, largest)                                                                   \
    do {                                                                                             \
        static const volatile Type values[] = {                                                      \
            -__builtin_inff(),  -largest,           -1, -0.0, 0.0, 1e-30, largest, __builtin_inff(), \
            __builtin_nanf(""), -__builtin_nanf("")};                                                \
        static const int ranks[] = {1, 2, 3, 4, 4, 5, 6, 7, 0, 0};                                   \
        for (int i = 0; i < 10; ++i)                                                                 \
            for (int j = 0; j < 10; ++j) {                                                           \
                const int ordered = ranks[i] && ranks[j], order = ranks[i] - ranks[j];               \
                AGREES(values[i] < values[j], ordered && order < 0);                                 \
                AGREES(values[i] <= values[j], ordered && order <= 0);                               \
                AGREES(values[i] > values[j], ordered && order > 0);                                 \
                AGREES(values[i] >= values[j], ordered && order >= 0);                               \
                AGREES(values[i] == values[j], ordered && order == 0);                               \
                AGREES(__builtin_isunordered(values[i], values[j]), !ordered);                       \
                AGREES(__builtin_isless(values[i], values[j]), ordered &&order < 0);                 \
                AGREES(__builtin_isgreaterequal(values[i], values[j]), ordered &&order >= 0);        \
                AGREES(__builtin_islessgreater(values[i], values[j]), ordered &&order != 0);         \
                AGREES(values[i] < 0, ranks[i] && ranks[i] < 4);                                     \
            }                                                                                        \
    } while (0)

static void comparisons(void) {
    COMPARISONS(float, FLT_MAX);
    COMPARISONS(double, DBL_MAX);
    COMPARISONS(long double, LDBL_MAX);
}

// The value is rounded to From before it is converted, on both sides, so a constant that From
// cannot hold exactly still compares equal.
#define CONVERSION(From, To, value) CHECK(OPAQUE(To, OPAQUE(From, value)) == (To)(From)(value))
#define BOTH_WAYS(Real, Integer, value) (CONVERSION(Real, Integer, value), CONVERSION(Integer, Real, value))
// Several values lie just past an integer type's limit and come back into range only by truncation
// towards zero: -128.75 gives -128 and 255.5 gives 255. The last uint64_t value is above 2^63, so
// a signed conversion would not do.
#define CONVERSIONS(Real)                                   \
    do {                                                    \
        BOTH_WAYS(Real, int8_t, -128.75L);                  \
        BOTH_WAYS(Real, uint8_t, 255.5L);                   \
        BOTH_WAYS(Real, int16_t, -32768.5L);                \
        BOTH_WAYS(Real, uint16_t, 65535.5L);                \
        BOTH_WAYS(Real, int32_t, -0.99L);                   \
        BOTH_WAYS(Real, int32_t, -2147483648.0L);           \
        BOTH_WAYS(Real, int32_t, 123456789.75L);            \
        BOTH_WAYS(Real, uint32_t, 4000000001.5L);           \
        BOTH_WAYS(Real, int64_t, -1234567890123456789.0L);  \
        BOTH_WAYS(Real, uint64_t, 12345678901234567891.0L); \
        CONVERSION(long double, Real, 0.1L);                \
        CONVERSION(Real, long double, 0.1L);                \
        CONVERSION(long double, Real, -__builtin_infl());   \
    } while (0)

static void conversions(void) {
    CONVERSIONS(float);
    CONVERSIONS(double);
    CONVERSIONS(long double);
}

// Keeps six values alive across its own call, in the six registers that a function must preserve.
__attribute__((noipa)) static long double nest(int depth, long double x) {
    // Ends the recursion. Its zero lets the sums on the way back consist of the x values alone.
    if (depth == 0) return 0;
    const long double a = OPAQUE(long double, x + 1), b = OPAQUE(long double, x + 2), c = OPAQUE(long double, x + 3);
    const long double d = OPAQUE(long double, x / 3), e = OPAQUE(long double, __builtin_infl());
    const long double inner = nest(depth - 1, x * 7);
    // The inner call has computed its own set of values from 7 * x. If it had failed to restore a
    // register, one of them would show up here in place of the caller's.
    CHECK(a == x + 1 && b == x + 2 && c == x + 3 && d == x / 3 && e > LDBL_MAX);
    return inner + x;
}

// The arguments must alternate between double and long double, as va_arg steps over them by the
// size of the type it is given. A float argument arrives as a double by the default promotions, so
// 0.5f is in order.
__attribute__((noipa)) static long double total(int pairs, ...) {
    va_list arguments;
    va_start(arguments, pairs);
    long double sum = 0;
    while (pairs--) {
        sum += va_arg(arguments, double);
        sum += va_arg(arguments, long double);
    }
    va_end(arguments);
    return sum;
}

// The members differ in size, so that one loop has to load and store a 16-bit integer and all
// three floating formats.
struct Particle {
    int16_t charge;
    float mass;
    double position[3];
    long double energy;
};

// Indexed, displaced and stepping operands of every size.
__attribute__((noipa)) static void move(struct Particle *particles, int count, int axis, const float *pushes) {
    // The comparison sees p before it is decremented, so the body works on the last particle
    // first, and a count of zero runs no pass. The pushes are meanwhile taken from the front.
    for (struct Particle *p = particles + count; p-- != particles;) {
        p->position[axis] += *pushes++ / p->mass;
        p->energy = p->position[axis] * p->charge;
    }
}

static void calls(void) {
    CHECK(nest(4, 1) == 1 + 7 + 49 + 343);
    // 2^-60 next to 2.5 needs more bits than a double has, so the sum is right only if it stays in
    // extended precision throughout.
    CHECK(total(2, 0.5f, 0x1p-60L, -2.0, 4.0L) == 2.5L + 0x1p-60L);

    static struct Particle particles[] = {{-2, 4, {1, 2, 3}, 0}, {3, 0.5f, {4, 5, 6}, 0}};
    static const float pushes[] = {1, 10};
    // The last particle takes the first push: 5 + 1 / 0.5 = 7, and its energy is 7 * 3 = 21. The
    // first takes the second: 2 + 10 / 4 = 4.5, with energy 4.5 * -2 = -9.
    move(particles, 2, 1, pushes);
    CHECK(particles[0].position[1] == 4.5 && particles[0].energy == -9);
    CHECK(particles[1].position[1] == 7 && particles[1].energy == 21 && particles[1].position[2] == 6);
}

// The host calls the first byte of the loaded image, so this function has to lie there; a section
// of its own lets the linker place it first. Its result is left in D0, where the host looks for
// it.
__attribute__((section(".text.entry"))) int run(void) {
    arithmetic();
    comparisons();
    conversions();
    calls();
    return failed_line;
}
