/*
 * Runs the emulated SCSI Manager against scripted drives, through the trap with its arguments on
 * the stack and through direct calls. The fixture builds a small sys tree that ties sg nodes to
 * bus addresses, then sets the preferences and calls SCSIInit. A transaction goes through SCSIGet,
 * SCSISelect and SCSICmd, then SCSIRead or SCSIWrite with a program of transfer instructions in
 * Mac memory, and ends in SCSIComplete, which hands back message and status. Errors from the
 * device come out of that last call.
 */
#include "scsi.h"

#include <gmock/gmock.h>
#include <scsi/sg.h>

#include <cstring>

#include "emul_op.h"
#include "prefs.h"
#include "support/hex.h"
#include "support/scripted_drive.h"
#include "support/test_mac.h"

namespace {

using testing::HasSubstr;

enum : uint16_t { scInc = 1, scNoInc, scAdd, scMove, scLoop, scNop, scStop, scComp };

// In Mac memory an instruction takes 10 bytes, with the parameters at offsets 2 and 6. This struct
// is padded differently, so program() writes it field by field.
struct Instruction {
    uint16_t opcode;
    uint32_t param1, param2;
};

constexpr uint32_t TIB = 0x10000, DATA = 0x100000, MESSAGE = 0x9000, STATUS = 0x9002;
// A loop's jump is in bytes from the loop instruction itself: back(1) is -10, the instruction just
// before it. The unsigned result wraps, as the 32-bit Mac address sum does.
constexpr uint32_t back(int instructions) { return -10 * instructions; }
constexpr char READ_6[] = "080000000100", WRITE_6[] = "0A0000000100", REQUEST_SENSE[] = "030000001200";

// The Mac's target 3 is unit 5 on the host's bus 2, with logical units 0 and 1.
class SCSI : public testing::Test {
protected:
    SCSI() {
        for (const auto &[node, address] : {std::pair{"sg0", "2:0:4:0"}, {"sg1", "2:0:5:0"}, {"sg2", "2:0:5:1"}}) {
            const auto folder = mac.scratch / "sys/class/scsi_generic" / node;
            std::filesystem::create_directories(folder);
            std::filesystem::create_symlink(std::string("../../../") + address, folder / "device");
        }
        PrefsAddString("scsi3", "2/5");
        // There is no unit after the bus number, so selecting target 4 fails with scCommErr in the
        // phase test.
        PrefsAddString("scsi4", "2");
        SCSIInit();
    }
    ~SCSI() override { SCSIExit(); }

    // Writes the instructions at TIB and ends them with scStop, so an empty list is a valid
    // program that moves nothing. The fixed address lets a program name its own fields: TIB + 2 is
    // the first instruction's param1, TIB + 22 the third's.
    static uint32_t program(const std::vector<Instruction> &instructions) {
        uint32_t address = TIB;
        for (const Instruction &i : instructions) {
            mac_wput(address, i.opcode);
            mac_lput(address + 2, i.param1);
            mac_lput(address + 6, i.param2);
            address += 10;
        }
        mac_wput(address, scStop);
        return TIB;
    }

    void begin(const char *command) {
        const std::string bytes = from_hex(command);
        ASSERT_EQ(SCSIGet(), noErr);
        ASSERT_EQ(SCSISelect(3), noErr);
        ASSERT_EQ(SCSICmd(bytes.size(), mac.place(bytes)), noErr);
    }

    static OSErr complete() { return SCSIComplete(60, MESSAGE, STATUS); }

    std::string read(const char *command, uint32_t length) {
        mac_blkfill(DATA, '-', length);
        begin(command);
        EXPECT_EQ(SCSIRead(program({{scNoInc, DATA, length}})), noErr);
        EXPECT_EQ(complete(), noErr);
        return mac.bytes(DATA, length);
    }

    // The data must fit in the transfer, as it is copied unchecked. With the residue told, "ab"
    // for a 6-byte read reports 4 bytes missing; without it, the drive seems to have delivered all
    // 6.
    static auto answer(const std::string &data, bool tells_residue = true) {
        return [=](sg_io_hdr &command) {
            EXPECT_EQ(command.dxfer_direction, SG_DXFER_FROM_DEV);
            std::memcpy(command.dxferp, data.data(), data.size());
            if (tells_residue) command.resid = command.dxfer_len - data.size();
        };
    }

