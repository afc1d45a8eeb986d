#include "platform/rooted_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <ranges>

#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

constexpr int MAX_LINKS = 40;  // in one path, as for Linux

// The names of a path, without the empty ones and ".", put before `rest`.
void put_names(std::string_view path, std::deque<std::string> &rest) {
    std::vector<std::string> names;
    for (const auto part : std::views::split(path, '/')) {
        const std::string_view name(part.begin(), part.end());
        if (!name.empty() && name != ".") names.emplace_back(name);
    }
    rest.insert(rest.begin(), names.begin(), names.end());
}

std::optional<std::string> link_text(int folder, const std::string &name) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = readlinkat(folder, name.c_str(), text.data(), text.size());
    if (length < 0) return {};
    if (size_t(length) == text.size()) {
        errno = ENAMETOOLONG;
        return {};
    }
    text.resize(length);
    return text;
}

}  // namespace

// The folders passed on the way from the top. Only the last is open: ".." goes back by name from the top, for Linux's
// own ".." would follow a folder wherever another program has moved it.
class RootedTree::Walk {
public:
    explicit Walk(const RootedTree &tree) : tree(tree) {}

    int folder() const { return current ? current.get() : tree.top.get(); }

    bool enter(const std::string &name) {
        Descriptor next(openat(folder(), name.c_str(), FOLDER_PLACE));
        if (!next) return false;
        current = std::move(next);
        route.push_back(name);
        return true;
    }

    bool leave() {
        if (route.empty()) {
            errno = ENOENT;  // it would rise above the top
            return false;
        }
        route.pop_back();
        Descriptor at;
        for (const std::string &name : route) {
            at = Descriptor(openat(at ? at.get() : tree.top.get(), name.c_str(), FOLDER_PLACE));
            if (!at) return false;
        }
        current = std::move(at);
        return true;
    }

    void restart() {
        route.clear();
        current = Descriptor();
    }

    // Splices the text of a link into the names still to go.
    bool follow(const std::string &text, std::deque<std::string> &rest) {
        if (text.empty()) {
            errno = ENOENT;
            return false;
        }
        if (text.front() != '/') {
            put_names(text, rest);
            return true;
        }
        std::deque<std::string> names;
        put_names(text, names);
        const auto &top_names = tree.real_top_names;
        if (names.size() < top_names.size() || !std::equal(top_names.begin(), top_names.end(), names.begin())) {
            errno = ENOENT;  // it leads out
            return false;
        }
        restart();
        rest.insert(rest.begin(), names.begin() + top_names.size(), names.end());
        return true;
    }

    Place place(std::string name) { return {std::move(current), tree.top.get(), std::move(route), std::move(name)}; }

private:
    const RootedTree &tree;
    Descriptor current;  // unless it is the top
    std::vector<std::string> route;
};

RootedTree::RootedTree(const fs::path &folder) : top(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (!top) return;
    std::error_code error;
    real_top = fs::read_symlink("/proc/self/fd/" + std::to_string(top.get()), error);
    if (error || real_top.is_relative()) real_top = fs::canonical(folder, error);
    for (const fs::path &name : real_top.relative_path()) {
        if (!name.empty()) real_top_names.push_back(name);
    }
}

std::optional<RootedTree::Place> RootedTree::find(std::string_view path, Last last, struct stat *status) const {
    // Linux would end a name at a zero byte, so that "..\0" would be ".." to it.
    if (!top || path.empty() || path.front() == '/' || path.find('\0') != path.npos) {
        errno = ENOENT;
        return {};
    }
    Walk walk(*this);
    std::deque<std::string> rest;
    put_names(path, rest);
    for (int links = 0; !rest.empty();) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == "..") {
            if (!walk.leave()) return {};
            continue;
        }
        if (rest.empty()) {
            if (last == leave_last && !status) return walk.place(name);
            struct stat entry;
            if (fstatat(walk.folder(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) < 0) return {};
            if (!S_ISLNK(entry.st_mode) || last == leave_last) {
                if (status) *status = entry;
                return walk.place(name);
            }
        } else if (walk.enter(name)) {
            continue;
        } else if (errno != ENOTDIR && errno != ELOOP) {
            return {};
        }
        const auto text = link_text(walk.folder(), name);
        if (!text) {
            if (errno == EINVAL) errno = ENOTDIR;  // a name before the last that is no folder
            return {};
        }
        if (++links > MAX_LINKS) {
            errno = ELOOP;
            return {};
        }
        if (!walk.follow(*text, rest)) return {};
    }
    if (status && fstat(walk.folder(), status) < 0) return {};
    return walk.place(".");
}

