// The files that Vantor keeps in the user settings directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Nothing when the file is missing; likewise, with a warning, when it cannot be read.
std::optional<std::string> load_settings_file(const std::filesystem::path &path);

// All or nothing, with a warning in the second case.
void save_settings_file(const std::filesystem::path &path, std::string_view contents);
