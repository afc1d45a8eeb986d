// The sixteen tests of the condition codes.
#pragma once

#include "ortu_cpu/newcpu.h"

enum class Condition { T, F, HI, LS, CC, CS, NE, EQ, VC, VS, PL, MI, GE, LT, GT, LE };

inline bool cctrue(Condition condition) {
    const uint32_t flags = regflags.cznv;
    const uint32_t less = (flags ^ flags << 4) & FLAG_V;  // the shift lays N over V
    using enum Condition;
    switch (condition) {
    case T: return true;
    case F: return false;
    case HI: return !(flags & (FLAG_C | FLAG_Z));
    case LS: return flags & (FLAG_C | FLAG_Z);
    case CC: return !(flags & FLAG_C);
    case CS: return flags & FLAG_C;
    case NE: return !(flags & FLAG_Z);
    case EQ: return flags & FLAG_Z;
    case VC: return !(flags & FLAG_V);
    case VS: return flags & FLAG_V;
    case PL: return !(flags & FLAG_N);
    case MI: return flags & FLAG_N;
    case GE: return !less;
    case LT: return less;
    case GT: return !(less | (flags & FLAG_Z));
    case LE: return less | (flags & FLAG_Z);
    }
    return false;
}

// Replaces the flags in `which` by those in `values`, and leaves the others.
inline void change_flags(uint32_t which, uint32_t values) { regflags.cznv = (regflags.cznv & ~which) | values; }

// A quotient that does not fit leaves Z and every register as they were.
inline void set_divide_overflow() { change_flags(FLAG_C | FLAG_N | FLAG_V, FLAG_N | FLAG_V); }
