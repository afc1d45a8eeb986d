#include "platform/attributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace {

constexpr char STORE[] = ".vantor-attributes";
// A store holds drawers, and a drawer holds values and drafts: nothing lies deeper.
constexpr int STORE_DEPTH = 2;

// The drawer is the folder in the store that holds one entry's values.
// A folder keeps its drawer inside itself, under the one name that no entry has. So it travels with the folder, and
// nothing is written above the top of a tree.
struct Drawer {
    RootedTree::Place owner;
    Descriptor itself = Descriptor();  // the owner, when the drawer lies inside it
    struct stat status = {};

    int base() const { return itself ? itself.get() : owner.folder(); }
    const char *name() const { return itself ? STORE : owner.name().c_str(); }
};

// The drawer of what `path` leads to, which must allow `access`.
std::optional<Drawer> drawer_of(const RootedTree &tree, std::string_view path, int access) {
    struct stat status;
    auto owner = tree.find(path, RootedTree::follow_last, &status);
    if (!owner || faccessat(owner->folder(), owner->name().c_str(), access, AT_SYMLINK_NOFOLLOW) < 0) return {};
    Descriptor itself;
    if (S_ISDIR(status.st_mode)) {
        itself = Descriptor(openat(owner->folder(), owner->name().c_str(), FOLDER_PLACE));
        if (!itself) return {};
    }
    return Drawer{std::move(*owner), std::move(itself), status};
}

// The drawer beside an entry as it is, where a link keeps none and a folder keeps none of its own values.
std::optional<Drawer> drawer_beside(const RootedTree &tree, std::string_view path) {
    auto entry = tree.find(path, RootedTree::leave_last);
    if (!entry) return {};
    return Drawer{std::move(*entry)};
}

Descriptor open_store(const Drawer &drawer) { return Descriptor(openat(drawer.base(), STORE, FOLDER_PLACE)); }

Descriptor open_drawer(const Drawer &drawer) {
    const Descriptor store = open_store(drawer);
    return store ? Descriptor(openat(store.get(), drawer.name(), FOLDER_PLACE)) : Descriptor();
}

std::string file_name(std::string_view name) {
    std::string file(name);
    std::ranges::replace(file, ':', '.');  // FAT allows no colon
    return file;
}

// The store is as open as the folder that it serves, whoever comes first.
bool make_folder(int parent, const char *name) {
    struct stat status;
    if (fstat(parent, &status) < 0) return false;
    if (mkdirat(parent, name, 0700) < 0) return errno == EEXIST;
    if (const Descriptor made(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)); made) {
        fchmod(made.get(), (status.st_mode & 07777) | 0700);
    }
    return true;
}

Descriptor make_drawer(const Drawer &drawer) {
    if (!make_folder(drawer.base(), STORE)) return Descriptor();
    const Descriptor store = open_store(drawer);
    if (!store || !make_folder(store.get(), drawer.name())) return Descriptor();
    return Descriptor(openat(store.get(), drawer.name(), FOLDER_PLACE));
}

void remove_if_empty(const Drawer &drawer) {
    const KeepErrno keep;
    if (const Descriptor store = open_store(drawer); store) unlinkat(store.get(), drawer.name(), AT_REMOVEDIR);
    unlinkat(drawer.base(), STORE, AT_REMOVEDIR);
}

// Removes an entry, and all that it holds to `depth` levels below it. A link is removed, never followed.
bool remove_tree(int parent, const char *name, int depth) {
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR || depth == 0) return false;
    const DirectoryStream stream = read_folder(parent, name);
    if (!stream) return false;
    bool emptied = true;
    while (const dirent *entry = readdir(stream.get())) {
        if (!is_dot_or_dot_dot(entry->d_name)) emptied = remove_tree(dirfd(stream.get()), entry->d_name, depth - 1);
        if (!emptied) return false;
    }
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

