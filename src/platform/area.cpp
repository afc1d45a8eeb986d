/*
 * Maps private anonymous memory and records each area's start and size, so that protection can be
 * changed given only the base address. One mutex guards the record.
 */
#include "platform/area.h"

#include <sys/mman.h>
#include <sys/prctl.h>

#include <map>
#include <mutex>

namespace {

std::mutex registry_mutex;
std::map<const void *, size_t> area_sizes;

}  // namespace

std::unique_ptr<Area> Area::create(const std::string &name, size_t size, uintptr_t address) {
    // Without MAP_FIXED the address is only a hint, so an existing mapping there is not replaced.
    void *start =
        mmap(reinterpret_cast<void *>(address), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    // The name shows in /proc/PID/maps, on kernels that keep such names.
    prctl(PR_SET_VMA, PR_SET_VMA_ANON_NAME, start, size, name.c_str());

    const std::lock_guard lock(registry_mutex);
    area_sizes[start] = size;
    return std::unique_ptr<Area>(new Area(static_cast<uint8_t *>(start), size));
}

Area::~Area() {
    // Held across both steps, so set_area_protection cannot find an area that is already unmapped.
    const std::lock_guard lock(registry_mutex);
    area_sizes.erase(start);
    munmap(start, size);
}

bool set_area_protection(const void *base, Protection protection) {
    const std::lock_guard lock(registry_mutex);
    // Only the exact start matches; an address further inside gives false.
    const auto area = area_sizes.find(base);
    if (area == area_sizes.end()) return false;
    const int access = protection == Protection::read_only ? PROT_READ : PROT_READ | PROT_WRITE;
    return mprotect(const_cast<void *>(base), area->second, access) == 0;
}
