// The loop and its surroundings: interrupts, trace, STOP, calls between host and Mac, and code that goes astray.
#include <gmock/gmock.h>

#include <cstring>
#include <random>
#include <thread>

#include "interrupts.h"
#include "ortu_cpu/cpustbl.h"
#include "ortu_cpu/test_cpu.h"
#include "support/scratch.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr uint32_t CODE = TestCpu::CODE, ROUTINE = 0x11000, HANDLER = 0x12000;
constexpr uint32_t ROM = 0x40800000;
constexpr int LEVEL_1 = VECTOR_AUTOVECTOR_0 + 1;
// Ends a run and leaves the PC on itself: BranchesCrossBetweenAreas finds CODE + 6, right behind
// its six-byte BSR.
const std::string END = "; .word 0x7100";
const std::string ASTRAY = "Your Mac program just did something terribly stupid\n";

// The code lands at the one address HANDLER whatever the vector, so a second call in a test would
// overwrite the first one's handler.
void handle(int vector, const std::string &code) {
    TestCpu::assemble(code, HANDLER);
    mac_lput(4 * vector, HANDLER);
}

void go(uint32_t address) {
    m68k_jump(address);
    // A request to quit left over from an earlier run must not end this one.
    quit_program = 0;
    m68k_go(true);
}

void run_code(const std::string &code) {
    TestCpu::assemble(code + END);
    go(CODE);
}

uint16_t status() {
    MakeSR();
    return regs.sr;
}

// What the emulation prints on its way to a fatal stop.
std::string last_words(const std::function<void()> &action) {
    return output_of([&] {
        try {
            action();
            ADD_FAILURE() << "the emulation went on";
        } catch (const EmulatorQuit &quit) {
            EXPECT_EQ(quit.reason, Stop::fatal);
        }
    });
}

TEST(Interpreter, StartsInTheRomWithInterruptsMasked) {
    for (const auto &[cpu_type, rom] : {std::pair(0, 0x400000u), std::pair(4, ROM)}) {
        TestCpu cpu(cpu_type);
        // Moves the status far from its reset value, so that the 0x2700 below must come from
        // Start680x0.
        run_code("move #0x101f,sr");
        std::memcpy(ROMBaseHost + 0x2A, "\x71\x00", 2);
        quit_program = 0;
        Start680x0();
        EXPECT_EQ(m68k_current_pc(), rom + 0x2A);
        EXPECT_EQ(status(), 0x2700);
        EXPECT_EQ(regs.a[7], 0x2000);
    }
    ROMVersion = 0x0178;
    EXPECT_FALSE(Init680x0());
}

// The request is there from the start, but mask 7 and then mask 1 hold back level 1. The second
// MOVE, at offset 8, lowers the mask to 0, and MOVEQ #1 at offset 12 still runs before the
// interrupt is taken. The stacked PC is thus CODE + 14, and D0 stays 1 as the handler ends the
// run. In 0x0064, format 0 goes with vector 25 times 4.
TEST(Interpreter, AnInterruptWaitsForTheMaskAndOneMoreInstruction) {
    const TestCpu cpu;
    handle(LEVEL_1, "nop" + END);
    raise_interrupt(0x20);
    run_code("move #0x2100,sr; nop; nop; move #0x2004,sr; moveq #1,d0; moveq #2,d0");
    EXPECT_EQ(regs.d[0], 1);
    EXPECT_EQ(status(), 0x2100);
    EXPECT_EQ(mac_lget(regs.a[7] + 2), CODE + 14);
    EXPECT_EQ(mac_wget(regs.a[7] + 6), 0x0064);
}

