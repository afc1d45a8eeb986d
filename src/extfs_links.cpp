// The user's links are followed, and a relative one leads wherever its place makes it lead. So the Mac, which cannot
// make a link, could still aim one anywhere on the host by moving it.

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "extfs_items.h"

namespace fs = std::filesystem;

namespace extfs {
namespace {

bool lies_within(const fs::path &path, const fs::path &folder) {
    return std::ranges::mismatch(path, folder).in2 == folder.end();
}

// All three paths are free of links, but for the entry itself.
struct Move {
    fs::path root, from, to;

    // From the folder to which its leading ".." climb, a link only goes down. That folder is what counts.
    bool misleads(const fs::path &link) const {
        const fs::path text = fs::read_symlink(link);
        if (text.is_absolute()) return false;

        fs::path old_start = link.parent_path();
        fs::path new_start = (link == from ? to : to / link.lexically_relative(from)).parent_path();
        bool going_down = false;
        for (const fs::path &step : text) {
            if (step == "..") {
                if (going_down) return true;  // there is no telling where it turns back from
                old_start = old_start.parent_path();
                new_start = new_start.parent_path();
            } else if (step != ".") {
                going_down = true;
            }
        }
        if (old_start == new_start || lies_within(old_start, from)) return false;
        return !lies_within(old_start, root) || !lies_within(new_start, root);
    }
};

fs::path real_place(const fs::path &entry) { return fs::canonical(entry.parent_path()) / entry.filename(); }

}  // namespace

OSErr check_links(const std::string &from, const std::string &to) try {
    const Move move = {fs::canonical(RootPath), real_place(from), real_place(to)};
    if (move.from.parent_path() == move.to.parent_path()) return noErr;
    if (fs::is_symlink(move.from)) return move.misleads(move.from) ? permErr : noErr;
    if (!fs::is_directory(move.from)) return noErr;

    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(move.from)) {
        if (entry.is_symlink() && move.misleads(entry.path())) return permErr;
    }
    return noErr;
} catch (const fs::filesystem_error &failure) {
    errno = failure.code().value();
    return errno2oserr();
}

}  // namespace extfs
