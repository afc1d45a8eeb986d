// The host's names for things, as Vantor stores and shows them, and where those lie on Linux.
#pragma once

#include <filesystem>
#include <string>

// The user settings directory, made on first use.
std::filesystem::path user_settings_directory();

// The folder that holds the running program.
std::filesystem::path program_directory();

// Where a path under /dev, /sys or /proc lies. The tests set VANTOR_MACHINE_ROOT to a folder that stands in for the
// root directory, which keeps them away from the real machine's devices.
std::filesystem::path machine_path(const std::filesystem::path &path);
inline std::filesystem::path device_directory() { return machine_path("/dev"); }

// The Linux path behind a name under "/boot" (which is made on first use). Any other path is returned as it is.
std::filesystem::path host_path(const std::string &name);
