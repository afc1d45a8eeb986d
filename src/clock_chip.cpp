/*
 * Answers one command to the clock chip, whose bits choose a clock register or a byte of parameter
 * RAM, and whose bit 7 means read. A write hands back its data, so the caller can store the result
 * either way. Some bytes are adjusted to suit the ROM or the addressing mode.
 */
#include "clock_chip.h"

#include "machine.h"
#include "timer.h"
#include "xpram.h"

namespace {

constexpr uint32_t readCommand = 0x80;
constexpr uint32_t extendedMask = 0x78, extendedCommand = 0x38;

// Places in parameter RAM
constexpr uint8_t xpramMiscFlags = 0x08;
constexpr uint8_t xpramMemoryFlags = 0x8A;
constexpr uint8_t xpramAppleTalk = 0xE0;

constexpr uint8_t use32BitAddressing = 0x05;
// What Mac OS finds while no AppleTalk connection has been chosen.
constexpr uint8_t default_appletalk[] = {0x00, 0xF1, 0x00, 0x0A};

uint32_t read_extended(uint8_t index) {
    const uint8_t value = XPRAM[index];
    if (index == xpramMiscFlags && ROMVersion != ROM_VERSION_32) return value & 0xF8;
    if (index == xpramMemoryFlags) return value | use32BitAddressing;
    // The four default bytes replace the stored ones together, and only in the answer: XPRAM
    // itself stays as it was.
    if ((index & ~3) == xpramAppleTalk && XPRAM[xpramAppleTalk] == 0 && XPRAM[xpramAppleTalk + 1] == 0) {
        return default_appletalk[index & 3];
    }
    return value;
}

uint32_t write_extended(uint8_t index, uint32_t data) {
    if (index == xpramMemoryFlags && !TwentyFourBitAddressing) data |= use32BitAddressing;
    XPRAM[index] = data;
    return data;
}

}  // namespace

uint32_t clock_chip_command(uint32_t command, uint32_t data) {
    const bool read = command & readCommand;
    if ((command & extendedMask) == extendedCommand) {
        // The index is split: 0x28BC reads 0x8A, as its low three bits give 4 << 5 = 0x80 and bits
        // 10 to 14 give 0x0A.
        const uint8_t index = (command & 7) << 5 | (command >> 10 & 0x1F);
        return read ? read_extended(index) : write_extended(index, data);
    }

    // Registers 0 to 7 are the clock, which cannot be set; 0x0C to 0x0F hold nothing.
    const uint8_t index = command >> 2 & 0x1F;
    if (index < 0x08) return read ? TimerDateTime() >> 8 * (index & 3) & 0xFF : data;
    if (index >= 0x0C && index <= 0x0F) return data;
    if (read) return XPRAM[index];
    XPRAM[index] = data;
    return data;
}
