// The chip that holds the Mac's clock and its parameter RAM.
#pragma once

#include <cstdint>

// Carries out one command. Returns the byte read, or else the data as it went in.
uint32_t clock_chip_command(uint32_t command, uint32_t data);