// User code with the master bit set is interrupted. The normal frame goes to the master stack at
// 0x3000 - 8, with SR 0x1000 and format 0. A throwaway frame of format 1 then goes to the
// interrupt stack at 0x2000 - 8, with SR 0x3000. RTE takes the throwaway frame first, which leads
// it back to the master stack for the real one, and all three stack pointers end as they began.
TEST(Interpreter, AnInterruptLeavesTheMasterStackAndComesBack) {
    TestCpu cpu;
    handle(LEVEL_1, ".word 0x7101; rte");
    M68kRegisters inside = {};
    cpu.emul_op = [&](uint16_t, M68kRegisters &r) {
        inside = r;
        ClearInterruptFlag(~0u);
    };
    // The reset left the processor on the interrupt stack, so these two pointers are idle and can
    // be set directly.
    regs.msp = 0x3000;
    regs.usp = 0x4000;
    raise_interrupt(IRQSRC_60HZ);
    run_code("move #0x1000,sr; nop");

    EXPECT_EQ(inside.sr, 0x2100);
    EXPECT_EQ(inside.a[7], 0x1FF8);
    EXPECT_THAT((std::array{mac_wget(0x1FF8), mac_wget(0x1FFE), mac_wget(0x2FF8), mac_wget(0x2FFE)}),
                ElementsAre(0x3000, 0x1064, 0x1000, 0x0064));
    EXPECT_EQ(status(), 0x1000);
    EXPECT_THAT((std::array{regs.a[7], regs.isp, regs.msp}), ElementsAre(0x4000, 0x2000, 0x3000));
}

// SR bit 12 has no effect here: one frame of format 0 goes to the only supervisor stack. With a
// master stack, 0x1FFE would hold 0x1064, the throwaway frame's word.
TEST(Interpreter, The68010HasNoMasterStackToLeave) {
    const TestCpu cpu(1);
    handle(LEVEL_1, "nop" + END);
    raise_interrupt(IRQSRC_60HZ);
    run_code("move #0x3000,sr; nop");
    EXPECT_EQ(regs.a[7], 0x1FF8);
    EXPECT_EQ(mac_wget(0x1FFE), 0x0064);
}

TEST(Interpreter, The68000StacksOnlyTheStatusAndThePC) {
    // Both PCs are CODE + 6, behind the four-byte MOVE and one NOP. The single trace frame also
    // shows that the MOVE which ends tracing is not traced itself.
    const struct {
        const char *name;
        int vector;
        uint32_t cause;
        const char *code;
        uint16_t sr;
        uint32_t pc;
    } cases[] = {
        {"interrupt", LEVEL_1, IRQSRC_60HZ, "move #0x2000,sr; nop; nop", 0x2000, CODE + 6},
        {"trace", VECTOR_TRACE, 0, "move #0xa700,sr; nop; move #0x2700,sr", 0xA700, CODE + 6},
    };
    for (const auto &c : cases) {
        TestCpu cpu(0);
        handle(c.vector, ".word 0x7101; rte");
        std::vector<std::tuple<uint32_t, uint16_t, uint32_t>> frames;  // where, and the SR and PC found there
        cpu.emul_op = [&](uint16_t, M68kRegisters &r) {
            ClearInterruptFlag(~0u);
            frames.emplace_back(r.a[7], mac_wget(r.a[7]), mac_lget(r.a[7] + 2));
        };
        if (c.cause) raise_interrupt(c.cause);
        run_code(c.code);
        EXPECT_THAT(frames, ElementsAre(std::tuple(uint32_t{0x2000 - 6}, c.sr, c.pc))) << c.name;
        EXPECT_EQ(regs.a[7], 0x2000) << c.name;
    }
}

TEST(Interpreter, StopWakesForEveryInterruptFromAnotherThread) {
    constexpr uint32_t ROUNDS = 500;
    TestCpu cpu;
    std::atomic<uint32_t> served = 0;
    cpu.emul_op = [&](uint16_t, M68kRegisters &r) {
        // The flag must be cleared before `served` changes. Otherwise the device could make its
        // next request in between, the clearing would wipe it out, and both threads would wait
        // forever.
        ClearInterruptFlag(~0u);
        served = ++r.d[0];
        served.notify_one();
    };
    // Declared after `cpu` and `served`, so that the thread is joined before either is destroyed.
    const std::jthread device([&] {
        for (uint32_t round = 0; round < ROUNDS; ++round) {
            TriggerInterrupt();  // without a cause, it must not end the STOP
            raise_interrupt(IRQSRC_ADB);
            served.wait(round);
        }
    });
    // The handler returns with interrupts masked, so that each is taken at the STOP.
    handle(LEVEL_1, "move.l 2(sp),d2; .word 0x7101; ori #0x700,(sp); rte");
    run_code("1: stop #0x2000; addq.l #1,d1; cmpi.l #" + std::to_string(ROUNDS) + ",d0; bne 1b");
    // D1 counts the times STOP was left and D0 the interrupts served. Equal counts mean that no
    // bare TriggerInterrupt ended a STOP.
    EXPECT_EQ(regs.d[1], ROUNDS);
    EXPECT_EQ(regs.d[2], CODE + 4);
    EXPECT_EQ(regs.stopped, 0);
}

