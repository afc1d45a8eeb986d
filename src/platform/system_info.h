// What kind of computer the host is.
#pragma once

#include <unistd.h>

#include <cstdint>

// The platform types that Vantor tells apart, by the ports that they have.
enum PlatformType { PLATFORM_WITH_PARALLEL_PORTS = 0, PLATFORM_WITH_NAMED_PORTS = 1, PLATFORM_PC = 2 };

struct system_info {
    PlatformType platform_type;
    int64_t max_pages;  // of 4 KB
};

// Linux drives parallel ports as well as numbered serial ones.
inline system_info get_system_info() { return {PLATFORM_WITH_PARALLEL_PORTS, sysconf(_SC_PHYS_PAGES)}; }
