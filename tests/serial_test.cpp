/*
 * Drives the emulated serial drivers through parameter blocks in Mac memory, mostly with a
 * pseudo-terminal at the far end. prime() starts a read or write, which finishes in the background
 * and sets read_done or write_done on its port. SerialInterrupt then queues a deferred task per
 * finished direction, and interrupt() empties that queue in the place of Mac OS and returns what
 * IODone would get. A port has to be opened through its output driver before either direction
 * works. Tests of rates, flow control and modem lines add a ScriptedUart, which records the
 * settings.
 */
#include "serial.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "interrupts.h"
#include "prefs.h"
#include "support/noise.h"
#include "support/pseudo_terminal.h"
#include "support/scripted_uart.h"
#include "support/test_mac.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The values are the driver numbers that the Serial calls take, input before output for each port.
// They also space the blocks below: B_OUT has its DCE at 0x10300 and its parameter block at
// 0x11300.
enum Driver : uint32_t { A_IN, A_OUT, B_IN, B_OUT };

constexpr uint32_t dce_of(Driver driver) { return 0x10000 + 0x100 * driver; }
constexpr uint32_t pb_of(Driver driver) { return 0x11000 + 0x100 * driver; }
// Open, close, control and status calls share this block. Reads and writes have one per driver,
// since both can be pending while a control call is made.
constexpr uint32_t CONTROL_PB = 0x12000, PARAM = CONTROL_PB + csParam;

// More than a pseudo-terminal or a pipe holds, so a write of this size waits for the far end.
constexpr uint32_t FLOOD = 1 << 20;

// What IODone is given.
using Completion = std::pair<uint32_t, int32_t>;
Completion completion(Driver driver, int32_t result = 0) { return {dce_of(driver), result}; }

class Serial : public testing::Test {
protected:
    Serial() {
        // The low ten bits of the word, 10, stand for 115200 / (10 + 2) = 9600 baud, the rate that
        // an opened port starts with. The word and both names must be in place before SerialInit
        // and open() use them.
        mac_wput(0x01FC, 0x4C0A);
        PrefsReplaceString("seriala", line.path);
        PrefsReplaceString("serialb", "parallel1");
        SerialInit();
    }
    // The body runs before the members go, so the driver lets go of the line and of Mac memory
    // while both still exist.
    ~Serial() { SerialExit(); }

    static int open(Driver driver) { return SerialOpen(CONTROL_PB, dce_of(driver), driver); }
    static int close(Driver driver) { return SerialClose(CONTROL_PB, dce_of(driver), driver); }

    static int prime(Driver driver, uint32_t buffer, uint32_t count) {
        const uint32_t pb = pb_of(driver);
        mac_wput(pb + ioResult, 1);
        mac_lput(pb + ioBuffer, buffer);
        mac_lput(pb + ioReqCount, count);
        // A count that no test expects, so a 0 found here later was put there by the driver.
        mac_lput(pb + ioActCount, 0xEEEE);
        return SerialPrime(pb, dce_of(driver), driver);
    }
    int write(Driver driver, const std::string &bytes) { return prime(driver, mac.place(bytes), bytes.size()); }
    static uint32_t count(Driver driver) { return mac_lget(pb_of(driver) + ioActCount); }
    static bool aborted(Driver driver) { return int16_t(mac_wget(pb_of(driver) + ioResult)) == -27 && !count(driver); }

    static int control(Driver driver, uint16_t code, std::string param = "") {
        // Padding with zeros overwrites all 8 bytes, so nothing of an earlier call's parameters or
        // reply is left.
        param.resize(8);
        mac_wput(CONTROL_PB + csCode, code);
        mac_blkput(PARAM, param.data(), param.size());
        return SerialControl(CONTROL_PB, dce_of(driver), driver);
    }
    // Takes the word high byte first, as the Mac stores it. A plain number picks this overload,
    // even a literal 0, because an integer conversion ranks above making a string.
    static int control(Driver driver, uint16_t code, uint16_t word) {
        return control(driver, code, {char(word >> 8), char(word)});
    }
    // Gives the error number as text, or else the 8 reply bytes, where a dot marks a byte that the
    // driver did not write.
    static std::string status(Driver driver, uint16_t code) {
        mac_wput(CONTROL_PB + csCode, code);
        mac_blkfill(PARAM, '.', 8);
        const int result = SerialStatus(CONTROL_PB, dce_of(driver), driver);
        return result ? std::to_string(result) : TestMac::bytes(PARAM, 8);
    }
    static bool waiting(char count) { return status(A_IN, 2) == "\0\0\0"s + count + "...."; }

