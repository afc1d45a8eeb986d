// What the 68000 cases leave out: the later models, and where this processor goes its own way.
#include <gmock/gmock.h>

#include <map>
#include <sstream>

#include "ortu_cpu/test_cpu.h"
#include "support/scratch.h"

namespace {

// The numeric value shows up in the failure trace of check, so "on model 3" there means M68030.
enum Model { M68000, M68010, M68020, M68030, M68040 };

// A state is a list of register=value and @address=bytes, in hexadecimal. An instruction starts at 10000 with sr=2700,
// a7=2000 and 0 everywhere else. What `after` does not name must not change, except that the program counter ends
// behind the code; vector=n (decimal) expects it in that exception's handler.
struct Case {
    // Both state strings go through State. Several instructions may stand in `code`, separated by
    // semicolons, and check runs one step for each. An empty `after` is a real expectation:
    // everything but the program counter stays as it was.
    const char *code, *before, *after;
    Model model = M68030;
};

using Values = std::map<std::string, uint32_t>;

// Input that does not begin with a hexadecimal digit makes std::stoul throw, whereas it silently
// stops at a bad character further on.
uint32_t hex(const std::string &text) { return std::stoul(text, nullptr, 16); }

// Holds only what the text names. The gaps matter: load fills them with defaults, while check
// fills them with the values from before the instruction.
struct State {
    Values registers;
    std::map<uint32_t, uint32_t> bytes;

