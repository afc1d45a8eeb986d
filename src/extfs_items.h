// The Mac names files by catalog node ID and the host by path. The items tie the two together.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "extfs_defs.h"
#include "platform/folders.h"

namespace extfs {

// Tells whether what was read from a directory still holds.
class DirectoryStamp {
public:
    DirectoryStamp() = default;
    explicit DirectoryStamp(const struct stat &directory);
    bool holds_for(const struct stat &directory) const;

    // For changes of our own, which a file system with a coarse clock may not show.
    static void expire_all() { ++current_generation; }

private:
    static inline uint64_t current_generation = 1;
    uint64_t generation = 0;
    ino_t inode = 0;
    int64_t changed = 0;
};

// A name that the Mac has looked at. It need not exist on the host, and it lives until ExtFSExit.
struct FSItem {
    uint32_t cnid;
    FSItem *parent;
    std::string host_name;
    DirectoryStamp cached_mtime;  // of the directory, when its entries were counted
    uint16_t cached_valence = 0;

    uint32_t parent_cnid() const { return parent ? parent->cnid : 0; }
};

// An item and its path in the shared folder. The root's parent has the empty path, on which every host call fails.
struct Target {
    FSItem *item = nullptr;
    std::string path;
};

// Of the path by which the user knows an entry, which begins with RootPath.
constexpr size_t MAX_PATH_LENGTH = 1023;

inline std::string RootPath;

void init_items(const std::string &root_path);
void free_items();
uint32_t next_cnid();

OSErr get_item_by_id(uint32_t cnid, Target &target);
// The entry `host_name` in a directory.
OSErr get_item_in(const Target &directory, const std::string &host_name, Target &target);
// The directory that a call refers to, and the item that its name leads to from there.
OSErr get_current_dir(uint32_t pb, uint32_t dirID, uint32_t &dir_cnid, bool no_vol_name);
OSErr get_item_and_path(uint32_t pb, uint32_t dirID, Target &target, bool no_vol_name = false);

// Refuses a move that would change where a link leads, the entry or one below it, unless all stays inside the folder.
OSErr check_links(const std::string &from, const std::string &to);
// After a move on the host: each item takes the other's name and parent, and keeps its ID and all below it.
void exchange_places(FSItem *a, FSItem *b);

// A host name that is too long for the Mac is cut, and ends in a checksum of the whole.
std::string shown_name(const std::string &host_name);
// The entry that the Mac means by a name: that name itself, unless it stands for a long one.
std::string entry_name(const Target &directory, const std::string &name);
// False when a long name's stand-in belongs to another entry.
bool claim_shown_name(const Target &directory, const std::string &host_name);

// Stores a host name at `address`, if that is not 0, as a Pascal string with ':' turned into '/'.
void put_mac_name(uint32_t address, const std::string &host_name);

// The path of an entry in a directory, and whether the user's path to it is longer than the Mac may go.
std::string path_in(const Target &directory, const std::string &host_name);
bool is_too_long(const std::string &path);

// Null when the directory cannot be read.
DirectoryStream open_directory(const std::string &path);

}  // namespace extfs