    // Serves a serial interrupt and takes the deferred tasks off their queue.
    static std::vector<Completion> interrupt() {
        SerialInterrupt();
        std::vector<Completion> done;
        // The tasks are read, not run. The limit of 5 ends the walk if a bad link makes the queue
        // circular.
        for (uint32_t task = mac_lget(0x0D92 + qHead); task && done.size() < 5; task = mac_lget(task + qLink)) {
            // A task's parameter points to a record with the result at offset 0 and the DCE
            // address at 4.
            const uint32_t parameter = mac_lget(task + 12);
            done.emplace_back(mac_lget(parameter + 4), mac_lget(parameter));
        }
        // Clears the whole queue header, flags, head and tail, so the next interrupt starts with
        // an empty queue.
        mac_blkfill(0x0D92, 0, 10);
        return done;
    }
    static Completion next_completion() {
        std::vector<Completion> done;
        // Taking the flags with an exchange keeps one that is raised meanwhile for the next look.
        // Anything but exactly one completion gives an empty pair, which matches no driver because
        // no DCE is at 0.
        eventually([&] { return (InterruptFlags.exchange(0) & IRQSRC_SERIAL) && !(done = interrupt()).empty(); });
        return done.size() == 1 ? done[0] : Completion();
    }

    TestMac mac;
    PseudoTerminal line;
    const uint32_t buffer = mac.allocate(FLOOD);
};

TEST_F(Serial, OnlyTheOutputDriverOpensAndClosesThePort) {
    // Opening the input driver alone succeeds, but the port stays shut and its calls return -28.
    // Closing it likewise leaves an open port open.
    EXPECT_EQ(open(A_IN), 0);
    EXPECT_EQ(prime(A_IN, buffer, 1), -28);
    EXPECT_EQ(control(A_IN, 0x6A66), -28);
    EXPECT_EQ(status(A_IN, 9), "-28");

    EXPECT_EQ(open(A_OUT), 0);
    EXPECT_EQ(open(A_OUT), 0);
    EXPECT_EQ(close(A_IN), 0);
    EXPECT_EQ(control(A_IN, 0x6A66), 0);
    EXPECT_EQ(status(B_IN, 9), "-28");

    EXPECT_EQ(close(A_OUT), 0);
    EXPECT_EQ(close(A_OUT), 0);
    EXPECT_EQ(status(A_IN, 9), "-28");
    // 0xA01F is the DisposePtr trap. The second close must not free the tasks' block again.
    ASSERT_EQ(mac.calls_of(0xA01F).size(), 1);
    EXPECT_EQ(mac.calls_of(0xA01F)[0].a[0], the_serd_port[0]->input_dt);
}

TEST_F(Serial, OpeningAPortAgainChangesNothing) {
    bool opened_inside = false;
    int inner_result = 0;
    const auto allocate = mac.routines[trap::NewPtrSysClear];
    // Mac OS may run other code while it allocates, and that code may open the port too.
    mac.routines[trap::NewPtrSysClear] = [&](M68kRegisters &r) {
        // The exchange lets only the first allocation open the port from inside; without it, an
        // open that got as far as allocating would recurse without end.
        if (!std::exchange(opened_inside, true)) inner_result = open(A_OUT);
        allocate(r);
    };
    ASSERT_EQ(open(A_OUT), 0);
    EXPECT_EQ(inner_result, -23) << "opened while it was being opened";
    mac.routines[trap::NewPtrSysClear] = allocate;

    const uint32_t tasks = the_serd_port[0]->input_dt;
    EXPECT_EQ(prime(A_IN, buffer, 2), 1);
    EXPECT_EQ(write(A_OUT, noise(FLOOD, 2)), 1);
    // The byte received shows that the write is under way. The rest cannot fit in the terminal, so
    // the write is still pending when the port is opened again.
    line.receive(1);
    EXPECT_EQ(open(A_OUT), 0);
    EXPECT_EQ(open(A_IN), 0);
    // Byte 2 of the reply tells of a pending read, byte 3 of a pending write.
    ASSERT_EQ(status(A_OUT, 8), "\0\0\1\1\0\0\0\x2A"s) << "both requests still pending";
    EXPECT_EQ(the_serd_port[0]->input_dt, tasks);
    // The nested attempt has to be turned away before it allocates, or there would be two calls.
    EXPECT_EQ(mac.calls_of(trap::NewPtrSysClear).size(), 1);

    line.send("hi");
    EXPECT_EQ(next_completion(), completion(A_IN));
    EXPECT_EQ(mac.bytes(buffer, 2), "hi");
    line.receive(FLOOD - 1);
    EXPECT_EQ(next_completion(), completion(A_OUT));
}

