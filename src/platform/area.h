// A named range of zeroed memory, private to the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Area {
public:
    // Placed at `address` if that range is free, else wherever there is room. Null when memory is short.
    static std::unique_ptr<Area> create(const std::string &name, size_t size, uintptr_t address = 0);
    Area(const Area &) = delete;
    ~Area();

    uint8_t *base() const { return start; }

private:
    Area(uint8_t *start, size_t size) : start(start), size(size) {}

    uint8_t *const start;
    const size_t size;
};

enum class Protection { read_only, read_write };

// Applies to the area that begins at `base`. False when there is none.
bool set_area_protection(const void *base, Protection protection);
