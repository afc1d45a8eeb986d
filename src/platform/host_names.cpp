#include "platform/host_names.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
    if (!name.starts_with(folder) || (name.size() > folder.size() && name[folder.size()] != '/')) return {};
    return name.substr(folder.size());
}

bool write_whole(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(file, bytes.data(), bytes.size());
        if (count < 0 && errno != EINTR) return false;
        if (count > 0) bytes.remove_prefix(count);
    }
    return true;
}

}  // namespace

fs::path user_settings_directory() { return xdg_folder("XDG_CONFIG_HOME", ".config", "vantor"); }

fs::path program_directory() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

fs::path machine_path(const fs::path &path) {
    const char *root = std::getenv("VANTOR_MACHINE_ROOT");
    return root && *root ? root / path.relative_path() : path;
}

fs::path host_path(const std::string &name) {
    if (const auto rest = below("/boot/home/config/settings", name)) return user_settings_directory() += *rest;
    if (const auto rest = below("/boot", name)) {
        return xdg_folder("XDG_DATA_HOME", ".local/share", "vantor/boot") += *rest;
    }
    return name;
}

bool replace_file(const fs::path &path, std::string_view contents) {
    return replace_file(path, [&](int file) { return write_whole(file, contents); });
}

bool replace_file(const fs::path &path, const std::function<bool(int file)> &fill) {
    // A link stays a link, and a file that its owner has write-protected stays as it is.
    std::error_code error;
    const fs::path target = fs::weakly_canonical(path, error);
    if (error) {
        errno = error.value();
        return false;
    }
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EPERM;
        return false;
    }
    if (exists && access(target.c_str(), W_OK) != 0) return false;

    const fs::path draft = target.parent_path() / (".vantor-draft-" + std::to_string(gettid()));
    unlink(draft.c_str());
    const int file = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) return false;
    if (exists) fchmod(file, old.st_mode & 0777);

    const bool done = fill(file) && fsync(file) == 0 && rename(draft.c_str(), target.c_str()) == 0;
    const int reason = errno;
    close(file);
    if (!done) unlink(draft.c_str());
    errno = reason;
    return done;
}
