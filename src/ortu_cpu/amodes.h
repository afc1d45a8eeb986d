// Addressing modes and operand sizes, as the decoder reports them and the handlers are built from them.
#pragma once

#include <cstdint>

// The first seven have the values of an opcode's mode field, and name a register.
enum amodes : uint8_t {
    Dreg,     // Dn
    Areg,     // An
    Aind,     // (An)
    Aipi,     // (An)+
    Apdi,     // -(An)
    Ad16,     // (d16,An)
    Ad8r,     // (d8,An,Xn)
    absw,     // (xxx).W
    absl,     // (xxx).L
    PC16,     // (d16,PC)
    PC8r,     // (d8,PC,Xn)
    Immd,     // an immediate of the operation's size
    ImmByte,  // immediates of a fixed size
    ImmWord,
    ImmLong,
    ImmQuick,  // a field of the opcode
    NoOperand,
    BadMode,
};

enum wordsizes : uint8_t { SizeByte, SizeWord, SizeLong };
