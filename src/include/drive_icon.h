#pragma once

#include <array>
#include <cstdint>

// A 32 x 32 one-bit icon, its mask, and a zero word: the empty text of the Finder's "Where:" line.
using DriveIcon = std::array<uint8_t, 258>;
