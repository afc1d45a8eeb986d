// The 68020's long multiply and divide, whose extension word chooses the sign, the width and the registers.
#include <limits>

#include "ortu_cpu/conditions.h"
#include "ortu_cpu/newcpu.h"

namespace {

constexpr uint16_t SIGNED = 0x0800, QUAD = 0x0400;

uint32_t &low_register(uint16_t extra) { return regs.d[extra >> 12 & 7]; }
uint32_t &high_register(uint16_t extra) { return regs.d[extra & 7]; }

uint64_t widen(uint32_t value, uint16_t extra) { return extra & SIGNED ? uint64_t(int32_t(value)) : value; }
bool fits_in_a_long(uint64_t value, uint16_t extra) { return value == widen(value, extra); }

}  // namespace

// N and Z describe all 64 bits of the product, even when only 32 are kept.
void m68k_mull(uint32_t, uint32_t multiplier, uint16_t extra) {
    const uint64_t product = widen(low_register(extra), extra) * widen(multiplier, extra);
    const bool overflow = !(extra & QUAD) && !fits_in_a_long(product, extra);
    regflags.cznv = (product >> 63) * FLAG_N | (product == 0) * FLAG_Z | overflow * FLAG_V;
    if (extra & QUAD) high_register(extra) = product >> 32;
    low_register(extra) = product;
}

void m68k_divl(uint32_t, uint32_t divisor, uint16_t extra, uint32_t oldpc) {
    if (divisor == 0) return Exception(VECTOR_ZERO_DIVIDE, oldpc);

    const uint32_t low = low_register(extra);
    const uint64_t dividend = extra & QUAD ? uint64_t{high_register(extra)} << 32 | low : widen(low, extra);
    // No signed divisor brings this one into range, and -1 would trap on the host.
    if ((extra & SIGNED) && int64_t(dividend) == std::numeric_limits<int64_t>::min()) return set_divide_overflow();
    const uint64_t quotient = extra & SIGNED ? uint64_t(int64_t(dividend) / int32_t(divisor)) : dividend / divisor;
    if (!fits_in_a_long(quotient, extra)) return set_divide_overflow();

    regflags.cznv = (quotient >> 31 & 1) * FLAG_N | (quotient == 0) * FLAG_Z;
    high_register(extra) = dividend - quotient * divisor;
    low_register(extra) = quotient;
}
