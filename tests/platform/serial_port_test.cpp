#include "platform/serial_port.h"

#include <gmock/gmock.h>

#include "platform/host_names.h"
#include "support/pseudo_terminal.h"
#include "support/scratch.h"
#include "support/scripted_uart.h"

namespace {

using testing::ElementsAre;

TEST(SerialPort, RunsAtAllNineteenRates) {
    const speed_t speeds[] = {50,   75,   110,  134,   150,   200,   300,    600,    1200, 1800,
                              2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 31250};
    PseudoTerminal line;
    ScriptedUart uart;
    BSerialPort port;
    ASSERT_TRUE(port.Open(line.path));
    for (int code = 1; code <= 19; code++) {
        // It succeeds only if the kernel reads the same rate out of the flags.
        EXPECT_TRUE(port.SetDataRate(data_rate(code))) << code;
        EXPECT_EQ(uart.settings.c_ospeed, speeds[code - 1]);
    }
}

TEST(SerialPort, ListsThePortsThatAreThere) {
    Scratch scratch;
    for (const char *node : {"ttyS10", "ttyS0", "ttyS1", "ttyS2", "ttySC0", "tty1", "ttyUSB0", "ttyACM3", "lp0", "lp2"})
        write_file(scratch / "dev" / node, "");
    write_file(scratch / "sys/class/tty/ttyS0/type", "4\n");
    write_file(scratch / "sys/class/tty/ttyS1/type", "0\n");

    EXPECT_THAT(BSerialPort::DeviceNames(),
                ElementsAre("serial1", "serial3", "serial11", scratch / "dev/ttyUSB0", scratch / "dev/ttyACM3"));
    EXPECT_THAT(ParallelPort::DeviceNames(), ElementsAre("parallel1", "parallel3"));
}

TEST(SerialPort, OpensTerminalsOnlyAndNoneOfThisMachines) {
    ASSERT_NE(device_directory(), "/dev");
    EXPECT_THAT(BSerialPort::DeviceNames(), testing::IsEmpty());

    Scratch scratch;
    PseudoTerminal line;
    write_file(scratch / "dev/ttyS0", "a plain file");
    std::filesystem::create_symlink(line.path, scratch / "dev/ttyS1");
    BSerialPort port;
    for (const char *name : {"serial0", "serial1", "serial3", "serial2x", "none", ""})
        EXPECT_FALSE(port.Open(name)) << name;
    EXPECT_TRUE(port.Open("serial2"));
}

TEST(SerialPort, ALineThatIsGoneDoesNotLeadToTheNextTerminal) {
    const std::string gone = PseudoTerminal().path;
    const PseudoTerminal next;
    EXPECT_FALSE(BSerialPort().Open(gone));
}

}  // namespace