TEST(Interpreter, TraceStopsAfterTheRightInstructions) {
    using Steps = std::vector<std::pair<uint32_t, uint32_t>>;  // from and to, as offsets in the code
    // 0xA700 traces every instruction, 0x6700 only changes of flow. In the second case BEQ is not
    // taken and leaves no step. BSR goes from 8 to 16, RTS back to 10, and DBF with D0 = 1
    // branches once to itself, then falls through unseen to the BRA at 14. The last case has a
    // SUBQ, 0x5150, which shares its first byte with DBF, 0x51C8, but changes no flow.
    const struct {
        const char *code;
        Steps steps;
    } cases[] = {
        {"move #0xa700,sr; nop; bra.s 1f; nop; 1: move #0x2700,sr; nop", {{4, 6}, {6, 10}}},
        {"move #0x6700,sr; moveq #1,d0; beq.s 1f; bsr.s 1f; 2: dbf d0,2b; bra.s 3f; 1: rts; 3: move #0x2700,sr",
         {{8, 16}, {16, 10}, {10, 10}, {14, 18}}},
        {"move #0x6700,sr; moveq #1,d0; subq.w #8,(a0); move #0x2700,sr", {}},
    };
    for (const auto &[code, expected] : cases) {
        TestCpu cpu;
        handle(VECTOR_TRACE, ".word 0x7101; rte");
        Steps steps;
        cpu.emul_op = [&](uint16_t, M68kRegisters &r) {
            // Format 2, vector 9 times 4. This frame adds the address of the traced instruction at
            // offset 8, while offset 2 holds the next one.
            EXPECT_EQ(mac_wget(r.a[7] + 6), 0x2024);
            steps.emplace_back(mac_lget(r.a[7] + 8) - CODE, mac_lget(r.a[7] + 2) - CODE);
        };
        run_code(code);
        EXPECT_EQ(steps, expected) << code;
    }
}

TEST(Interpreter, AnEmulOpMayChangeEveryRegister) {
    TestCpu cpu;
    regs.usp = 0x4000;
    // The change to A7 must go to the interrupt stack, in use when the EmulOp began, before the
    // new SR switches to user state. So ISP ends at 0x1FFC and A7 at USP's 0x4000, and the carry
    // in 0x0001 makes SCS store 0xFF.
    cpu.emul_op = [](uint16_t opcode, M68kRegisters &r) {
        EXPECT_EQ(opcode, 0x71FF);
        EXPECT_EQ(r.sr, 0x2708);
        r.a[3] = r.d[7];
        r.a[7] -= 4;
        r.sr = 0x0001;
    };
    run_code("moveq #-5,d7; .word 0x71ff; scs d0");
    EXPECT_EQ(regs.a[3], -5u);
    EXPECT_EQ(regs.d[0], 0xFF);
    EXPECT_EQ(regs.a[7], 0x4000);
    EXPECT_EQ(regs.isp, 0x1FFC);
}

