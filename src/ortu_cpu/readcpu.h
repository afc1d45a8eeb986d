// The decoder: from the instruction definitions to one record for each of the 65536 opcodes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ortu_cpu/amodes.h"

enum CpuLevel { LEVEL_68000, LEVEL_68010, LEVEL_68020, LEVEL_68020_FPU, LEVEL_68040, LEVEL_COUNT };
enum PrivilegeLevel { UNPRIVILEGED, PRIVILEGED_FROM_68010, PRIVILEGED };

// The letters of a pattern. A letter's place here is the code of its kind.
//   c condition         C condition of Bcc (not 1)      f direction (1 = left)   z size
//   i byte of data      I byte branch (not 0 or 0xFF)   j quick data (0 = 8)     p cache scope
//   J trap vector       k breakpoint                    K FPU condition          r, R registers
//   s, S source mode and register                       d, D destination mode and register
constexpr std::string_view FIELD_LETTERS = "01cCfiIjJkKsSdDrRzp";

// One row of the instruction set. Its text is "MNEMONIC.size source,destination", where 'f' in the mnemonic becomes
// R or L, the size is B, W, L or the z field, and an operand is one of:
//   #0 #1 #2 #z        a byte, word, long or operation-sized immediate in extension words
//   #i #j #J #k #K #p  that field of the opcode
//   Dr DR Ar AR        a register from that field; a following P means (An)+ and p means -(An)
//   Ax                 an address register that the opcode does not name
//   L                  an absolute long address
//   s d                an effective address: [A,B] only these modes, [!A,B] all but these, [A-B] only A, taken as B
struct opcode_def {
    uint32_t pattern = 0;
    int32_t variable_count = 0;
    uint8_t variable_kinds[16] = {};
    uint32_t fixed_mask = 0;
    int32_t cpu_level;
    int32_t priv_level;
    const char *text;

    constexpr opcode_def(std::string_view bits, int32_t cpu_level, int32_t priv_level, const char *text)
        : cpu_level(cpu_level), priv_level(priv_level), text(text) {
        for (const char bit : bits) {
            if (bit == ' ') continue;
            const bool fixed = bit == '0' || bit == '1';
            pattern = pattern << 1 | (bit == '1');
            fixed_mask = fixed_mask << 1 | fixed;
            if (!fixed) variable_kinds[variable_count++] = FIELD_LETTERS.find(bit);
        }
    }
};

struct mnemonic_name {
    int32_t id;
    std::string_view name;
};

extern const std::span<const opcode_def> defs68k;
extern const std::span<const mnemonic_name> lookuptab;  // in the order of the ids

struct opcode_info {
    int32_t canonical = -1;                // the opcode whose handler serves this one, or -1 for its own
    uint8_t dst_reg = 255, src_reg = 255;  // a register number, or the value of an ImmQuick
    int8_t dst_pos = -1, src_pos = -1;     // where in the opcode a handler finds them
    uint8_t mnemonic = 0;                  // 0 for no instruction
    uint8_t cond = 0;
    uint8_t priv_level = UNPRIVILEGED;
    wordsizes size = SizeLong;
    amodes src_mode = NoOperand;
    uint8_t src_type = 0;  // which field an ImmQuick source is: 1 i, 2 J, 3 j, 4 k, 5 K, 7 p
    amodes dst_mode = NoOperand;
    bool has_src = false, has_dst = false;
    uint8_t cpu_level = LEVEL_68000;

    std::string_view name() const { return lookuptab[mnemonic].name; }
    bool exists_at(int level) const { return mnemonic != 0 && cpu_level <= level; }
};

constexpr uint32_t OPCODE_COUNT = 0x10000;
extern std::span<opcode_info> table68k;

void read_table68k();

// Folds the opcodes that differ only in register and data fields onto the lowest of them.
void do_merges();

// As the definitions spell it, and as the source does.
std::string_view mode_name(amodes mode);
