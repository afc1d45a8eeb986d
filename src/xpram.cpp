/*
 * Zeroes the XPRAM before loading, saves it at exit, and hands out copies.
 */
#include "xpram.h"

#include <algorithm>

XPRAMImage xpram_snapshot() {
    XPRAMImage image;
    std::copy(XPRAM.begin(), XPRAM.end(), image.begin());
    return image;
}

void XPRAMInit() {
    std::fill(XPRAM.begin(), XPRAM.end(), 0);
    LoadXPRAM();
}

void XPRAMExit() { SaveXPRAM(); }