TEST_F(Serial, TheDefaultPortsAreTheFirstTwoSerialPorts) {
    const PseudoTerminal printer;
    std::filesystem::create_directories(mac.scratch / "dev");
    std::filesystem::create_symlink(line.path, mac.scratch / "dev/ttyS0");
    std::filesystem::create_symlink(printer.path, mac.scratch / "dev/ttyS1");
    PrefsExit();
    int argc = 0;
    char **argv = nullptr;
    PrefsInit(argc, argv);
    ASSERT_THAT(read_file(mac.scratch.setting("Vantor_prefs")), HasSubstr("\nseriala serial1\nserialb serial2\n"));

    // The names are read from the preferences here, so the fixture's earlier SerialInit knows
    // nothing of the new defaults.
    SerialInit();
    const std::pair<Driver, const PseudoTerminal *> ports[] = {{A_OUT, &line}, {B_OUT, &printer}};
    for (const auto &[driver, far_end] : ports) {
        ASSERT_EQ(open(driver), 0) << driver;
        EXPECT_EQ(write(driver, "port " + std::to_string(driver)), 1);
        EXPECT_EQ(next_completion(), completion(driver));
        EXPECT_EQ(far_end->receive(6), "port " + std::to_string(driver));
        // `printer` is gone before the fixture's destructor runs, so its port is closed while the
        // terminal exists.
        close(driver);
    }
}

TEST_F(Serial, ThePrinterPortHasItsOwnConfigurationWord) {
    PrefsReplaceString("serialb", line.path);
    SerialInit();
    // The low bits are 0x2E, or 46, and 115200 / 48 gives 2400. The other port's word would have
    // given 9600.
    mac_wput(0x01FE, 0x4C2E);
    ScriptedUart uart;
    EXPECT_EQ(open(B_OUT), 0);
    EXPECT_EQ(uart.settings.c_ospeed, 2400);
    close(B_OUT);
}

TEST_F(Serial, RefusesToOpenWhatItCannotHave) {
    PrefsRemoveItem("seriala");
    PrefsRemoveItem("serialb");
    // A null address stands for a failed allocation. The open that fails this way must leave the
    // port fit to be opened later.
    const auto allocate = std::exchange(mac.routines[trap::NewPtrSysClear], [](M68kRegisters &r) { r.a[0] = 0; });
    EXPECT_EQ(open(A_OUT), -23) << "no Mac memory";
    mac.routines[trap::NewPtrSysClear] = allocate;
    EXPECT_EQ(open(A_OUT), 0) << "the name outlives its setting";
    EXPECT_EQ(open(B_OUT), -23) << "no such device";
    EXPECT_EQ(open(Driver(5)), -23) << "no such driver";

    SerialExit();
    SerialInit();
    EXPECT_EQ(open(A_OUT), -23) << "no name";
}

TEST_F(Serial, AWaitingReadHoldsUpNothing) {
    open(A_OUT);
    EXPECT_EQ(prime(A_IN, buffer, 5), 1);
    EXPECT_EQ(status(A_OUT, 8), "\0\0\1\0\0\0\0\x2A"s);
    EXPECT_EQ(control(A_OUT, 13, 2400), 0);
    EXPECT_EQ(write(A_OUT, "AT\r\n"), 1);
    EXPECT_EQ(next_completion(), completion(A_OUT));
    EXPECT_EQ(line.receive(4), "AT\r\n");

    line.send("OK\r");
    line.send("\n\3ab");
    EXPECT_EQ(next_completion(), completion(A_IN));
    // Seven bytes were sent and five asked for. The extra byte read back must still be 0, which
    // shows that nothing was written past the request; the other two bytes stay waiting.
    EXPECT_EQ(mac.bytes(buffer, count(A_IN) + 1), "OK\r\n\3\0"s);
    EXPECT_TRUE(eventually([] { return waiting(2); }));
}

