// The frame around all modules: start-up and shut-down.
#pragma once

#include <cstdint>

constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 0;

constexpr int32_t MB = 1 << 20;
// Any more would reach the 32-bit ROM's address.
constexpr int32_t LARGEST_RAM = 1024 * MB;

bool InitAll();
void ExitAll();

enum class Stop { shut_down, fatal };

// Ends the emulation by unwinding the "MacOS" thread, the only one that may call it.
[[noreturn]] void QuitEmulator(Stop reason = Stop::fatal);

// Mac code in this host range has changed. An interpreter keeps no translated code, so there is nothing to forget.
inline void FlushCodeCache(const void * /*start*/, uint32_t /*length*/) {}
