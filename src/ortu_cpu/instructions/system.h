// The status register, the control registers and the return from an exception. Where one of these is privileged, its
// handler has checked that already.
#pragma once

#include "ortu_cpu/instructions/logic.h"

// As a byte, the status register is the condition code register.
template <class T>
T get_sr() {
    MakeSR();
    return regs.sr;
}

template <class T>
void set_sr(T value) {
    if constexpr (sizeof(T) == 1)
        regs.sr = (get_sr<Word>() & 0xFF00) | value;
    else
        regs.sr = value;
    MakeFromSR();
}

template <Logic operation, class T>
void logic_to_sr() {
    set_sr<T>(apply(operation, get_sr<T>(), fetch<Word>()));
}

template <class T, Operand src>
void move_to_sr(uint32_t word) {
    set_sr<T>(read<Word, src>(word));
}

template <class T, Operand dst>
void move_from_sr(uint32_t word) {
    write<Word, dst>(word, get_sr<T>());
}

template <Operand op>
void move_to_usp(uint32_t word) {
    regs.usp = register_of<op>(word);
}

template <Operand op>
void move_from_usp(uint32_t word) {
    register_of<op>(word) = regs.usp;
}

// A refusal is an illegal instruction, so the core must find the program counter on the opcode.
template <auto transfer>
void movec() {
    regs.pc_host = pc - 2;
    const Word extension = fetch<Word>();
    if (!transfer(extension & 0x0FFF, &regs.r[extension >> 12])) pc = regs.pc_host;
}

inline void stop() {
    set_sr(fetch<Word>());
    regs.stopped = 1;
    set_special(SPECIAL_STOPPED);
}

template <class T>
void return_and_restore() {
    const T status = pop<Word>();
    const uint32_t target = pop<Long>();
    set_sr(status);
    jump(target);
}

inline void rtr() { return_and_restore<Byte>(); }
inline void rte_68000() { return_and_restore<Word>(); }

inline void rte() {
    // The bytes that each frame format has after its format word.
    constexpr int UNKNOWN = -1;
    static constexpr int REST_OF_FRAME[16] = {0,  0,  4,  4,  UNKNOWN, UNKNOWN, UNKNOWN, 52,
                                              50, 12, 24, 84, UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN};
    for (;;) {
        const Word status = pop<Word>();
        const uint32_t target = pop<Long>();
        const uint32_t format = pop<Word>() >> 12;
        if (REST_OF_FRAME[format] == UNKNOWN) {
            pc -= 2;
            return take_exception(VECTOR_FORMAT_ERROR);
        }
        regs.a[7] += REST_OF_FRAME[format];
        set_sr(status);
        // A throwaway frame only selects the stack that holds the real one.
        if (format != FRAME_THROWAWAY) return jump(target);
    }
}