TEST_F(Serial, OneInterruptCompletesBothDirectionsTheReadFirst) {
    open(A_OUT);
    write(A_OUT, "x");
    // A read of no bytes finishes without any input, so both directions can be done before an
    // interrupt is served. Until then each still counts as pending, and a new request gets -19.
    prime(A_IN, buffer, 0);
    ASSERT_TRUE(eventually([] { return the_serd_port[0]->read_done && the_serd_port[0]->write_done; }));
    EXPECT_EQ(output_of([&] {
                  EXPECT_EQ(write(A_OUT, "y"), -19);
                  EXPECT_EQ(prime(A_IN, buffer, 1), -19);
              }),
              "FATAL: SerialPrimeOut() called while request is pending\n"
              "FATAL: SerialPrimeIn() called while request is pending\n");
    EXPECT_THAT(interrupt(), ElementsAre(completion(A_IN), completion(A_OUT)));
    EXPECT_THAT(interrupt(), IsEmpty());
}

TEST_F(Serial, RefusesBuffersOutsideMacMemory) {
    open(A_OUT);
    for (const Driver driver : {A_IN, A_OUT}) {
        EXPECT_EQ(prime(driver, TestMac::UNMAPPED, 1), -50);
        EXPECT_EQ(prime(driver, RAMSize - 1, 2), -50);
        // The address plus this count wraps round in 32 bits, so a check on the sum alone would
        // let it through.
        EXPECT_EQ(prime(driver, buffer, 0xFFFFFFFF), -50);
        EXPECT_EQ(count(driver), 0);
    }
    // ROM can be written from but not read into.
    EXPECT_EQ(prime(A_IN, ROMBaseMac, 1), -50);
    EXPECT_EQ(prime(A_OUT, ROMBaseMac, 1), 1);
}

TEST_F(Serial, ADeviceThatGoesAwayFailsItsRequests) {
    open(A_OUT);
    prime(A_IN, buffer, 10);
    prime(A_OUT, buffer, FLOOD);
    line.receive(1);
    line.hang_up();
    ASSERT_TRUE(eventually([] { return the_serd_port[0]->read_done && the_serd_port[0]->write_done; }));
    EXPECT_THAT(interrupt(), ElementsAre(completion(A_IN, -19), completion(A_OUT, -20)));
    // A byte did go out before the line hung up, but a failed request reports a count of 0.
    EXPECT_EQ(count(A_IN) + count(A_OUT), 0);
}

TEST_F(Serial, KillingAReadSparesTheWrite) {
    open(A_OUT);
    const std::string message = noise(FLOOD, 1);
    prime(A_IN, buffer, 10);
    write(A_OUT, message);
    const std::string start = line.receive(1);
    EXPECT_EQ(control(A_IN, 1), 0);
    EXPECT_TRUE(aborted(A_IN));

    // The write goes on where it was: the first byte and the rest must join up with nothing lost
    // or sent twice.
    EXPECT_TRUE(start + line.receive(FLOOD - 1) == message);
    EXPECT_EQ(next_completion(), completion(A_OUT));
    EXPECT_EQ(count(A_OUT), FLOOD);
}

TEST_F(Serial, KillingAWriteSparesTheRead) {
    open(A_OUT);
    prime(A_IN, buffer, 2);
    prime(A_OUT, buffer, FLOOD);
    line.receive(1);
    EXPECT_EQ(control(A_OUT, 1), 0);
    EXPECT_TRUE(aborted(A_OUT));

    line.send("hi");
    EXPECT_EQ(next_completion(), completion(A_IN));
}

