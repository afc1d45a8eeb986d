// What kind of computer the host is.
#pragma once

// The platform types that Vantor tells apart, by the ports that they have.
enum PlatformType { PLATFORM_WITH_PARALLEL_PORTS = 0, PLATFORM_WITH_NAMED_PORTS = 1, PLATFORM_PC = 2 };

struct system_info {
    PlatformType platform_type;
};

// Linux drives parallel ports as well as numbered serial ones.
inline system_info get_system_info() { return {PLATFORM_WITH_PARALLEL_PORTS}; }
