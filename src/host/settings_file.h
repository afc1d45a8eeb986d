// The files that Vantor keeps in the user settings directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The first `size` bytes of the file, or all of a shorter one; whatever the file is, no more is read. Nothing when the
// file is missing; likewise, with a warning, when it cannot be read.
std::optional<std::string> load_settings_head(const std::filesystem::path &path, size_t size);
// Likewise for a file of settings, up to a bound far above any real one. A warning names a file that goes beyond it.
std::optional<std::string> load_settings_file(const std::filesystem::path &path);

// All or nothing, with a warning in the second case.
void save_settings_file(const std::filesystem::path &path, std::string_view contents);
