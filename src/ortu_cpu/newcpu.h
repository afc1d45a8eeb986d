// The state of the 68k, and the parts of the processor that are not one instruction's own.
#pragma once

#include <atomic>
#include <cstdint>

#include "big_endian.h"

// Whatever is not the plain run of instructions, so that the loop has one word to test.
enum : uint32_t {
    SPECIAL_STOPPED = 0x0002,
    SPECIAL_IRQ_REQUEST = 0x0008,
    SPECIAL_BREAK = 0x0010,
    SPECIAL_TRACE = 0x0040,
    SPECIAL_TRACE_PENDING = 0x0080,
    SPECIAL_IRQ_CHECK = 0x0100,
    SPECIAL_QUIT = 0x0200,  // from outside; it outlives a reset
};

struct CpuRegisters {
    union {
        struct {
            uint32_t d[8];
            uint32_t a[8];  // a[7] is the active stack pointer
        };
        uint32_t r[16];  // both, as extension words number them
    };
    uint32_t usp, isp, msp;  // each valid while it is not the active one
    uint16_t sr;             // valid after MakeSR, and as the input of MakeFromSR
    uint8_t t1, t0, s, m;
    uint8_t stopped;
    int32_t imask;

    // The program counter is a host pointer into the area that holds the code. That area starts at pc_host_base,
    // which the Mac calls pc_mac, and is pc_area_size bytes long.
    uint32_t pc_mac;
    const uint8_t *pc_host;
    const uint8_t *pc_host_base;
    uint32_t pc_area_size;

    uint32_t vbr, sfc, dfc;
    uint32_t fpcr, fpsr, fpiar;
    std::atomic<uint32_t> special_flags;  // the one field that other threads touch
};

// C, Z, N and V lie where the host's flags register has them. No other bit of either word is ever read.
enum : uint32_t { FLAG_C = 1 << 0, FLAG_Z = 1 << 6, FLAG_N = 1 << 7, FLAG_V = 1 << 11 };

struct ConditionCodes {
    uint32_t cznv;
    uint32_t x;  // in bit 0
};

inline constinit CpuRegisters regs = {};
inline ConditionCodes regflags;
inline int quit_program;

enum Vector {
    VECTOR_BUS_ERROR = 2,
    VECTOR_ADDRESS_ERROR = 3,
    VECTOR_ILLEGAL = 4,
    VECTOR_ZERO_DIVIDE = 5,
    VECTOR_CHK = 6,
    VECTOR_TRAPCC = 7,
    VECTOR_PRIVILEGE = 8,
    VECTOR_TRACE = 9,
    VECTOR_LINE_A = 10,
    VECTOR_LINE_F = 11,
    VECTOR_FORMAT_ERROR = 14,
    VECTOR_AUTOVECTOR_0 = 24,
    VECTOR_TRAP_0 = 32,
};

enum FrameFormat { FRAME_NORMAL = 0x0, FRAME_THROWAWAY = 0x1, FRAME_INSTRUCTION = 0x2, FRAME_BUS_FAULT = 0xA };

// What the 68000 stacks for an address error.
inline uint32_t last_fault_for_exception_3, last_addr_for_exception_3;
inline uint16_t last_op_for_exception_3;

// By one byte of a MOVEM list: the number of its lowest bit, 7 less that, and the byte without that bit.
inline int32_t movem_index1[256], movem_index2[256], movem_next[256];

// Atomic, so that no other thread's request is lost. Looking first spares most of the locked instructions.
inline bool is_special(uint32_t bits) { return regs.special_flags & bits; }
inline void set_special(uint32_t bits) { regs.special_flags |= bits; }
inline void clear_special(uint32_t bits) {
    if (is_special(bits)) regs.special_flags &= ~bits;
}

inline uint32_t m68k_current_pc() { return regs.pc_mac + uint32_t(regs.pc_host - regs.pc_host_base); }

// Every change of flow outside the handlers goes through here, relative ones too: it keeps pc_host inside an area.
// A target in unmapped space ends the emulation.
void m68k_jump(uint32_t address);

// The next extension word or long. The program counter moves past it.
inline uint16_t next_iword() { return load_big<uint16_t>((regs.pc_host += 2) - 2); }
inline uint32_t next_ilong() { return load_big<uint32_t>((regs.pc_host += 4) - 4); }

// An index word names a register, whether all of it counts, and from the 68020 on a scale and the full format.
enum : uint32_t { INDEX_LONG = 0x0800, INDEX_FULL_FORMAT = 0x0100 };

inline uint32_t unscaled_index(uint32_t dp) {
    const uint32_t reg = regs.r[dp >> 12 & 15];
    return dp & INDEX_LONG ? reg : int16_t(reg);
}

inline uint32_t scaled_index(uint32_t dp) { return unscaled_index(dp) << (dp >> 9 & 3); }
inline uint32_t brief_ea_020(uint32_t base, uint32_t dp) { return base + int8_t(dp) + scaled_index(dp); }

// The address of an indexed operand, from its base and first extension word. The 68020 form fetches any further ones.
uint32_t get_disp_ea_020(uint32_t base, uint32_t dp);
inline uint32_t get_disp_ea_000(uint32_t base, uint32_t dp) { return base + int8_t(dp) + unscaled_index(dp); }

// Takes an exception, stacking the current program counter. Vectors 5, 6, 7 and 9 also stack `oldpc`.
void Exception(int nr, uint32_t oldpc);

// Refuses the instruction at the program counter: an EMUL_OP, a line-A or line-F trap, or an illegal instruction.
void op_illg(uint32_t opcode);

// From the split state to regs.sr, and back. The way back switches stacks and asks for an interrupt check.
void MakeSR();
void MakeFromSR();

// Where the stack pointer that S and M select is kept while another is A7.
uint32_t &active_stack_home();

// Takes the autovectored interrupt of level `nr`.
void Interrupt(int nr);

// MOVEC. Each returns 0 after taking the illegal-instruction exception for a register that this model lacks.
int m68k_move2c(int regno, uint32_t *value);
int m68k_movec2(int regno, uint32_t *value);

// The long forms of multiply and divide, with the program counter past the instruction.
void m68k_mull(uint32_t opcode, uint32_t multiplier, uint16_t extra);
void m68k_divl(uint32_t opcode, uint32_t divisor, uint16_t extra, uint32_t oldpc);

void init_m68k();
void exit_m68k();
void m68k_reset();

// Runs until quit_program is set. It nests.
void m68k_go(int);

// One instruction; or at least one, and on until special_flags is not 0. Neither serves those flags.
void m68k_step();
void m68k_run_until_special();

// Serves special_flags between two instructions. 1 means that the run may have to end.
int do_specialties();
