/*
 * Checks the opcode table that each CPU model gets, then the disassembler, the operand checker and
 * the register dump. Each test builds a TestCpu first, because the tables, the registers and the
 * emulated memory are globals that it prepares. Machine code is assembled at cpu.CODE, and is then
 * either disassembled in place or jumped to. Expected texts and addresses follow from the few
 * registers and the one memory longword that a test sets beforehand.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "ortu_cpu/cpustbl.h"
#include "ortu_cpu/disassembler.h"
#include "ortu_cpu/readcpu.h"
#include "ortu_cpu/test_cpu.h"
#include "support/scratch.h"

// Declared outside the unnamed namespace, since inside it these names would have internal linkage
// and would not refer to the emulator's handlers.
void op_4e75_0(uint32_t), op_4e73_4(uint32_t), op_2030_3(uint32_t), op_7000_0(uint32_t);

namespace {

using testing::EndsWith;

// The list ends at an entry with a null handler. A handler that serves several entries is counted
// once, as the set drops duplicates.
std::set<cpuop_func> handlers_in(const HandlerEntry *list) {
    std::set<cpuop_func> handlers;
    for (; list->handler; ++list) handlers.insert(list->handler);
    return handlers;
}

TEST(Decoder, EachModelHasItsOpcodesAndHandlers) {
    const struct {
        int cpu_type;
        bool fpu;
        const HandlerEntry *list;
        size_t handlers, opcodes, new_handlers;
    } models[] = {
        {4, true, op_smalltbl_0, 1865, 48026, 1865}, {3, true, op_smalltbl_1, 1840, 47794, 0},
        {2, false, op_smalltbl_2, 1800, 47474, 0},   {1, false, op_smalltbl_3, 1594, 46386, 274},
        {0, false, op_smalltbl_4, 1584, 46334, 9},
    };
    // Carries over from model to model, so new_handlers depends on the order of the rows: model 1
    // adds 274 to what models 4, 3 and 2 have shown already.
    std::set<cpuop_func> seen;
    for (const auto &model : models) {
        SCOPED_TRACE(model.cpu_type);
        const TestCpu cpu(model.cpu_type, model.fpu);
        EXPECT_EQ(OPCODE_COUNT - std::ranges::count(cpufunctbl, &op_illg_1), model.opcodes);

        std::set<cpuop_func> installed(std::begin(cpufunctbl), std::end(cpufunctbl));
        // The illegal-instruction handler fills the slots without an opcode, and would otherwise
        // count as one of the model's own.
        installed.erase(op_illg_1);
        EXPECT_EQ(installed.size(), model.handlers);
        EXPECT_TRUE(installed == handlers_in(model.list));
        // insert().second is true only for a handler not met before, so this one pass both counts
        // the new handlers and records them.
        EXPECT_EQ(std::ranges::count_if(installed, [&](cpuop_func f) { return seen.insert(f).second; }),
                  model.new_handlers);
    }
}

// table68k is indexed by the opcode as written, but cpufunctbl by the opcode with its bytes
// swapped: 0x3526 stands for 0x2635, a MOVE.L (d8,A5,Xn),D3. Its handler is named after the same
// form with the register numbers zero, 0x2030, and a variant suffix that differs between
// instructions on the same model.
TEST(Decoder, HandlersAreNamedByCanonicalOpcodeAndVariant) {
    const TestCpu cpu(0);
    EXPECT_EQ(table68k[0x7E80].canonical, 0x7000);
    EXPECT_EQ(cpufunctbl[0x807E], op_7000_0);
    EXPECT_EQ(cpufunctbl[0x754E], op_4e75_0);
    EXPECT_EQ(cpufunctbl[0x734E], op_4e73_4);
    EXPECT_EQ(cpufunctbl[0x3526], op_2030_3);
}

TEST(Disassembler, ShowsEveryAddressingMode) {
    const TestCpu cpu;
    regs.a[1] = 0x3000;
    regs.d[2] = 0x10;
    // The pointer for the PEA case: 0x3000 + 4 * 0x10 - 0x200 = 0x2E40, and the 0x5000 found there
    // plus 0x12345 gives 0x17345.
    mac_lput(0x2E40, 0x5000);
    const std::pair<const char *, const char *> cases[] = {
        {"movea.w d1,a2", "00010000: 3441 0000 0000 0000 0000 MOVEA.W D1,A2"},
        {"move.b (a0)+,-(a7)", "MOVE.B (A0)+,-(A7)"},
        {"move.l (-4,a1),(a3)", "MOVE.L (A1,$fffc) == $00002ffc,(A3)"},
        {"move.w 0xffff8000.w,0x12345678", "MOVE.W $ffff8000,$12345678"},
        {"tst.b (-2,a1,d2.w*4)", "TST.B (A1, D2.W*4, $fe) == $0000303e"},
        {"pea ([-0x200,a1,d2.l*4],0x12345)", "PEA.L (A1, D2.L*4+-512)+74565 == $00017345"},
        {"cmpi.b #0x80,(0x20,pc)", "CMP.B #$80,(PC,$0020) == $00010024"},
        {"jmp (4,pc,a1.l)", "JMP.L (PC, A1.L*1, $04) == $00013006"},
        {"ori.l #0x12345,d0", "OR.L #$00012345,D0"},
        {"moveq #-2,d7", "MOVE.L #$fffffffe,D7"},
        {"bne.s .-4", "BNE.B #$fffffffa == 0000fffc (TRUE)"},
        {"dbf d0,.+0x100", "DBF .W D0,#$00fe == 00010100 (FALSE)"},
        {"bsr.l .+0x20000", "BSR.L #$0001fffe == 00030000"},
        {"cpusha bc", "ILLEGAL.L "},
    };
    for (const auto &[code, text] : cases) {
        uint32_t next = 0;
        const uint32_t end = cpu.assemble(code);
        EXPECT_THAT(output_of([&] { m68k_disasm(cpu.CODE, &next, 1); }), EndsWith(text + std::string("\n")));
        // The disassembler must stop exactly where the assembled code ends, so it has to consume
        // the right number of extension words.
        EXPECT_EQ(next, end) << code;
    }
}

TEST(Disassembler, AppendsAnOperandToABuffer) {
    const TestCpu cpu;
    regs.a[7] = 0x3000;
    std::string text = "ST ";
    // A byte step on A7 is two, to keep the stack even, hence 0x2FFE. The inner check runs within
    // the capture, which must stay empty because the text goes to the buffer.
    EXPECT_EQ(output_of([&] { EXPECT_EQ(ShowEA(7, Apdi, SizeByte, &text), 0x2FFE); }), "");
    EXPECT_EQ(text, "ST -(A7)");
}

// A fault of 0 marks code that the checker accepts. The first case has an unmapped address as its
// immediate value only, which is no memory access.
TEST(Disassembler, TheCheckerRejectsOperandsInUnmappedSpace) {
    const std::pair<const char *, uint32_t> cases[] = {
        {"move.l #0x500000,(4,a0)", 0},
        {"tst.b (-1,a0)", 0xFFFFFF},
        {"move.l #1,0x500002", 0x500002},
    };
    for (const auto &[code, fault] : cases) {
        SCOPED_TRACE(code);
        const TestCpu cpu(0);
        cpu.assemble(code);
        m68k_jump(cpu.CODE);
        output_of([&] { EXPECT_EQ(m68k_check_operands(), fault == 0); });
        // An accepted instruction leaves the PC alone; a refused one ends at the address error
        // handler, the handlers lying two bytes apart by vector number.
        EXPECT_EQ(m68k_current_pc(), fault ? cpu.HANDLERS + 2 * VECTOR_ADDRESS_ERROR : cpu.CODE);
        // The 68000's address error frame has a word and then the fault address. The mask keeps 24
        // bits, so address -1 reads as 0xFFFFFF.
        EXPECT_EQ(mac_lget(regs.a[7] + 2) & 0xFFFFFF, fault);
    }
}

TEST(Disassembler, TheSwitchDumpsTheRegistersAndStops) {
    const TestCpu cpu;
    // In 0x2315 the upper byte gives S=1 and IMASK=3, and 0x15 gives X, Z and C. MOVEA.W extends
    // the sign, so A3 shows ffffffff. The two instructions take eight bytes, which puts 0x7100 at
    // 0x10008.
    cpu.assemble("move #0x2315,sr; movea.w #-1,a3; .word 0x7100");
    m68k_jump(cpu.CODE);
    debugging = 1;
    const std::string dump = output_of([] { EXPECT_THROW(m68k_go(true), EmulatorQuit); });
    // The switch is global and would otherwise stay on for the tests that follow.
    debugging = 0;
    EXPECT_EQ(dump,
              "D0: 00000000 D1: 00000000 D2: 00000000 D3: 00000000 \n"
              "D4: 00000000 D5: 00000000 D6: 00000000 D7: 00000000 \n"
              "A0: 00000000 A1: 00000000 A2: 00000000 A3: ffffffff \n"
              "A4: 00000000 A5: 00000000 A6: 00000000 A7: 00002000 \n"
              "USP=00000000 ISP=00002000 MSP=00000000 VBR=00000000\n"
              "T=00 S=1 M=0 X=1 N=0 Z=1 V=0 C=1 IMASK=3\n"
              "FP0: nan FP1: nan FP2: nan FP3: nan \n"
              "FP4: nan FP5: nan FP6: nan FP7: nan \n"
              "N=0 Z=0 I=0 NAN=0\n"
              "00010008: 7100 0000 0000 0000 0000 ILLEGAL.L \n"
              "next PC: 0001000a\n");
}

}  // namespace
