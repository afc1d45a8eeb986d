// The bytes of parameter RAM through which a test steers the test ROM and hears back. Values are big-endian.
#pragma once

enum {
    PRAM_ARGUMENTS = 0x60,  // four longs for the checks
    PRAM_SIGNATURE = 0x90,  // a long: without one of the two below, the ROM runs every check and stays up
    PRAM_STAY_UP = 0x94,    // a byte: 0 to shut down after the checks
    PRAM_BOOT_COUNT = 0x95,
    PRAM_RESULTS = 0xA0,  // a word for each check, in the order of their names
    PRAM_REPORTS = 0xF0,  // four longs from the checks

    MAX_CHECKS = 32,
};

enum {
    SIGNATURE_MARK = 0x54455354,  // 'TEST': these are scratch settings, so the ROM may write
    SIGNATURE_LOOK = 0x4C4F4F4B,  // 'LOOK': it is steered as with the mark, but may write nothing
};

// A result word.
enum {
    NOT_PICKED = 0,
    PICKED = 1,  // by the test; the ROM has not finished it
    PASSED = 2,
    SKIPPED = 3,      // for want of its device, or of the mark
    FAILED = 0x8000,  // plus the line of the EXPECT
};
