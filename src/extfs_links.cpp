// A relative link leads wherever its place makes it lead, so the Mac, which cannot make a link, could still re-aim one
// of the user's by moving it. Once it led out it would be followed no more; this keeps it leading where it did.

#include <algorithm>
#include <filesystem>

#include "extfs_host.h"
#include "extfs_items.h"

namespace fs = std::filesystem;

namespace extfs {
namespace {

// The most names that a path within the bound can have: each of one character, and a separator after it.
constexpr size_t MAX_PATH_NAMES = (MAX_PATH_LENGTH + 1) / 2;

bool lies_within(const fs::path &path, const fs::path &folder) {
    return std::ranges::mismatch(path, folder).in2 == folder.end();
}

// All three paths are free of links, but for the entry itself.
struct Move {
    fs::path root, from, to;

    // From the folder to which its leading ".." climb, a link only goes down. That folder is what counts.
    bool misleads(const fs::path &link, const fs::path &text) const {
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

}  // namespace

OSErr check_links(const std::string &from, const std::string &to) {
    const auto root = extfs_real_place("."), old_place = extfs_real_place(from), new_place = extfs_real_place(to);
    if (!root || !old_place || !new_place) return errno2oserr();
    const Move move = {*root, *old_place, *new_place};
    if (move.from.parent_path() == move.to.parent_path()) return noErr;
    if (const auto text = extfs_read_link(from)) return move.misleads(move.from, *text) ? permErr : noErr;
    struct stat status;
    if (!extfs_stat(from, status)) return errno2oserr();
    if (!S_ISDIR(status.st_mode)) return noErr;

    bool misleads = false;
    const bool looked = extfs_links_below(from, MAX_PATH_NAMES, [&](const std::string &path, const std::string &text) {
        misleads = move.misleads(move.from / path, text);
        return !misleads;
    });
    // Nobody's tree is that deep, and one that the Mac has stacked up may hide a link that the move would re-aim.
    if (!looked) return errno == ENAMETOOLONG ? permErr : errno2oserr();
    return misleads ? permErr : noErr;
}

}  // namespace extfs
