// Pictures in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct rgb_color {
    uint8_t red, green, blue;

    bool operator==(const rgb_color &) const = default;
};

using ColorTable = std::array<rgb_color, 256>;

// A pixel of 8 bits is an index into a colour table; one of 15, 16 or 32 holds its colour, in the host's byte order.
struct PixelLayout {
    int32_t width, height;
    int32_t bits_per_pixel;

    constexpr int32_t bytes_per_pixel() const { return (bits_per_pixel + 7) / 8; }
    // Rows are padded to whole longs.
    constexpr int32_t bytes_per_row() const { return (width * bytes_per_pixel() + 3) & ~3; }
    constexpr size_t size() const { return size_t(bytes_per_row()) * height; }
};

// An 8-bit picture with a colour table of its own.
struct BBitmap {
    BBitmap(int32_t width, int32_t height) : layout{width, height, 8}, bits(layout.size()) {}

    uint8_t *Row(int32_t y) { return &bits[size_t(y) * layout.bytes_per_row()]; }

    const PixelLayout layout;
    std::vector<uint8_t> bits;
    ColorTable colors{};
};

#ifdef __SANITIZE_THREAD__
extern "C" void AnnotateIgnoreReadsBegin(const char *file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char *file, int line);
#else
inline void AnnotateIgnoreReadsBegin(const char *, int) {}
inline void AnnotateIgnoreReadsEnd(const char *, int) {}
#endif

// Like a monitor's beam, a refresh reads a frame buffer while it is being drawn. At worst one frame shows half a
// change. For its lifetime this tells the race detector so.
struct ScanOut {
    ScanOut() { AnnotateIgnoreReadsBegin(__FILE__, __LINE__); }
    ~ScanOut() { AnnotateIgnoreReadsEnd(__FILE__, __LINE__); }
};