TEST_F(Serial, KillEndsARequestThatIsDoneButNotDelivered) {
    open(A_OUT);
    line.send("old");
    prime(A_IN, buffer, 1);
    // All of "old" must have arrived before the kill: one byte is in the buffer and two are
    // waiting. The kill throws those two away, or the next read would give "ldn" instead of "new".
    ASSERT_TRUE(eventually([] { return the_serd_port[0]->read_done && waiting(2); }));
    EXPECT_EQ(control(A_IN, 1), 0);
    EXPECT_TRUE(aborted(A_IN));
    EXPECT_THAT(interrupt(), IsEmpty());

    prime(A_IN, buffer, 3);
    line.send("new");
    EXPECT_EQ(next_completion(), completion(A_IN));
    EXPECT_EQ(mac.bytes(buffer, 3), "new");
}

TEST_F(Serial, KillAndCloseWithdrawADeferredTaskThatHasNotRun) {
    // The case that closes the port stays last, since the others need it open.
    const struct {
        std::function<void()> end;
        std::vector<Completion> left;
    } cases[] = {
        {[] { control(A_IN, 1); }, {completion(A_OUT)}},
        {[] { control(A_OUT, 1); }, {completion(A_IN)}},
        {[] { close(A_OUT); }, {}},
    };
    open(A_OUT);
    const SERDPort &port = *the_serd_port[0];
    for (const auto &[end, left] : cases) {
        write(A_OUT, "x");
        prime(A_IN, buffer, 0);
        ASSERT_TRUE(eventually([&] { return port.read_done && port.write_done; }));
        SerialInterrupt();
        end();
        // Each withdrawn request must be marked as aborted: one after a kill, both after a close.
        EXPECT_EQ(aborted(A_IN) + aborted(A_OUT), 2 - left.size());
        // At most one task is left, so head and tail must be the same, either that task or 0. A
        // tail still pointing at a withdrawn task would break the next insertion.
        EXPECT_EQ(mac_lget(0x0D92 + qTail), mac_lget(0x0D92 + qHead));
        EXPECT_EQ(interrupt(), left);
    }
}

TEST_F(Serial, CloseResetAndExitEndBlockedRequests) {
    const std::function<void()> endings[] = {
        [] {
            close(A_OUT);
            EXPECT_TRUE(aborted(A_IN) && aborted(A_OUT));
        },
        SerialReset,
        [] { SerialExit(), SerialInit(); },
    };
    // Each ending has to stop a read with no input and a write with no reader, and without a
    // completion. The next round then shows that the port can be opened again.
    for (const auto &end : endings) {
        ASSERT_EQ(open(A_OUT), 0);
        EXPECT_EQ(prime(A_IN, buffer, 10), 1);
        EXPECT_EQ(prime(A_OUT, buffer, FLOOD), 1);
        line.receive(1);
        end();
        EXPECT_THAT(interrupt(), IsEmpty());
        EXPECT_EQ(prime(A_IN, buffer, 10), -28);
    }
}