    // Each byte gets its own map entry, so "@3000=1234" becomes 12 at 3000 and 34 at 3001. Write
    // two digits per byte: an odd digit at the end would become a byte by itself.
    explicit State(const char *text) {
        std::istringstream items(text);
        // The name runs up to the equals sign and the value up to the next white space, so neither
        // may contain a space. An empty text fails the first read and leaves both maps empty.
        for (std::string name, value; std::getline(items >> std::ws, name, '=') >> value;) {
            // Underscores only group digits for the reader. They have to go first, because
            // std::stoul would stop at one and the pairs of byte digits would shift.
            std::erase(value, '_');
            // Handlers lie two bytes apart, so vector=5 expects the program counter at HANDLERS +
            // 10. This number is the one value read as decimal.
            if (name == "vector")
                registers["pc"] = TestCpu::HANDLERS + 2 * std::stoi(value);
            else if (name[0] != '@')
                registers[name] = hex(value);
            else
                for (size_t i = 0; i < value.size(); i += 2)
                    bytes[hex(name.substr(1)) + i / 2] = hex(value.substr(i, 2));
        }
    }
};

// Gives pointers into regs, so that load writes and observe reads through the same list. SR and
// the program counter are left out because they go through functions of their own.
std::map<std::string, uint32_t *> plain_registers() {
    std::map<std::string, uint32_t *> named = {
        {"usp", &regs.usp}, {"isp", &regs.isp}, {"msp", &regs.msp}, {"vbr", &regs.vbr}};
    // The sixteen registers lie in one array, data registers first: index 1 is d1 and index 9 is
    // a1.
    for (int i = 0; i < 16; ++i) named[(i < 8 ? "d" : "a") + std::to_string(i % 8)] = &regs.r[i];
    return named;
}

// Takes a copy because looking up a missing name inserts it with 0, which is also how unnamed
// registers get cleared. A pc in the text has no effect here, as execution starts at CODE.
void load(State state) {
    state.registers.try_emplace("sr", 0x2700);
    state.registers.try_emplace("a7", 0x2000);
    regs.sr = state.registers["sr"];
    // Comes before the registers are written, so that whatever the change of mode does to the
    // stack pointers is overwritten by the values of the case.
    MakeFromSR();
    for (const auto &[name, reg] : plain_registers()) *reg = state.registers[name];
    for (const auto &[address, byte] : state.bytes) mac_bput(address, byte);
    m68k_jump(TestCpu::CODE);
}

// A stack pointer's home means nothing while it is A7, so those count only where a case names them.
Values observe(const Values &named) {
    // Brings regs.sr up to date with the condition codes, so it has to run before the next line
    // reads it.
    MakeSR();
    Values values = {{"sr", regs.sr}, {"pc", m68k_current_pc()}};
    for (const auto &[name, reg] : plain_registers())
        if (!name.ends_with("sp") || named.contains(name)) values[name] = *reg;
    return values;
}

// Returns what the cases printed.
std::string check(std::initializer_list<Case> cases) {
    std::string printed;
    for (const Case &c : cases) {
        // All cases share the same expectations below, so only this trace tells which one failed.
        SCOPED_TRACE(std::string(c.code) + " with " + c.before + " on model " + std::to_string(c.model));
        const TestCpu cpu(c.model);
        const uint32_t end = cpu.assemble(c.code);
        const State before(c.before);
        load(before);

        // Explicit expectations go in first, since none of the following insertions replaces an
        // existing entry. The end of the code must precede the merge, or the starting program
        // counter would take its place. The merge reads the live registers and therefore has to
        // happen before the step. For "a0=3000 d1=1ffff" and "a1=2ff6", a1 comes from `after`,
        // while a0 and d1 are expected unchanged.
        State expected(c.after);
        expected.registers.try_emplace("pc", end);
        expected.registers.merge(observe({}));
        // Memory named in `before` must keep its contents unless `after` gives another value for
        // the same byte. This is what shows that a failed cas2 stores nothing.
        expected.bytes.insert(before.bytes.begin(), before.bytes.end());
        printed += output_of([&] {
            // One step more than there are semicolons: "trap #0; rte" takes two. An instruction
            // that traps ends its step at the handler, before any of the handler has run.
            for (int left = 1 + std::ranges::count(std::string_view(c.code), ';'); left > 0; --left) cpu.step();
        });

        // Walks the observed names, so a register in `after` must be spelled exactly as observe
        // spells it. The usp, isp and msp values are compared only if `after` names them, even
        // when `before` sets them.
        for (const auto &[name, value] : observe(expected.registers))
            EXPECT_EQ(value, expected.registers[name]) << name << std::hex << " is " << value;
        // Only bytes named in one of the two states are looked at. To prove that a neighbour is
        // left alone, name it in `before`, as the move16 case does with the ff at 4010.
        for (const auto &[address, byte] : expected.bytes)
            EXPECT_EQ(mac_bget(address), byte) << std::hex << "the byte at " << address << " is " << mac_bget(address);
    }
    return printed;
}

TEST(Instructions, IndexedAddresses) {
    // In the first pair d1.w is -1. Scaled by 8 it gives 3000 - 2 - 8 = 2ff6, while the 68010
    // ignores the scale and gets 2ffd. With memory indirection, an index inside the brackets is
    // added before the pointer is read (3000 + 100 + 8 = 3108), and one outside is added
    // afterwards (4000 + 8 + 10000 = 14008). PC-relative addresses count from the extension word,
    // hence 10002 + 20 = 10022.
    check({
        {"lea (-2,a0,d1.w*8),a1", "a0=3000 d1=1ffff", "a1=2ff6"},
        {"lea (-2,a0,d1.w*8),a1", "a0=3000 d1=1ffff", "a1=2ffd", M68010},
        {".word 0x43f0, 0x1d20", "a0=3000 d1=10", "a1=3030", M68000},  // neither scale nor full format
        {"lea (-0x1000,a0,a2.l*2),a1", "a0=3000 a2=10000", "a1=22000"},
        {"lea (0x12345678,za0,d1.l),a1", "a0=3000 d1=1", "a1=12345679"},
        {"lea ([0x100,a0,d1.l*4],-8),a1", "a0=3000 d1=2 @3108=00004000", "a1=3ff8"},
        {"lea ([0x100,a0],d1.l*4,0x10000),a1", "a0=3000 d1=2 @3100=00004000", "a1=14008"},
        {".word 0x43f0, 0x01d1", "a0=3000 d0=4 @0=00abcdef", "a1=abcdef"},  // no base and no index
        {"lea ([0x20,pc],d1.w),a1", "d1=1 @10022=00004000", "a1=4001"},
        {"move.w ([0x100,a0],2),([0x20000,a0],4)", "a0=3000 @3100=00004000 @23000=00005000 @4002=8001",
         "@5004=8001 sr=2708"},
        {"jsr ([0x100,a0])", "a0=3000 @3100=00004000", "pc=4000 a7=1ffc @1ffc=00010006"},
        {"cmpi.l #5,(0x20,pc)", "@10026=00000005", "sr=2704", M68000},
        {"move.l (a0),d0", "a0=3001 @3001=01020304", "d0=01020304", M68000},
    });
}

TEST(Instructions, BitFields) {
    // An offset from a register counts modulo 32 for a data register: 28 hexadecimal is 40, which
    // becomes 8, and a width of 23 becomes 3. In memory the offset is signed and unlimited: -12
    // from 3002 starts in the middle of byte 3000, and bfffo reports the found bit as -6. A 32-bit
    // field that starts inside a byte spans five bytes. If bfffo finds no set bit it returns
    // offset plus width, here 4 + 8 = c.
    check({
        {"bftst d0{4:8}", "d0=08000000 sr=2717", "sr=2718"},
        {"bfextu d0{28:8},d1", "d0=f000000a", "d1=a0 sr=2708"},  // a register is no ring
        {"bfexts d0{d2:d3},d1", "d0=00c00000 d2=28 d3=23", "d1=fffffffe sr=2708"},
        {"bfexts d0{0:0},d1", "d0=80000001", "d1=80000001 sr=2708"},
        {"bfffo d0{4:8},d1", "d0=f00fffff", "d1=c sr=2704"},
        {"bfffo (a0){d2:16},d1", "a0=3002 d2=fffffff4 @3000=f020", "d1=fffffffa"},
        {"bfextu (a0){7:32},d1", "a0=3000 @3000=01000000_03", "d1=80000001 sr=2708"},
        {"bfextu (0x20,pc){8:8},d1", "@10024=1234", "d1=34"},
        {"bfchg d0{28:8}", "d0=f0000005", "d0=f000000a"},
        {"bfchg (a0){4:32}", "a0=3000 @3000=12345678_9abc", "@3000=1dcba987_6abc"},
        {"bfclr (4,a0){1:2}", "a0=3000 @3004=ffffffff_ff", "@3004=9f sr=2708"},
        {"bfset (a0){d2:2}", "a0=3000 d2=ffffffff @2fff=0000", "@2fff=0180 sr=2704"},
        {"bfins d1,d0{8:8}", "d0=ffffffff d1=100", "d0=ff00ffff sr=2704"},
        {"bfins d1,(a0){6:28}", "a0=3000 d1=f8000001 @3000=00ffffff_3f", "@3000=02000000_7f sr=2708"},
    });
}

TEST(Instructions, MultiplyAndDivide) {
    // Overflow in a division leaves the operands alone, sets N and V, clears C and keeps Z and X,
    // so 2705 becomes 270e. The remainder takes the sign of the dividend: -7 by 2 gives -3 and -1.
    // When both halves of a product name one register, the low half stays. A zero divisor stacks
    // the address behind the instruction, followed from the 68020 on by the instruction's own
    // address.
    check({
        {"mulu.l d1,d2:d0", "d0=ffffffff d1=ffffffff", "d2=fffffffe d0=1 sr=2708"},
        {"muls.l #-3,d2:d0", "d0=5 sr=2717", "d2=ffffffff d0=fffffff1 sr=2718"},
        {"muls.l #4,d0", "d0=40000000", "d0=0 sr=2702"},
        {"muls.l #2,d0", "d0=40000000", "d0=80000000 sr=2702"},
        {"mulu.l #2,d0", "d0=40000000", "d0=80000000"},  // N is bit 63
        {"muls.l (a0)+,d0", "a0=3000 d0=c0000000 @3000=00000002", "d0=80000000 a0=3004 sr=2708"},
        {"mulu.l d1,d0:d0", "d0=80000001 d1=4", "d0=4"},
        {"divsl.l #2,d1:d0", "d0=fffffff9 d1=55", "d0=fffffffd d1=ffffffff sr=2708"},
        {"divsl.l #-2,d1:d0", "d0=7", "d0=fffffffd d1=1 sr=2708"},
        {"divu.l #7,d0", "d0=6 sr=2713", "d0=0 sr=2714"},
        {"divu.l #0x80000000,d1:d0", "d1=7fffffff d0=ffffffff", "d0=ffffffff d1=7fffffff sr=2708"},
        {"divu.l #1,d1:d0", "d1=1 sr=2705", "sr=270e"},
        {"divs.l #-1,d0", "d0=80000000", "sr=270a"},
        {"divs.l #-1,d1:d0", "d1=80000000", "sr=270a"},
        {"divs.w #-1,d0", "d0=80000000", "sr=270a"},
        {"divu.l #0,d0", "d0=1 sr=270f", "vector=5 a7=1ff4 @1ff4=270f_00010008_2014_00010000"},
        {"divs.w (4,a0),d0", "a0=3000 sr=271f", "vector=5 sr=271d a7=1ffa @1ffa=271d_00010004", M68000},
    });
}

TEST(Instructions, ComparisonsAndBounds) {
    // A failed compare loads the memory operand into the compare register at operand size only, so
    // aaaaaa02 becomes aaaaaa01. For cmp2 and chk2, Z means equal to a bound and C means outside;
    // N and V stay. An address register is compared in full even for a word, which puts 1000f
    // outside a to 14.
    check({
        {"cas.w d1,d2,(a0)+", "a0=3000 d1=aaaa1234 d2=bbbb5678 @3000=1234ffff", "@3000=5678 a0=3002 sr=2704"},
        {"cas.b d1,d2,(a0)", "a0=3000 d1=aaaaaa02 d2=5 @3000=01", "d1=aaaaaa01 sr=2709"},
        {"cas2.l d0:d1,d2:d3,(a0):(d4)", "a0=3000 d4=4000 d0=1 d1=2 d2=3 d3=4 @3000=00000001 @4000=00000002",
         "@3003=03 @4003=04 sr=2704"},
        {"cas2.w d0:d1,d2:d3,(a0):(a1)", "a0=3000 a1=4000 d0=ffff0001 d1=ffff0002 @3000=0001 @4000=0001",
         "d1=ffff0001 sr=2709"},
        {"cas2.w d0:d1,d2:d3,(a0):(a1)", "a0=3000 a1=4000 d0=1 d1=2 @3000=0005 @4000=0002", "d0=5"},
        {"cmp2.b (a0),d0", "a0=3000 d0=12345680 sr=270b @3000=8005", "sr=270e"},
        {"cmp2.w (a0),a1", "a0=3000 a1=1000f @3000=000a_0014", "sr=2701"},
        {"cmp2.b (a0),d0", "a0=3000 d0=40 @3000=10f0", "sr=2701"},  // the bounds are signed
        {"chk2.l (a0),d0", "a0=3000 d0=f sr=2705 @3000=0000000a_00000014", "sr=2700"},
        {"chk2.w (2,a0),d0", "a0=3000 d0=15 @3002=000a_0014",
         "vector=6 sr=2701 a7=1ff4 @1ff4=2701_00010006_2018_00010000"},
        {"chk.l #0x10000,d0", "d0=8000 sr=270f", "", M68000},
        {"chk.l #0x10000,d0", "d0=10001 sr=270f", "vector=6 sr=2707 a7=1ff4 @1ff4=2707_00010006_2018_00010000"},
    });
}

TEST(Instructions, LaterDataMoves) {
    // Byte steps on a7 count two, which keeps it even: pack reads 1ffe and 1ffc, then writes 1ffa.
    // move16 rounds addresses down to 16 bytes but adds 16 to the unrounded register, and only
    // once if both operands use the same one. link a7 stores the already lowered pointer, 1ffc.
    check({
        {"extb.l d0", "d0=123456f0", "d0=fffffff0 sr=2708"},
        {"tst.w a0", "a0=10000", "sr=2704", M68000},
        {".word 0x08fa, 1, 0x20", "", "@10024=02 sr=2704", M68000},  // bset #1,(0x20,pc)
        {"pack d0,d1,#0x0101", "d0=3334 d1=ffffffff", "d1=ffffff45"},
        {"pack -(a7),-(a7),#0", "@1ffc=33003400", "@1ffa=34 a7=1ffa"},
        {"unpk d0,d1,#0x3030", "d0=ff45 d1=ffffffff", "d1=ffff3435"},
        {"unpk -(a0),-(a1),#0x3030", "a0=3001 a1=4002 @3000=45", "a0=3000 a1=4000 @4000=3435"},
        {"link.l a6,#-0x10000", "a6=12345678 a7=20000", "a6=1fffc a7=fffc @1fffc=12345678"},
        {"link a7,#-8", "", "a7=1ff4 @1ffc=00001ffc"},
        {"moves.w (4,a0),a1", "a0=3000 @3004=8000", "a1=ffff8000"},
        {"moves.b (a0)+,d1", "a0=3000 d1=11111111 @3000=80", "d1=11111180 a0=3001"},
        {"moves.l d1,0x20000", "d1=12345678", "@20000=12345678"},
        {"move16 (a0)+,(a1)+", "a0=3003 a1=400f @3000=01 @300f=0203 @4010=ff", "a0=3013 a1=401f @4000=01 @400f=02",
         M68040},
        {"move16 (a0)+,(a0)+", "a0=3000 @3000=01 @3010=02", "a0=3010", M68040},
        {"move16 (a1)+,0x4000", "a1=3000 @3004=01", "a1=3010 @4004=01", M68040},
        {"move16 0x3000,(a1)+", "a1=4000 @3004=01", "a1=4010 @4004=01", M68040},
        {"move16 (a1),0x4000", "a1=3000 @3004=01", "@4004=01", M68040},
        {"move16 0x3000,(a1)", "a1=4000 @3004=01", "@4004=01", M68040},
    });
}

// From the 68020 on, MOVEM to -(An) stores An less one item; the 68000 and 68010 store An as it was.
TEST(Instructions, MovemToPredecrementStoresItsOwnRegisterByModel) {
    // Registers end up in memory in ascending order, with the address register last here. 3000
    // less one long is 2ffc, and 2000 less one word is 1ffe. In the final case a0 is not in the
    // list, so a1 is stored as it is.
    check({
        {"movem.l d1/a0-a1,-(a1)", "a0=5 a1=3000 d1=7", "a1=2ff4 @2ff4=00000007_00000005_00002ffc"},
        {"movem.l d1/a0-a1,-(a1)", "a0=5 a1=3000 d1=7", "a1=2ff4 @2ff4=00000007_00000005_00003000", M68010},
        {"movem.w d0/a7,-(a7)", "d0=1", "a7=1ffc @1ffc=0001_1ffe", M68040},
        {"movem.w d0/a7,-(a7)", "d0=1", "a7=1ffc @1ffc=0001_2000", M68000},
        {"movem.l d0-d1/a1,-(a0)", "a0=3000 d0=1 d1=2 a1=3", "a0=2ff4 @2ff4=00000001_00000002_00000003", M68020},
    });
}

TEST(Instructions, BranchesAndTraps) {
    // Before the 68020, a displacement byte of ff is simply -1, so a taken branch goes to the odd
    // address 10001 and raises vector 3, while an untaken one just continues. trap #3 uses vector
    // 32 + 3, whose entry is at 4000 + 8c. Its frame keeps the old SR with the trace bit, which is
    // cleared in the live one.
    const std::string printed = check({
        {"bra.l .+0x20000", "", "pc=30000"},
        {"beq.l .+0x20000", "", ""},
        {"bsr.l .-0x9000", "", "pc=7000 a7=1ffc @1ffc=00010006", M68000},
        {".word 0x67ff", "", "", M68000},
        // The 68000's own frame: the access (a program read), its address, the opcode, SR and the program counter.
        {".word 0x66ff", "", "vector=3 a7=1ff2 @1ff2=0016_00010001_66ff_2700_00010004", M68000},
        {".word 0x60ff", "sr=0 isp=3000", "vector=3 sr=2000 a7=2ff2 @2ff2=0012_00010001_60ff_0000_00010004", M68000},
        {".word 0x60ff", "@1ffc=ffffffff", "vector=3 a7=1fe0 @1fe0=2700_00010002_a00c @1ffc=00000000", M68010},
        {"rtd #8", "@2000=00004000", "pc=4000 a7=200c", M68000},
        {"trapf.w #1", "", ""},
        {"trapeq.l #1", "sr=2704", "vector=7 a7=1ff4 @1ff4=2704_00010006_201c_00010006"},
        {"trapv", "sr=2702", "vector=7 a7=1ff4 @1ff4=2702_00010002_201c_00010002", M68010},
        {"trap #3", "sr=8010 isp=3000 vbr=4000 @408c=00005000",
         "pc=5000 sr=2010 usp=2000 a7=2ff8 @2ff8=8010_00010002_008c"},
    });
    // The text of all cases is joined in order, so a case that should stay quiet also fails here
    // if it starts to print.
    EXPECT_EQ(printed, "Exception!\nException!\n");
}

TEST(Instructions, Refusals) {
    // The last word of a short frame is the vector times four: 10 gives 28 and 8 gives 20. That
    // frame takes 8 bytes, but 6 on the 68000, which has no such word. From user mode the frame
    // goes to the supervisor stack, so isp=3000 becomes a7=2ff8.
    const std::string printed = check({
        {".word 0xa123", "", "vector=10 a7=1ff8 @1ff8=2700_00010000_0028"},
        {"fnop", "", "vector=11 a7=1ff8 @1ff8=2700_00010000_002c"},
        {"cpusha bc", "", "vector=11 a7=1ff8"},
        {"cpusha bc", "", "", M68040},
        {".word 0xf500", "", "vector=11 a7=1ff8", M68040},
        {"cinvl dc,(a0)", "sr=0 isp=3000", "vector=8 sr=2000 a7=2ff8 @2ff8=0000_00010000_0020", M68040},
        {"moves.l (a0)+,d0", "sr=0 isp=3000", "vector=8 sr=2000 a7=2ff8"},
        {"movec vbr,d0", "sr=0 isp=3000", "vector=8 sr=2000 a7=2ff8"},
        {"move sr,(a0,d0)", "sr=1f a0=4000", "@4000=001f", M68000},
        {"move sr,(a0,d0)", "sr=1f isp=3000", "vector=8 sr=201f a7=2ff8", M68010},
        {"move ccr,d0", "sr=071f d0=ffffffff", "d0=ffff001f", M68010},
        {"move ccr,d0", "", "vector=4 a7=1ffa", M68000},
        {".word 0x7300", "", "vector=4 a7=1ff8 @1ff8=2700_00010000_0010"},
        {"bkpt #3", "", "vector=4 a7=1ff8 @1ff8=2700_00010002_0010"},
        {".word 0x06e8, 0, 0", "", "vector=4 a7=1ff8 @1ffa=00010002"},  // CALLM
    });
    // Only the four illegal instructions print, in the order of their cases. The line-A, line-F
    // and privilege exceptions add nothing.
    EXPECT_EQ(printed,
              "Illegal instruction: 42c0 at 00010000\nIllegal instruction: 7300 at 00010000\n"
              "Illegal instruction: 484b at 00010002\nIllegal instruction: 06e8 at 00010002\n");
}

TEST(Instructions, StacksAndFrames) {
    // With S and M both set, a7 is the master stack and the former a7 moves home to isp. Format 1
    // makes rte take the SR from its 8 bytes and read a second frame on the stack that SR selects:
    // isp ends at 2008 and a7 at 3008. For the others, a7 shows the size by format, such as 3c
    // bytes for 7. A refused format leaves a7 at 2000, because the new frame replaces the old one.
    check({
        {"move #0x3000,sr", "msp=3000", "sr=3000 a7=3000 isp=2000"},
        // Before the 68020 there is neither M nor T0.
        {"move #0x3000,sr", "msp=3000", "sr=2000", M68010},
        {"move #0x7000,sr; move sr,d0", "", "sr=2000 d0=2000", M68000},
        {"ori #0x5000,sr; move sr,d0", "", "d0=2700", M68010},
        {"rte", "@2000=7000_00004000_0000", "sr=2000 pc=4000 a7=2008", M68010},
        {"andi #0x1fff,sr", "sr=3000 usp=4000", "sr=1000 a7=4000 msp=2000"},
        // Only an interrupt leaves the master stack.
        {"trap #0", "sr=3000 isp=3000", "vector=32 a7=1ff8 isp=3000"},
        {"trap #0; rte", "sr=1000 isp=3000 msp=4000 @80=00010002", "pc=10002 isp=3000 msp=4000"},
        {"rte", "usp=3000 @2000=0015_00004000_0000", "sr=15 pc=4000 a7=3000 isp=2008"},
        {"rte", "msp=3000 @2000=3000_00000000_1064 @3000=3001_00004000_0064", "sr=3001 pc=4000 a7=3008 isp=2008"},
        {"rte", "@2000=2700_00004000_2000", "pc=4000 a7=200c"},
        {"rte", "@2000=2700_00004000_3000", "pc=4000 a7=200c"},
        {"rte", "@2000=2700_00004000_7000", "pc=4000 a7=203c"},
        {"rte", "@2000=2700_00004000_8000", "pc=4000 a7=203a"},
        {"rte", "@2000=2700_00004000_9000", "pc=4000 a7=2014"},
        {"rte", "@2000=2700_00004000_a000", "pc=4000 a7=2020"},
        {"rte", "@2000=2700_00004000_b000", "pc=4000 a7=205c"},
        {"rte", "@2000=0000_00004000_4000", "vector=14 @2000=2700_00010000_0038"},
    });
}

TEST(Instructions, ControlRegisters) {
    // Names only the stacked program counter, which must point at the movec itself. The rest of
    // the frame is not compared.
    constexpr const char *REFUSED = "vector=4 a7=1ff8 @1ffa=00010000";
    // Writing all ones and reading back shows which bits a register keeps, such as 7 for sfc.
    // Writing the stack pointer that is currently active changes a7 itself: isp while M is clear,
    // msp while it is set.
    check({
        {"movec a1,vbr; movec vbr,d1", "a1=4000", "vbr=4000 d1=4000", M68010},
        {"movec d0,sfc; movec sfc,d1; movec dfc,d2", "d0=ff d2=1", "d1=7 d2=0"},
        {"movec d0,usp", "d0=4000", "usp=4000"},
        {"movec d0,cacr; movec cacr,d1", "d0=ffffffff", "d1=3"},
        {"movec d0,cacr; movec cacr,d1", "d0=ffffffff", "d1=80008000", M68040},
        {".long 0x4e7b0802; .long 0x4e7a1802", "d0=ffffffff", "d1=fc", M68020},  // CAAR
        {"movec d0,tc; movec tc,d1", "d0=ffffffff", "d1=c000", M68040},
        {"movec d0,dtt1; movec dtt1,d1; movec itt0,d0", "d0=ffffffff", "d1=ffffe364 d0=0", M68040},
        {"movec d0,isp; movec d1,msp", "d0=3000 d1=4000", "a7=3000 msp=4000", M68020},
        {"movec d0,isp; movec d1,msp", "sr=3000 d0=3000 d1=4000", "sr=3000 a7=4000 isp=3000", M68030},
        {"movec d0,isp; movec d1,msp", "d0=3000 d1=4000", "a7=3000 msp=4000", M68040},
        {"movec msp,d0; movec isp,d1", "sr=3000 isp=3000", "d0=2000 d1=3000", M68020},
        {"movec msp,d0; movec isp,d1", "msp=3000", "d0=3000 d1=2000", M68030},
        {"movec msp,d0; movec isp,d1", "sr=3000 isp=3000", "d0=2000 d1=3000", M68040},
        {"movec cacr,d0", "", REFUSED, M68010},
        {"movec d0,msp", "", REFUSED, M68010},
        {"movec isp,d0", "", REFUSED, M68010},
        {"movec tc,d0", "", REFUSED},
        {".long 0x4e7a0802", "", REFUSED, M68040},
        {"movec mmusr,d0", "", REFUSED, M68040},
    });
}

}  // namespace
