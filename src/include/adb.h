// A keyboard and a mouse on the Apple Desktop Bus.
#pragma once

#include <cstdint>

constexpr int ADB_MOUSE_BUTTONS = 3;

void ADBInit();
void ADBExit();

// On the "MacOS" thread. `buffer` is the Mac address of a count and that many register bytes.
void ADBOp(uint8_t op, uint32_t buffer);
void ADBInterrupt();

// From any thread. A key code has 7 bits, and button 0 is the primary one.
void ADBKeyDown(uint8_t code);
void ADBKeyUp(uint8_t code);
void ADBMouseMoved(int32_t x, int32_t y);
void ADBMouseDown(int button);
void ADBMouseUp(int button);
// In relative mode ADBMouseMoved takes a motion, otherwise a position.
void ADBSetRelMouseMode(bool relative);