TEST_F(Serial, SetsFramingAndRate) {
    constexpr tcflag_t EVEN = PARENB, ODD = PARENB | PARODD;
    // The steps build on each other: `speed` is the rate in force afterwards, so a refused step
    // repeats the old one. Framing may change even then, as in "bad parity". Code 763 means 115200
    // / 765, taken as 150 baud. A `reply` of 0 means that the parameter word must come back as it
    // was sent.
    const struct {
        const char *name;
        uint16_t code, word;
        int result;
        tcflag_t framing;
        speed_t speed;
        uint16_t reply;
    } steps[] = {
        {"as opened", 9, 0, 0, CS8, 9600},
        {"1.5 stop bits", 8, 0x9404, -50, CS8, 9600},
        {"6 data bits", 8, 0xD804, -50, CS8 | CSTOPB | ODD, 9600},
        {"bad parity", 8, 0x6C04, -50, CS8 | ODD, 9600},
        {"3600 baud", 8, 0x4C1E, -50, CS8, 9600},
        {"7E2 at 150", 8, 0xF400 | 763, 0, CS7 | CSTOPB | EVEN, 150},
        {"MIDI", 15, 0, 0, CS8, 31250},
        {"rounded up", 13, 9000, 0, CS8, 9600, 9600},
        {"rounded up to MIDI", 13, 31000, 0, CS8, 31250, 31250},
        {"rounded up to the top", 13, 40000, 0, CS8, 57600, 57600},
        {"a listed rate", 13, 50, 0, CS8, 50, 50},
        {"above the list", 13, 60000, -50, CS8, 50, 60000},
        {"115200", 115, 0, 0, CS8, 115200},
        {"too fast for the device", 230, 0, -50, CS8, 115200},
    };
    ScriptedUart uart;
    uart.top_speed = 115200;
    open(A_OUT);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(control(A_OUT, step.code, step.word), step.result);
        // ODD holds both PARENB and PARODD, so the mask covers the parity setting in full.
        EXPECT_EQ(uart.settings.c_cflag & (CSIZE | CSTOPB | ODD), step.framing);
        EXPECT_EQ(uart.settings.c_ospeed, step.speed);
        EXPECT_EQ(mac_wget(PARAM), step.reply ? step.reply : step.word);
    }

    // A baud code is the serial chip's time constant.
    for (const uint16_t code : {0, 1, 4, 10, 22, 46, 62, 94, 189, 380}) {
        EXPECT_EQ(control(A_OUT, 8, 0x4C00 | code), 0);
        // The division is not exact for the slow rates: code 189 gives 603 for 600 baud, which the
        // tolerance of 4 allows.
        EXPECT_NEAR(uart.settings.c_ospeed, 115200 / (code + 2), 4);
    }
    // The loop ended with code 380, so the next call asks for what is already set. Wiping the
    // record shows whether it gets written again.
    uart.settings = {};
    EXPECT_EQ(control(A_OUT, 8, 0x4C00 | 380), 0);
    EXPECT_EQ(uart.settings.c_cflag, 0) << "what is set already is left alone";

    uart.top_speed = 230400;
    EXPECT_EQ(control(A_OUT, 0x4A46), 0);
    EXPECT_EQ(uart.settings.c_ospeed, 230400);
    close(A_OUT);
}

TEST_F(Serial, UsesOnlyTheFlowControlThatWasAskedFor) {
    // `flags` lists the bytes of the 8-byte record that are set to 1. Byte 0 gives IXON and byte 6
    // IXOFF; hardware flow control is byte 1 for code 10 but byte 7 for codes 14 and 28. Bytes 2
    // and 3 hold the XON and XOFF characters.
    const struct {
        uint16_t code;
        std::vector<int> flags;
        tcflag_t hardware, software;
    } cases[] = {
        {10, {0}, 0, IXON},    {10, {6}, 0, IXOFF},           {10, {1}, CRTSCTS, 0}, {10, {7}, 0, 0},
        {14, {7}, CRTSCTS, 0}, {28, {0, 6}, 0, IXON | IXOFF}, {28, {7}, CRTSCTS, 0}, {14, {}, 0, 0},
    };
    ScriptedUart uart;
    open(A_OUT);
    // Hardware flow control is on from the start, so the first case has to turn it off.
    EXPECT_TRUE(uart.settings.c_cflag & CRTSCTS);
    for (const auto &c : cases) {
        std::string record = "\0\0\x11\x13\0\0\0\0"s;
        for (const int flag : c.flags) record[flag] = 1;
        EXPECT_EQ(control(A_OUT, c.code, record), 0);
        EXPECT_EQ(uart.settings.c_cflag & CRTSCTS, c.hardware) << &c - cases;
        EXPECT_EQ(uart.settings.c_iflag, c.software) << &c - cases;
    }
    EXPECT_EQ(uart.dtr_drops, 0);

    // The last case left no flow control, so XOFF and XON must arrive as plain data.
    line.send("\x13\x11");
    prime(A_IN, buffer, 2);
    EXPECT_EQ(next_completion(), completion(A_IN));
    EXPECT_EQ(mac.bytes(buffer, 2), "\x13\x11");
    close(A_OUT);
}

