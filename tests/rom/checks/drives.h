// What the checks of the three block drivers share.
#pragma once

#include "firmware.h"

// Reads blocks 2 and 3 of the driver's first drive. With the mark, and unless the drive is locked, it writes them to
// blocks 4 and 5 back to front. Reports the first long that it read, and the size in the drive queue.
static inline Result check_drive(int16_t driver) {
    enum { diskEvt = 7, driveStatus = 8, wPrErr = -44, paramErr = -50, SIZE = 1024 };
    static uint8_t blocks[SIZE], reversed[SIZE];

    const DrvQEl *drive = find_drive(driver, 0);
    if (!drive) return SKIPPED;
    const int16_t number = drive->dQDrive;
    struct {
        uint16_t track;
        uint8_t locked, disk_in_place;
    } state = {};
    EXPECT(status(driver, number, driveStatus, &state, sizeof state) == 0);
    if (!state.disk_in_place) return SKIPPED;
    EXPECT(events_posted(diskEvt, number) == 1);

    EXPECT(transfer(_Read, driver, number, 1024, blocks, 1000) == paramErr);
    // An audio CD answers this one read alone.
    EXPECT(transfer(_Read | IMMEDIATE, driver, number, 1024, blocks, 512) == 0);
    if (!marked()) return PASSED;
    EXPECT(transfer(_Read, driver, number, 1536, blocks + 512, 512) == 0);
    report(0, LONG_AT(blocks));
    report(1, drive->dQDrvSz2 << 16 | drive->dQDrvSz);

    for (int i = 0; i < SIZE; i++) reversed[i] = blocks[SIZE - 1 - i];
    EXPECT(transfer(_Write, driver, number, 2048, reversed, SIZE) == (state.locked ? wPrErr : 0));
    if (state.locked) return PASSED;
    EXPECT(transfer(_Read, driver, number, 2048, blocks, SIZE) == 0);
    EXPECT(memcmp(blocks, reversed, SIZE) == 0);
    return PASSED;
}