void discard(const Drawer &drawer) {
    const KeepErrno keep;
    if (const Descriptor store = open_store(drawer); store) remove_tree(store.get(), drawer.name(), 1);
    remove_if_empty(drawer);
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
bool with_value(const RootedTree &tree, std::string_view path, std::string_view name,
                const std::function<bool(int)> &use) {
    const auto drawer = drawer_of(tree, path, R_OK);
    if (!drawer) return false;
    const Descriptor folder = open_drawer(*drawer);
    const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    const Descriptor value(folder ? openat(folder.get(), file_name(name).c_str(), flags) : -1);
    return value ? use(value.get()) : errno == ENOENT || errno == ENOTDIR;
}

// A new file under a name that no other has.
int make_draft(int folder, std::string &name) {
    thread_local std::minstd_rand random(std::random_device{}());
    for (int tries = 0; tries < 100; ++tries) {
        name = "draft-" + std::to_string(random());
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// `fill` writes a draft, which then takes the side file's place.
bool replace_value(const RootedTree &tree, std::string_view path, std::string_view name,
                   const std::function<bool(int)> &fill) {
    const auto drawer = drawer_of(tree, path, W_OK);
    if (!drawer) return false;
    const Descriptor folder = make_drawer(*drawer);
    const std::string value = file_name(name);
    std::string draft;
    if (const int fd = folder ? make_draft(folder.get(), draft) : -1; fd >= 0) {
        fchmod(fd, drawer->status.st_mode & 0666);
        // An old value gives way only to one that has reached the disk.
        const bool is_new = faccessat(folder.get(), value.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) < 0;
        const bool filled = fill(fd) && (is_new || fsync(fd) == 0);
        if (close(fd) == 0 && filled && renameat(folder.get(), draft.c_str(), folder.get(), value.c_str()) == 0) {
            return true;
        }
        const KeepErrno keep;
        unlinkat(folder.get(), draft.c_str(), 0);
    }
    remove_if_empty(*drawer);
    return false;
}

bool holds_only_its_store(int parent, const char *name) {
    const DirectoryStream stream = read_folder(parent, name);
    if (!stream) return false;
    while (const dirent *entry = readdir(stream.get())) {
        if (!is_dot_or_dot_dot(entry->d_name) && std::strcmp(entry->d_name, STORE) != 0) return false;
    }
    return true;
}

}  // namespace

// FAT takes no notice of case or of trailing dots, and knows the store by a short name too.
bool is_attribute_store(std::string_view entry_name) {
    const auto begins_with = [&](std::string_view prefix) {
        return entry_name.size() >= prefix.size() && strncasecmp(entry_name.data(), prefix.data(), prefix.size()) == 0;
    };
    return begins_with(STORE) || begins_with("VANTOR~1");
}

std::string read_attribute(const RootedTree &tree, std::string_view path, std::string_view name, size_t limit) {
    std::string value;
    with_value(tree, path, name, [&](int fd) {
        value.resize(limit);
        value.resize(std::max<ssize_t>(TEMP_FAILURE_RETRY(read(fd, value.data(), limit)), 0));
        return true;
    });
    return value;
}

uint64_t attribute_size(const RootedTree &tree, std::string_view path, std::string_view name) {
    struct stat status = {};
    with_value(tree, path, name, [&](int fd) { return fstat(fd, &status) == 0; });
    return status.st_size;
}

bool write_attribute(const RootedTree &tree, std::string_view path, std::string_view name, std::string_view value) {
    return replace_value(tree, path, name, [&](int fd) { return write_at(fd, value, 0); });
}

bool remove_attribute(const RootedTree &tree, std::string_view path, std::string_view name) {
    const auto drawer = drawer_of(tree, path, W_OK);
    if (!drawer) return false;
    const Descriptor folder = open_drawer(*drawer);
    if (!folder) return errno == ENOENT;
    if (unlinkat(folder.get(), file_name(name).c_str(), 0) < 0) return errno == ENOENT;
    remove_if_empty(*drawer);
    return true;
}

bool copy_attribute_to_file(const RootedTree &tree, std::string_view path, std::string_view name, int fd) {
    return with_value(tree, path, name, [&](int value) { return copy_contents(value, fd); });
}

bool copy_file_to_attribute(const RootedTree &tree, std::string_view path, std::string_view name, int fd) {
    return replace_value(tree, path, name, [&](int draft) { return copy_contents(fd, draft); });
}

bool create_file(const RootedTree &tree, std::string_view path) {
    const auto entry = drawer_beside(tree, path);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (!entry || !Descriptor(openat(entry->base(), entry->name(), flags, 0666))) return false;
    // Another program may have removed a file of this name and left its drawer.
    discard(*entry);
    return true;
}

bool rename_entry(const RootedTree &tree, std::string_view from, std::string_view to) {
    const auto old_drawer = drawer_beside(tree, from), new_drawer = drawer_beside(tree, to);
    if (!old_drawer || !new_drawer || !RootedTree::rename(old_drawer->owner, new_drawer->owner)) return false;
    discard(*new_drawer);
    const Descriptor old_store = open_store(*old_drawer);
    if (!old_store || faccessat(old_store.get(), old_drawer->name(), F_OK, AT_SYMLINK_NOFOLLOW) < 0) return true;
    if (make_folder(new_drawer->base(), STORE)) {
        const Descriptor new_store = open_store(*new_drawer);
        if (new_store && renameat(old_store.get(), old_drawer->name(), new_store.get(), new_drawer->name()) == 0) {
            remove_if_empty(*old_drawer);
            return true;
        }
    }
    const KeepErrno keep;
    RootedTree::rename(new_drawer->owner, old_drawer->owner);
    return false;
}

bool remove_entry(const RootedTree &tree, std::string_view path) {
    const auto entry = drawer_beside(tree, path);
    if (!entry) return false;
    if (unlinkat(entry->base(), entry->name(), 0) == 0) {
        discard(*entry);
        return true;
    }
    if (errno != EISDIR) return false;
    if (unlinkat(entry->base(), entry->name(), AT_REMOVEDIR) == 0) return true;
    // Linux reports every other obstacle first, so the store goes only when the folder will.
    if (errno != ENOTEMPTY) return false;
    if (holds_only_its_store(entry->base(), entry->name())) {
        const Descriptor itself(openat(entry->base(), entry->name(), FOLDER_PLACE));
        if (itself) remove_tree(itself.get(), STORE, STORE_DEPTH);
    }
    return unlinkat(entry->base(), entry->name(), AT_REMOVEDIR) == 0;
}

std::optional<time_t> creation_time(const RootedTree &tree, std::string_view path) {
    struct statx status;
    if (!tree.statx(path, STATX_BTIME, status) || !(status.stx_mask & STATX_BTIME)) return {};
    return status.stx_btime.tv_sec;
}