TEST_F(Serial, DrivesAndReportsTheModemLines) {
    ScriptedUart uart;
    open(A_OUT);
    // Each code changes one line and leaves the other: 18 and 17 drop and raise DTR, 31 and 30 do
    // the same for RTS.
    const std::pair<uint16_t, int> steps[] = {{18, TIOCM_RTS}, {31, 0}, {17, TIOCM_DTR}, {30, TIOCM_DTR | TIOCM_RTS}};
    for (const auto &[code, lines] : steps) {
        control(A_OUT, code);
        EXPECT_EQ(uart.lines, lines) << code;
    }

    // The top bit asks for DTR to stay up when the port closes. It holds for one close only: after
    // the next open and close the line is down.
    control(A_OUT, 16, "\x80");
    close(A_OUT);
    EXPECT_TRUE(uart.lines & TIOCM_DTR);
    EXPECT_FALSE(uart.settings.c_cflag & HUPCL);
    open(A_OUT);
    close(A_OUT);
    EXPECT_FALSE(uart.lines & TIOCM_DTR);

    open(A_OUT);
    uart.lines = TIOCM_CTS | TIOCM_RI;
    // With CTS and ring on, the last byte is 0x24; with DSR and carrier it is 0x0A. Byte 4 is 1 in
    // the case without CTS, byte 6 in the case without DSR.
    EXPECT_EQ(status(A_IN, 8), "\0\0\0\0\0\0\1\x24"s);
    uart.lines = TIOCM_DSR | TIOCM_CD;
    EXPECT_EQ(status(A_IN, 8), "\0\0\0\0\1\0\0\x0A"s);
    close(A_OUT);
}

TEST_F(Serial, CloseLetsWrittenBytesOutUnlessTheLineHasStalled) {
    ScriptedUart uart;
    // With 1, the 5 bytes drain while close() waits, so DTR drops on an empty queue. With 0
    // nothing moves: close() has to give up, drop DTR with 5 bytes unsent and discard them.
    for (const int sent_per_look : {1, 0}) {
        open(A_OUT);
        uart.unsent = 5;
        uart.sent_per_look = sent_per_look;
        close(A_OUT);
        EXPECT_EQ(uart.unsent_when_dtr_dropped, sent_per_look ? 0 : 5);
        EXPECT_EQ(uart.unsent, 0);
    }
}

TEST_F(Serial, AnswersTheSmallCalls) {
    open(A_OUT);
    EXPECT_EQ(status(A_IN, 9), "\x09.......");
    EXPECT_EQ(status(A_IN, 0x8000), "\x09...\x19\x97\x06\x16");

    line.send("stale");
    ASSERT_TRUE(eventually([] { return waiting(5); }));
    EXPECT_EQ(control(A_OUT, 27), 0);
    EXPECT_TRUE(waiting(0));

    EXPECT_EQ(output_of([] {
                  EXPECT_EQ(control(A_OUT, 21), -17);
                  EXPECT_EQ(status(A_OUT, 3), "-18");
              }),
              "WARNING: SerialControl(): unimplemented control code 21\n"
              "WARNING: SerialStatus(): unimplemented status code 3\n");
}

TEST_F(Serial, AParallelPortOnlyWrites) {
    const auto paper = write_file(mac.scratch / "dev/lp0", "");
    ASSERT_EQ(open(B_OUT), 0);
    EXPECT_EQ(control(B_OUT, 8, 0), 0);
    EXPECT_EQ(control(B_OUT, 230), 0);
    EXPECT_EQ(control(B_OUT, 13, 9000), 0);
    // A serial port would round this up to 9600, but here the rate is accepted and left as it was.
    EXPECT_EQ(mac_wget(PARAM), 9000);
    EXPECT_EQ(status(B_OUT, 8), "\0\0\0\0\0\0\0\x2A"s);
    EXPECT_EQ(status(B_IN, 2), "\0\0\0\0...."s);

    const std::string page = noise(5000, 1);
    write(B_OUT, page);
    EXPECT_EQ(next_completion(), completion(B_OUT));
    EXPECT_TRUE(read_file(paper) == page);
    prime(B_IN, buffer, 1);
    EXPECT_EQ(next_completion(), completion(B_IN, -19));
}

TEST_F(Serial, OutlivesAPrintSpooler) {
    const auto pipe = mac.scratch / "dev/lp0";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reading end is opened first, without blocking, because a pipe with no reader cannot be
    // opened for writing straight away.
    const int spooler = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_EQ(open(B_OUT), 0);
    prime(B_OUT, buffer, FLOOD);
    ::close(spooler);
    // Writing to a pipe that has lost its reader raises SIGPIPE, which ends a process by default.
    // The driver must turn this into a -20 for the request.
    EXPECT_EQ(next_completion(), completion(B_OUT, -20));
}

}  // namespace
