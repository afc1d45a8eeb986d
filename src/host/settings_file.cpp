#include "host/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/files.h"

std::optional<std::string> load_settings_file(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::string contents;
    for (char c; file.get(c);) contents += c;
    if (file.eof()) return contents;

    if (errno != ENOENT) std::printf("WARNING: Cannot read %s (%s)\n", path.c_str(), std::strerror(errno));
    return {};
}

void save_settings_file(const std::filesystem::path &path, std::string_view contents) {
    if (!replace_file(path, contents))
        std::printf("WARNING: Cannot save %s (%s)\n", path.c_str(), std::strerror(errno));
}
