/*
 * Works out where the program's files lie on Linux, from environment variables with fallbacks.
 * Names below "/boot" are split into a known prefix and a rest, and the rest is appended to a
 * folder of the user's. Those folders are created as they are looked up, and a failure to create
 * one is ignored here.
 */
#include "platform/host_names.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace fs = std::filesystem;

namespace {

fs::path home_directory() {
    if (const char *home = std::getenv("HOME"); home && *home) return home;
    const passwd *user = getpwuid(getuid());
    return user ? user->pw_dir : "/";
}

// A folder below an XDG base directory. A relative base counts as none.
fs::path xdg_folder(const char *variable, const char *default_base, const char *name) {
    const char *base = std::getenv(variable);
    const fs::path folder = (base && base[0] == '/' ? base : home_directory() / default_base) / name;
    std::error_code shows_on_first_use;
    fs::create_directories(folder, shows_on_first_use);
    return folder;
}

// What follows `folder` in `name`, if the name is that folder or lies in it.
std::optional<std::string> below(std::string_view folder, const std::string &name) {
    // "/boot" matches "/boot" and "/boot/home", but not "/bootstrap".
    if (!name.starts_with(folder) || (name.size() > folder.size() && name[folder.size()] != '/')) return {};
    return name.substr(folder.size());
}

}  // namespace

fs::path user_settings_directory() { return xdg_folder("XDG_CONFIG_HOME", ".config", "vantor"); }

fs::path program_directory() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

fs::path machine_path(const fs::path &path) {
    const char *root = std::getenv("VANTOR_MACHINE_ROOT");
    // Joining an absolute path would replace the root, so its leading slash has to go.
    return root && *root ? root / path.relative_path() : path;
}

fs::path host_path(const std::string &name) {
    // This test comes first because "/boot" matches these names too. The rest is empty or starts
    // with a slash, so it is appended with +=; a join with / would drop the folder.
    if (const auto rest = below("/boot/home/config/settings", name)) return user_settings_directory() += *rest;
    if (const auto rest = below("/boot", name)) {
        return xdg_folder("XDG_DATA_HOME", ".local/share", "vantor/boot") += *rest;
    }
    return name;
}
