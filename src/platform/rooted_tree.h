// A folder whose entries are reached only beneath an open descriptor of its top, so that no path leads out of it,
// whatever is renamed or linked inside it from one call to the next.
//
// A path is relative to the top, which is ".", with '/' between names; the empty path names nothing, nor does one that
// holds a zero byte. The tree reads links itself, one name at a time, and follows one only while its target lies
// inside: a link that leads out counts as one that leads nowhere (ENOENT), and so does the last of too many in a row
// (ELOOP). An absolute link counts where it names a place below the top's real path. The last name of a path is acted
// on with the *at calls without following it, or followed here. Each call that fails leaves the reason in errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

class RootedTree {
public:
    // Whether a link at the end of a path is followed.
    enum Last { follow_last, leave_last };

    // An entry: the folder that holds it, and its name there. The top is "." in itself, and so is a folder that a
    // path reaches by "..".
    class Place {
    public:
        int folder() const { return held ? held.get() : top; }
        const std::string &name() const { return entry; }

    private:
        friend class RootedTree;
        Place(Descriptor held, int top, std::vector<std::string> route, std::string entry)
            : held(std::move(held)), top(top), route(std::move(route)), entry(std::move(entry)) {}

        Descriptor held;  // unless the folder is the top
        int top;
        std::vector<std::string> route;  // the names from the top to the folder, none a link
        std::string entry;
    };

    // A tree in which nothing is found.
    RootedTree() = default;
    // The folder as the user names it, which may be a link. Nothing is found in it unless it is a folder.
    explicit RootedTree(const std::filesystem::path &folder);

    bool is_open() const { return bool(top); }

    // The path's entry. With `status`, the last name is followed and its status left there.
    std::optional<Place> find(std::string_view path, Last last, struct stat *status = nullptr) const;

    bool stat(std::string_view path, struct stat &status, Last last = follow_last) const;
    // The status that statx gives for `mask`, following links.
    bool statx(std::string_view path, unsigned mask, struct statx &status) const;
    // access(2) for what the path leads to.
    bool access(std::string_view path, int mode) const;
    // open(2) for what the path leads to; with O_CREAT, for the last name as it is.
    Descriptor open(std::string_view path, int flags, mode_t mode = 0) const;
    bool make_folder(std::string_view path, mode_t mode) const;
    // Moves an entry as it is. Never replaces one that exists.
    static bool rename(const Place &from, const Place &to);
    std::optional<std::string> read_link(std::string_view path) const;

    // The path that leads to the entry itself on the host, through no link.
    std::optional<std::filesystem::path> real_path(std::string_view path) const;
    // Calls `found` with the path below `folder` and the text of each link there, while it answers true. It enters no
    // link, nor anything whose name is `passed_over`. It holds a folder open for each level that it is in, and goes
    // no more than `levels` deep, `folder` included: a tree that goes deeper fails with ENAMETOOLONG.
    bool for_each_link(std::string_view folder, size_t levels,
                       const std::function<bool(std::string_view name)> &passed_over,
                       const std::function<bool(const std::string &path, const std::string &text)> &found) const;

private:
    class Walk;

    Descriptor top;
    std::filesystem::path real_top;
    std::vector<std::string> real_top_names;
};
