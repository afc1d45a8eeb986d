#include "platform/attributes.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/descriptor.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view STORE = ".vantor-attributes";

// The drawer is the folder in the store that holds one entry's values.
fs::path drawer_beside(const fs::path &entry) { return entry.parent_path() / STORE / entry.filename(); }

// A folder keeps its drawer inside itself, under the one name that no entry has. So it travels with the folder, and
// nothing is written above the top of a tree.
std::optional<fs::path> side_file(const std::string &path, std::string_view name) {
    std::error_code error;
    const fs::path owner = fs::canonical(path, error);
    if (error) {
        errno = error.value();
        return {};
    }
    std::string file_name(name);
    std::ranges::replace(file_name, ':', '.');  // FAT allows no colon
    return drawer_beside(fs::is_directory(owner, error) ? owner / STORE : owner) / file_name;
}

void remove_if_empty(const fs::path &drawer) {
    const KeepErrno keep;
    rmdir(drawer.c_str());
    rmdir(drawer.parent_path().c_str());
}

void discard(const fs::path &drawer) {
    std::error_code ignored;
    fs::remove_all(drawer, ignored);
    remove_if_empty(drawer);
}

// The store is as open as the folder that it serves, whoever comes first.
bool make_folder(const fs::path &folder) {
    struct stat parent;
    if (stat(folder.parent_path().c_str(), &parent) < 0) return false;
    if (mkdir(folder.c_str(), 0700) < 0) return errno == EEXIST;
    chmod(folder.c_str(), (parent.st_mode & 07777) | 0700);
    return true;
}

// Holes stay holes, so a file that was only made long costs nothing.
bool copy_contents(int from, int to) {
    const off_t position = lseek(from, 0, SEEK_CUR);
    const off_t size = lseek(from, 0, SEEK_END);
    bool good = size >= 0;
    std::array<char, 0x10000> chunk;
    for (off_t offset = 0; good && offset < size;) {
        offset = lseek(from, offset, SEEK_DATA);
        if (offset < 0 && errno == ENXIO) break;
        const ssize_t count = TEMP_FAILURE_RETRY(pread(from, chunk.data(), chunk.size(), offset));
        good = count > 0 && write_at(to, {chunk.data(), size_t(count)}, offset);
        offset += count;
    }
    lseek(from, position, SEEK_SET);
    return good && ftruncate(to, size) == 0;
}

// Calls `use` with the open side file, if there is one.
bool with_value(const std::string &path, std::string_view name, const std::function<bool(int)> &use) {
    const auto file = side_file(path, name);
    if (!file || access(path.c_str(), R_OK) < 0) return false;
    const Descriptor value(open(file->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return value ? use(value.get()) : errno == ENOENT || errno == ENOTDIR;
}

// `fill` writes a draft, which then takes the side file's place.
bool replace_value(const std::string &path, std::string_view name, const std::function<bool(int)> &fill) {
    const auto file = side_file(path, name);
    struct stat owner;
    if (!file || access(path.c_str(), W_OK) < 0 || stat(path.c_str(), &owner) < 0) return false;

    const fs::path drawer = file->parent_path();
    std::string draft = drawer / "draft-XXXXXX";
    const bool has_drawer = make_folder(drawer.parent_path()) && make_folder(drawer);
    if (const int fd = has_drawer ? mkostemp(draft.data(), O_CLOEXEC) : -1; fd >= 0) {
        fchmod(fd, owner.st_mode & 0666);
        // An old value gives way only to one that has reached the disk.
        const bool filled = fill(fd) && (access(file->c_str(), F_OK) < 0 || fsync(fd) == 0);
        if (close(fd) == 0 && filled && rename(draft.c_str(), file->c_str()) == 0) return true;
        const KeepErrno keep;
        unlink(draft.c_str());
    }
    remove_if_empty(drawer);
    return false;
}

bool rename_to_new_name(const std::string &from, const std::string &to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // A file system that lacks the flag says so only after Linux has found the name free.
    return errno == EINVAL && rename(from.c_str(), to.c_str()) == 0;
}

bool holds_only_its_store(const fs::path &folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::end(entry); entry.increment(error)) {
        if (entry->path().filename() != STORE) return false;
    }
    return !error;
}

}  // namespace

// FAT takes no notice of case or of trailing dots, and knows the store by a short name too.
bool is_attribute_store(std::string_view entry_name) {
    const auto begins_with = [&](std::string_view prefix) {
        return entry_name.size() >= prefix.size() && strncasecmp(entry_name.data(), prefix.data(), prefix.size()) == 0;
    };
    return begins_with(STORE) || begins_with("VANTOR~1");
}

std::string read_attribute(const std::string &path, std::string_view name, size_t limit) {
    std::string value;
    with_value(path, name, [&](int fd) {
        value.resize(limit);
        value.resize(std::max<ssize_t>(TEMP_FAILURE_RETRY(read(fd, value.data(), limit)), 0));
        return true;
    });
    return value;
}

uint64_t attribute_size(const std::string &path, std::string_view name) {
    struct stat status = {};
    with_value(path, name, [&](int fd) { return fstat(fd, &status) == 0; });
    return status.st_size;
}

bool write_attribute(const std::string &path, std::string_view name, std::string_view value) {
    return replace_value(path, name, [&](int fd) { return write_at(fd, value, 0); });
}

bool remove_attribute(const std::string &path, std::string_view name) {
    const auto file = side_file(path, name);
    if (!file || access(path.c_str(), W_OK) < 0) return false;
    if (unlink(file->c_str()) < 0) return errno == ENOENT;
    remove_if_empty(file->parent_path());
    return true;
}

bool copy_attribute_to_file(const std::string &path, std::string_view name, int fd) {
    return with_value(path, name, [&](int value) { return copy_contents(value, fd); });
}

bool copy_file_to_attribute(const std::string &path, std::string_view name, int fd) {
    return replace_value(path, name, [&](int draft) { return copy_contents(fd, draft); });
}

bool create_file(const std::string &path) {
    if (!Descriptor(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666))) return false;
    // Another program may have removed a file of this name and left its drawer.
    discard(drawer_beside(path));
    return true;
}

bool rename_entry(const std::string &from, const std::string &to) {
    if (!rename_to_new_name(from, to)) return false;
    const fs::path old_drawer = drawer_beside(from), new_drawer = drawer_beside(to);
    discard(new_drawer);
    if (access(old_drawer.c_str(), F_OK) < 0) return true;
    if (make_folder(new_drawer.parent_path()) && rename(old_drawer.c_str(), new_drawer.c_str()) == 0) {
        remove_if_empty(old_drawer);
        return true;
    }
    const KeepErrno keep;
    rename_to_new_name(to, from);
    return false;
}

bool remove_entry(const std::string &path) {
    if (unlink(path.c_str()) == 0) {
        discard(drawer_beside(path));
        return true;
    }
    if (errno != EISDIR) return false;
    if (rmdir(path.c_str()) == 0) return true;
    // Linux reports every other obstacle first, so the store goes only when the folder will.
    if (errno != ENOTEMPTY) return false;
    std::error_code ignored;
    if (holds_only_its_store(path)) fs::remove_all(fs::path(path) / STORE, ignored);
    return rmdir(path.c_str()) == 0;
}

std::optional<time_t> creation_time(const std::string &path) {
    struct statx status;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) < 0 || !(status.stx_mask & STATX_BTIME)) return {};
    return status.stx_btime.tv_sec;
}