    // The drives need the scratch folder, so `mac` comes first. All three exist before SCSIInit
    // runs and outlast SCSIExit.
    TestMac mac;
    ScriptedDrive device{mac.scratch, ScriptedDrive::SCSI, "sg1"}, second_unit{mac.scratch, ScriptedDrive::SCSI, "sg2"};
};

TEST_F(SCSI, TheTrapWalksTheBusThroughItsPhases) {
    mac_blkput(DATA, from_hex("000000000000 00E000000000").data(), 12);
    program({});
    // Each step starts from the bus state that the one before it left. `bus` is SCSIStat()
    // afterwards: 0 when free, 0x40 after a get, 0x6A after a select and 0x6E once a command is
    // in. A failed select or a command for an absent logical unit frees the bus, so a new get has
    // to follow.
    const struct {
        uint16_t selector;
        const char *arguments;
        int16_t result, bus;
    } steps[] = {
        {2, "0003", scSequenceErr, 0},
        {1, "", noErr, 0x40},
        {1, "", scMgrBusyErr, 0x40},
        {3, "0006 00100000", scPhaseErr, 0x40},
        {2, "0004", scCommErr, 0},
        {14, "", 0, 0},
        {1, "", noErr, 0x40},
        {2, "00FF", scCommErr, 0},
        {1, "", noErr, 0x40},
        {11, "FF03", noErr, 0x6A},
        {3, "0006 00100006", scCommErr, 0},  // logical unit 7
        {1, "", noErr, 0x40},
        {2, "0003", noErr, 0x6A},
        {5, "00010000", scPhaseErr, 0x6A},
        {6, "00010000", scPhaseErr, 0x6A},
        {4, "0000003C 00009000 00009002", scPhaseErr, 0x6A},
        {3, "0007 00100000", scBadParmsErr, 0x6A},
        {3, "0006 007FFFFC", scBadParmsErr, 0x6A},
        {3, "0006 00100000", noErr, 0x6E},
        {9, "00010000", noErr, 0x6E},
        {8, "00010000", noErr, 0x6E},
        {10, "", 0x6E, 0x6E},
        {12, "00009000", noErr, 0x6E},
        {13, "0080", noErr, 0x6E},
        {14, "", 1, 0x6E},
        {4, "0000003C 00009000 00009002", noErr, 0},
        {1, "", noErr, 0x40},
        {0, "", noErr, 0},
    };
    device.on_command = [](sg_io_hdr &command) {
        EXPECT_EQ(command.dxfer_direction, SG_DXFER_NONE);
        EXPECT_EQ(command.timeout, 1001);
        command.status = 8;
    };
    mac_lput(MESSAGE, 0xEEEEEEEE);
    for (const auto &step : steps) {
        SCOPED_TRACE(&step - steps);
        // The stack holds a 4-byte return address, the selector, the arguments and room for a
        // 2-byte result. For a select that is 10 bytes: the call must leave a1 at offset 8, on the
        // result, and the return address in a0.
        const std::string stack = from_hex("00ABCDEF 0000") + from_hex(step.arguments) + "??";
        M68kRegisters r{};
        const uint32_t top = r.a[7] = mac.place(stack);
        mac_wput(top + 4, step.selector);
        EmulOp(EOP_SCSI_DISPATCH, &r);
        EXPECT_EQ(r.a[0], 0xABCDEF);
        EXPECT_EQ(r.a[1], top + stack.size() - 2);
        EXPECT_EQ(int16_t(mac_wget(r.a[1])), step.result);
        EXPECT_EQ(SCSIStat(), step.bus);
    }
    EXPECT_EQ(device.orders(), "command 000000000000");
    // Message and status are adjacent words, so this long checks for message 0 and status 8 at
    // once.
    EXPECT_EQ(mac_lget(MESSAGE), 8);

    M68kRegisters r{};
    r.a[7] = mac.place(from_hex("00ABCDEF 0007"));
    EXPECT_EQ(output_of([&] { EXPECT_THROW(EmulOp(EOP_SCSI_DISPATCH, &r), EmulatorQuit); }),
              "FATAL: SCSIDispatch(7): illegal selector\n");
}

TEST_F(SCSI, RunsTransferInstructions) {
    std::string sent;
    device.on_command = [&](sg_io_hdr &command) {
        EXPECT_EQ(command.dxfer_direction, SG_DXFER_TO_DEV);
        sent.assign(static_cast<char *>(command.dxferp), command.dxfer_len);
    };
    mac_blkput(DATA, "abcdefghij", 10);
    // A loop count is the total number of passes, and scInc moves its own address on in memory: 2
    // bytes in 4 passes give "abcdefgh". In the third case scAdd raises the first instruction's
    // address by 3 per pass, for "adg". In the fourth, scMove copies the advanced address, DATA +
    // 3, into the last instruction, which then sends "de".
    const struct {
        std::vector<Instruction> instructions;
        std::string sent;
    } cases[] = {
        {{{scInc, DATA, 2}, {scLoop, back(1), 4}}, "abcdefgh"},
        {{{scNoInc, DATA + 1, 2}, {scNop}, {scLoop, back(2), 2}, {scInc, DATA, 1}}, "bcbca"},
        {{{scNoInc, DATA, 1}, {scAdd, TIB + 2, 3}, {scLoop, back(2), 3}}, "adg"},
        {{{scInc, DATA, 3}, {scMove, TIB + 2, TIB + 22}, {scInc, 0, 2}}, "abcde"},
        // More pieces than the list has entries, and more bytes than the first buffer holds.
        {{{scInc, DATA, 100}, {scLoop, back(1), 2000}}, mac.bytes(DATA, 200000)},
    };
    for (const auto &c : cases) {
        begin(WRITE_6);
        EXPECT_EQ(SCSIWrite(program(c.instructions)), noErr);
        EXPECT_EQ(complete(), noErr);
        EXPECT_TRUE(sent == c.sent) << "case " << &c - cases;
    }

    device.on_command = answer("123456");
    begin(READ_6);
    EXPECT_EQ(SCSIRead(program({{scInc, DATA + 6, 4}, {scInc, DATA, 2}})), noErr);
    EXPECT_EQ(complete(), noErr);
    EXPECT_EQ(mac.bytes(DATA, 10), "56cdef1234");
}

TEST_F(SCSI, AFaultyTransferNeverReachesTheDevice) {
    // One bad instruction spoils the whole transaction: complete() gives scBadParmsErr whatever
    // the first error was. 0x400000 bytes 1024 times make 2^32, which would wrap to 0 in 32 bits.
    // 1025 separate pieces overflow the table, though 2000 adjoining ones pass in the test above.
    const struct {
        OSErr (*call)(uint32_t);
        std::vector<Instruction> instructions;
        OSErr result;
        const char *output = "";
    } cases[] = {
        {SCSIWrite, {{scInc, DATA, 512}, {scInc, RAMSize - 1, 2}}, scBadParmsErr},
        {SCSIRead, {{scInc, DATA, 512}, {scInc, ROMBaseMac, 2}}, scBadParmsErr},
        {SCSIRead, {{scNop}, {scLoop, back(1), 0}}, scBadParmsErr},
        {SCSIRead, {{scNoInc, DATA, 0x400000}, {scLoop, back(1), 1024}}, scBadParmsErr},
        {SCSIWrite, {{scNoInc, DATA, 1}, {scLoop, back(1), 1025}}, memFullErr, "table full"},
        {SCSIWrite, {{scComp, DATA, 1}}, scCompareErr, "WARNING: Unimplemented scComp opcode\n"},
        {SCSIWrite, {{9}}, scBadParmsErr, "FATAL: Unrecognized TIB opcode 9\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(&c - cases);
        begin(WRITE_6);
        EXPECT_THAT(output_of([&] { EXPECT_EQ(c.call(program(c.instructions)), c.result); }), HasSubstr(c.output));
        EXPECT_EQ(complete(), scBadParmsErr);
    }

    // A source in ROM does not turn into a destination.
    begin(READ_6);
    EXPECT_EQ(SCSIWrite(program({{scInc, ROMBaseMac, 2}})), noErr);
    // The empty read turns the transfer round while the ROM piece is still listed, so completing
    // it has to fail.
    EXPECT_EQ(SCSIRead(program({})), noErr);
    EXPECT_EQ(complete(), scBadParmsErr);

    begin(READ_6);
    EXPECT_EQ(SCSIRead(program({{scNoInc, DATA, 0x400000}, {scLoop, back(1), 256}})), noErr);
    EXPECT_THAT(output_of([] { EXPECT_EQ(complete(), scCommErr); }), HasSubstr("(requested 1073741824 bytes)"));
    EXPECT_EQ(device.orders(), "");
}

TEST_F(SCSI, AShortReadGivesNoStaleBytes) {
    device.on_command = answer("secret");
    EXPECT_EQ(read(READ_6, 6), "secret");
    device.on_command = answer("ab");
    EXPECT_EQ(read(READ_6, 6), "ab----");
    device.on_command = answer("secret");
    read(READ_6, 6);
    // The drive claims all 6 bytes but writes 2. The other 4 must be zeros, not the "cret" of the
    // read before.
    device.on_command = answer("ab", false);
    EXPECT_EQ(read(READ_6, 6), std::string("ab\0\0\0\0", 6));
}

TEST_F(SCSI, SenseDataIsGivenOnceAndForItsOwnDevice) {
    const auto fail = [&] {
        device.on_command = [](sg_io_hdr &command) {
            command.status = 2;
            command.driver_status = 8;
            command.sb_len_wr = 5;
            std::memcpy(command.sbp, "sense", 5);
        };
        EXPECT_EQ(read(READ_6, 8), "--------");
        EXPECT_EQ(mac_wget(STATUS), 2);
        // From here a request that reaches the drive gives "fresh", so "sense" can only come from
        // what was kept when the command failed.
        device.on_command = answer("fresh");
    };
    fail();
    EXPECT_EQ(read(REQUEST_SENSE, 8), "sense---");
    EXPECT_EQ(mac_wget(STATUS), 0);
    EXPECT_EQ(read(REQUEST_SENSE, 8), "fresh---");

    fail();
    second_unit.on_command = answer("other");
    // The 0x20 in the second byte addresses logical unit 1, which must not be given the sense data
    // of unit 0.
    EXPECT_EQ(read("032000001200", 8), "other---");
}

TEST_F(SCSI, ACommandThatGetsLostIsAnError) {
    device.on_command = [](sg_io_hdr &command) { command.host_status = 3; };
    begin(WRITE_6);
    EXPECT_EQ(complete(), scCommErr);
    device.refused = {"command"};
    begin(WRITE_6);
    EXPECT_EQ(complete(), scCommErr);
}

}  // namespace