TEST(Interpreter, HostCodeCallsRoutinesAndTraps) {
    TestCpu cpu;
    // The stacked PC points at the trap word itself, so the handler moves it on by two, or RTE
    // would run the trap again.
    handle(VECTOR_LINE_A, "movea.l 2(sp),a0; move.w (a0)+,d1; move.l a0,2(sp); add.l d0,d0; rte");
    cpu.assemble("addq.l #1,a6; .word 0x7102; addq.l #1,d0; rts", ROUTINE);
    cpu.emul_op = [](uint16_t opcode, M68kRegisters &outer) {
        // D0 shows the path: 20 goes into ROUTINE, whose EmulOp passes it to the trap, which
        // doubles it to 40. ROUTINE adds 1, and so does the outer code, for 42. The caller's A7 of
        // 0xDEAD is neither used as a stack nor changed.
        M68kRegisters r = {.d = {opcode == 0x7101 ? 20 : outer.d[0]}, .a = {0, 0, 0, 0, 0, 0, 6, 0xDEAD}};
        if (opcode == 0x7101) {
            Execute68k(ROUTINE, &r);
            EXPECT_EQ(r.a[6], 7);
        } else {
            Execute68kTrap(0xA71E, &r);
            EXPECT_EQ(r.d[1], 0xA71E);
        }
        EXPECT_EQ(r.a[7], 0xDEAD);
        EXPECT_EQ(regs.a[7], outer.a[7]);
        outer.d[0] = r.d[0];
    };
    run_code(".word 0x7101; addq.l #1,d0");
    EXPECT_EQ(regs.d[0], 42);
    EXPECT_EQ(regs.a[7], 0x2000);
}

TEST(Interpreter, ANestedCallSurvivesAnInterruptAtAnyInstruction) {
    constexpr int LENGTH = 4;
    for (int position = 0; position <= LENGTH; ++position) {
        SCOPED_TRACE(position);
        TestCpu cpu;
        handle(LEVEL_1, ".word 0x7102; rte");
        cpu.assemble("nop; nop; nop; rts", ROUTINE);

        // Every slot leads to the real handler, through a counter that makes the request.
        static int countdown;
        // Static, since a lambda put into the table as a plain function cannot capture. The copy
        // below relies on the constructor having filled the table afresh, or from the second pass
        // on the counter would call itself.
        static std::vector<cpuop_func> real;
        real.assign(std::begin(cpufunctbl), std::end(cpufunctbl));
        countdown = -1;
        std::ranges::fill(cpufunctbl, [](uint32_t word) {
            if (countdown-- == 0) raise_interrupt(IRQSRC_60HZ);
            real[word](word);
        });

        int served = 0;
        cpu.emul_op = [&](uint16_t opcode, M68kRegisters &outer) {
            if (opcode == 0x7102) {
                ++served;
                return ClearInterruptFlag(~0u);
            }
            M68kRegisters r = {};
            // Position 0 makes the request at the first NOP, 3 at the RTS, and 4 at whatever is
            // dispatched next.
            countdown = position;
            Execute68k(ROUTINE, &r);
            EXPECT_EQ(regs.a[7], outer.a[7]);
            EXPECT_EQ(regs.imask, 0);
        };
        run_code("move #0x2000,sr; nop; nop; .word 0x7101; nop; nop");
        EXPECT_EQ(served, 1);
        EXPECT_EQ(regs.a[7], 0x2000);
    }
}

// RTS is the first instruction to be traced, so its trace falls due just as the call ends. The
// stack must still balance, and the trace bit stays set: 0x2700 with 0x8000 is 0xA700.
TEST(Interpreter, ANestedCallSurvivesBeingTraced) {
    const TestCpu cpu;
    handle(VECTOR_TRACE, "rte");
    cpu.assemble("ori #0x8000,sr; rts", ROUTINE);
    M68kRegisters r = {};
    Execute68k(ROUTINE, &r);
    EXPECT_EQ(regs.a[7], 0x2000);
    EXPECT_EQ(status(), 0xA700);
}

TEST(Interpreter, EndlessNestingStopsInOrder) {
    TestCpu cpu;
    cpu.emul_op = [](uint16_t, M68kRegisters &r) { Execute68k(CODE, &r); };
    EXPECT_THAT(last_words([] { run_code(".word 0x7101"); }), HasSubstr("FATAL: "));

    // The depth was unwound too.
    cpu.assemble("rts");
    M68kRegisters r = {};
    EXPECT_NO_THROW(Execute68k(CODE, &r));
}

