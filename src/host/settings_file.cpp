/*
 * Reads and saves settings files, with a printed warning where a step fails. Loading a whole file
 * goes through load_settings_head, which alone tells a missing file from an unreadable one.
 */
#include "host/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace {

constexpr size_t SETTINGS_LIMIT = 1 << 20;

}  // namespace

std::optional<std::string> load_settings_head(const std::filesystem::path &path, size_t size) {
    if (auto contents = read_file_head(path, size)) return contents;
    if (errno != ENOENT) std::printf("WARNING: Cannot read %s (%s)\n", path.c_str(), std::strerror(errno));
    return {};
}

std::optional<std::string> load_settings_file(const std::filesystem::path &path) {
    // One byte beyond the limit is requested, so a file of exactly 1048576 bytes passes without a
    // warning and a longer one gives itself away.
    auto contents = load_settings_head(path, SETTINGS_LIMIT + 1);
    if (contents && contents->size() > SETTINGS_LIMIT) {
        std::printf("WARNING: Only the first MB of %s is read\n", path.c_str());
        contents->resize(SETTINGS_LIMIT);
    }
    return contents;
}

void save_settings_file(const std::filesystem::path &path, std::string_view contents) {
    if (!replace_file(path, contents))
        std::printf("WARNING: Cannot save %s (%s)\n", path.c_str(), std::strerror(errno));
}
