/*
 * Plays the device at the far end of the emulated Mac's two ports: a pseudo terminal that answers
 * modem traffic, and a file that collects printed text.
 */
#include "support/pseudo_terminal.h"
#include "system/test_rom.h"

namespace {

TEST(ModemPort, CarriesAMegabyteEachWayAtOnceAndEndsBlockedReads) {
    constexpr uint32_t TOTAL = 1 << 20, PIECE = 1024;
    PseudoTerminal line;
    TestRom mac({"serial"});
    mac.set("seriala", line.path);
    mac.start();

    for (uint32_t position = 0; position < TOTAL;) {
        std::string bytes = line.receive(PIECE);
        ASSERT_EQ(bytes.size(), PIECE) << mac.output();
        for (char &byte : bytes) {
            // The top byte of the wrapped 32-bit product is 0x00, 0x9E, 0x3C for positions 0, 1,
            // 2, so lost or repeated bytes show.
            ASSERT_EQ(uint8_t(byte), position * 0x9E3779B1 >> 24) << "at " << position;
            byte = ~byte;
            position++;
        }
        line.send(bytes);
    }
    EXPECT_TRUE(mac.passes());
}

TEST(PrinterPort, WritesToTheFileBehindAParallelPortsName) {
    TestRom mac({"printer"});
    mac.give_scratch_media();
    ASSERT_TRUE(mac.passes());
    EXPECT_EQ(read_file(mac.scratch / "media/printout"), "Vantor test page\r\n\f");
}

}  // namespace