TEST(Interpreter, CodeThatLeavesMappedSpaceStopsInOrder) {
    // The targets are unmapped, above RAM or, wrapped around, below address 0: the DBF at 0x100
    // goes to 0x102 - 0x1000. Zeros run as harmless ORI instructions up to the end. In the last
    // case 0x60FE is a branch to itself, so the run would hang if that word were stored behind
    // RAM.
    const char *cases[] = {
        "jmp 0x30000000",
        "pea 0x30000000; rts",
        "move.l #0x30000000,0x80; trap #0",
        "bra.l .+0x200000",
        "bsr.l .-0x20000",
        "moveq #1,d0; move.l #0x51c8f000,0x100; jmp 0x100",  // DBF
        "fbt.l .+0x200000",
        "jmp 0x20000",                              // zeros, to the end of RAM
        "jmp 0x20001",                              // likewise, misaligned
        "jmp 0x40800000",                           // to the end of the ROM
        "move.l #0x23fc60fe,0xffffe; jmp 0xffffe",  // an instruction that hangs over the end
        "move.l #0x4e7160fe,0xffffe; jmp 0xffffe",  // a write cannot plant code behind it
    };
    for (const char *code : cases) {
        const TestCpu cpu(3, true);
        EXPECT_EQ(last_words([&] { run_code(code); }), ASTRAY) << code;
    }
}

TEST(Interpreter, BranchesCrossBetweenAreas) {
    const TestCpu cpu;
    std::memcpy(ROMBaseHost, "\x70\x07\x4E\x75", 4);  // moveq #7,d0; rts
    run_code("bsr.l .+0x407f0000");
    EXPECT_EQ(regs.d[0], 7);
    EXPECT_EQ(m68k_current_pc(), CODE + 6);
}

TEST(Interpreter, CodeRunsOnFromRamIntoTheClassicRom) {
    const TestCpu cpu(0);
    std::vector<uint8_t> ram((4 << 20) + AREA_SLACK);
    RAMBaseHost = ram.data();
    RAMSize = 4 << 20;
    InitFrameBufferMapping();
    std::memcpy(ROMBaseHost, "\x71\x00", 2);
    // The top byte does not count for memory but stays in the PC. Four ORI instructions made of
    // zeros lead from 0x3FFFF0 to the ROM at 0x400000.
    go(0x803FFFF0);
    EXPECT_EQ(m68k_current_pc(), 0x80400000);
}

// Its verdict comes from the sanitizers, and from getting to the end.
TEST(Interpreter, NoOpcodeHarmsTheHostAtTheEdgesOfMemory) {
    std::mt19937 random(68);
    for (const int cpu_type : {0, 4}) {
        TestCpu cpu(cpu_type, cpu_type == 4);
        cpu.emul_op = [](uint16_t, M68kRegisters &) {};
        const uint32_t edges[] = {0, cpu.RAM_SIZE, ROMBaseMac, ROMBaseMac + cpu.ROM_SIZE, 0x80000000};
        output_of([&] {
            for (uint32_t opcode = 0; opcode <= 0xFFFF; ++opcode) {
                // The opcode starts 2 to 25 bytes before the end of RAM, at even and odd
                // addresses, so its operands often hang over.
                const uint32_t start = cpu.RAM_SIZE - 2 - random() % 24;
                for (uint32_t address = start; address < cpu.RAM_SIZE; address += 4) mac_lput(address, random());
                mac_wput(start, opcode);
                // Supervisor state lets privileged opcodes run too. The registers are filled only
                // after MakeFromSR, which may switch stacks and so replace A7.
                regs.sr = random() | 0x2000;
                MakeFromSR();
                for (uint32_t &reg : regs.r) reg = edges[random() % std::size(edges)] + random() % 9 - 4;
                m68k_jump(start);
                try {
                    for (int i = 0; i < 3; ++i) cpu.step();
                } catch (const EmulatorQuit &) {
                }
            }
        });
    }
}

}  // namespace