bool RootedTree::stat(std::string_view path, struct stat &status, Last last) const {
    return find(path, last, &status).has_value();
}

bool RootedTree::statx(std::string_view path, unsigned mask, struct statx &status) const {
    const auto place = find(path, follow_last);
    return place && ::statx(place->folder(), place->name().c_str(), AT_SYMLINK_NOFOLLOW, mask, &status) == 0;
}

bool RootedTree::access(std::string_view path, int mode) const {
    const auto place = find(path, follow_last);
    return place && faccessat(place->folder(), place->name().c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

Descriptor RootedTree::open(std::string_view path, int flags, mode_t mode) const {
    const auto place = find(path, flags & O_CREAT ? leave_last : follow_last);
    if (!place) return Descriptor();
    return Descriptor(openat(place->folder(), place->name().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool RootedTree::make_folder(std::string_view path, mode_t mode) const {
    const auto place = find(path, leave_last);
    return place && mkdirat(place->folder(), place->name().c_str(), mode) == 0;
}

bool RootedTree::rename(const Place &from, const Place &to) {
    const auto move = [&](unsigned flags) {
        return renameat2(from.folder(), from.name().c_str(), to.folder(), to.name().c_str(), flags) == 0;
    };
    // A file system that lacks the flag says so only after Linux has found the name free.
    return move(RENAME_NOREPLACE) || (errno == EINVAL && move(0));
}

std::optional<std::string> RootedTree::read_link(std::string_view path) const {
    const auto place = find(path, leave_last);
    if (!place) return {};
    return link_text(place->folder(), place->name());
}

std::optional<fs::path> RootedTree::real_path(std::string_view path) const {
    const auto place = find(path, leave_last);
    if (!place) return {};
    fs::path real = real_top;
    for (const std::string &name : place->route) real /= name;
    return place->name() == "." ? real : real / place->name();
}

bool RootedTree::for_each_link(std::string_view folder, size_t levels,
                               const std::function<bool(std::string_view)> &passed_over,
                               const std::function<bool(const std::string &, const std::string &)> &found) const {
    // The folders that the walk is in, each with the length of its path. Its place in each is kept here, not on the
    // stack, so that a tree of any depth costs only what the walk may go into.
    struct Level {
        DirectoryStream stream;
        size_t path_length;
    };
    std::vector<Level> levels_in;
    // Closing the folders may touch errno.
    const auto fail = [&levels_in](int error) {
        levels_in.clear();
        errno = error;
        return false;
    };
    if (const auto place = find(folder, leave_last)) {
        levels_in.push_back({read_folder(place->folder(), place->name().c_str()), 0});
    }
    if (levels_in.empty() || !levels_in.back().stream) return fail(errno);

    std::string path;
    while (!levels_in.empty()) {
        DIR *const stream = levels_in.back().stream.get();
        errno = 0;
        const dirent *entry = readdir(stream);
        if (!entry) {
            if (errno != 0) return fail(errno);
            levels_in.pop_back();
            continue;
        }
        if (is_dot_or_dot_dot(entry->d_name) || passed_over(entry->d_name)) continue;
        path.resize(levels_in.back().path_length);
        if (!path.empty()) path += '/';
        path += entry->d_name;

        unsigned type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (fstatat(dirfd(stream), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) < 0) return fail(errno);
            type = IFTODT(status.st_mode);
        }
        if (type == DT_LNK) {
            const auto text = link_text(dirfd(stream), entry->d_name);
            if (!text) return fail(errno);
            if (!found(path, *text)) return true;
        } else if (type == DT_DIR) {
            if (levels_in.size() >= levels) return fail(ENAMETOOLONG);
            DirectoryStream inner = read_folder(dirfd(stream), entry->d_name);
            if (!inner) return fail(errno);
            levels_in.push_back({std::move(inner), path.size()});
        }
    }
    return true;
}
