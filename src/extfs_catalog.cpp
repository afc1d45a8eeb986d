// The shared folder's catalog: listing, information about files and folders, and the calls that change it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "extfs_calls.h"
#include "extfs_host.h"
#include "mac_memory.h"
#include "macos_util.h"

namespace extfs {
namespace {

// ioFlAttrib
constexpr uint8_t faLocked = 0x01, faIsDir = 0x10;

enum class Count { everything, files_only };

// The entries of a directory that the Mac can list, read only as far as it has asked.
class Listing {
public:
    explicit Listing(const Target &directory) : directory(directory), stream(open_directory(directory.path)) {
        if (struct stat status; stream && fstat(dirfd(stream.get()), &status) == 0) stamp = DirectoryStamp(status);
    }

    bool is_open() const { return stream != nullptr; }

    bool is_current_for(const Target &wanted) const {
        struct stat status;
        return wanted.item == directory.item && extfs_stat(wanted.path, status) && stamp.holds_for(status);
    }

    // The first entry has index 1.
    std::optional<std::string> entry(size_t index, Count count) {
        const auto &names = count == Count::files_only ? files : everything;
        while (names.size() < index) {
            if (!read_entry()) return {};
        }
        return names[index - 1];
    }

    size_t size() {
        while (read_entry()) continue;
        return counted;
    }

private:
    // The Mac takes any error for the end of the list, so an entry that could only give one is passed over, and so is
    // a link that leads out.
    bool read_entry() {
        const dirent *entry = stream ? readdir(stream.get()) : nullptr;
        if (!entry) {
            stream.reset();
            return false;
        }
        const std::string name = entry->d_name;
        const std::string path = path_in(directory, name);
        if (name[0] == '.' || extfs_name_is_reserved(name) || is_too_long(path)) return true;

        struct stat status;
        int type = entry->d_type;
        if (type == DT_UNKNOWN) {
            if (fstatat(dirfd(stream.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) < 0) return true;
            type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_LNK) {
            if (!extfs_stat(path, status)) return true;
            type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        const bool is_dir = type == DT_DIR;
        if (!claim_shown_name(directory, name)) return true;
        ++counted;
        if (everything.size() < MAX_INDEX) everything.push_back(name);
        if (!is_dir && files.size() < MAX_INDEX) files.push_back(name);
        return true;
    }

    // The Mac asks by a positive word, so a later entry is only counted.
    static constexpr size_t MAX_INDEX = 0x7FFF;

    const Target directory;
    DirectoryStream stream;
    DirectoryStamp stamp;
    std::vector<std::string> everything, files;
    size_t counted = 0;
};

std::optional<Listing> last_listing;

OSErr get_item_by_index(uint32_t pb, uint32_t dirID, int index, Count count, Target &target) {
    uint32_t dir_cnid;
    Target directory;
    if (const OSErr error = get_current_dir(pb, dirID, dir_cnid, true)) return error;
    if (const OSErr error = get_item_by_id(dir_cnid, directory)) return error;

    // A link's target can come and go without a change to the directory. So each pass starts afresh, and so does
    // one that meets an entry that has gone.
    if (index > 1 && last_listing && last_listing->is_current_for(directory)) {
        const auto name = last_listing->entry(index, count);
        if (!name) return fnfErr;
        if (const OSErr error = get_item_in(directory, *name, target)) return error;
        if (extfs_access(target.path, F_OK)) return noErr;
    }
    if (!last_listing.emplace(directory).is_open()) return dirNFErr;
    const auto name = last_listing->entry(index, count);
    return name ? get_item_in(directory, *name, target) : fnfErr;
}

uint16_t valence(const Target &directory, const struct stat &status) {
    FSItem &item = *directory.item;
    if (!item.cached_mtime.holds_for(status)) {
        item.cached_mtime = DirectoryStamp(status);
        item.cached_valence = std::min<size_t>(Listing(directory).size(), UINT16_MAX);
    }
    return item.cached_valence;
}

// What GetFileInfo and GetCatInfo have in common.
void put_info(uint32_t pb, const Target &target, const struct stat &status, bool hfs) {
    const bool is_dir = S_ISDIR(status.st_mode);
    const bool locked = !extfs_access(target.path, W_OK);
    put_mac_name(mac_lget(pb + ioNamePtr), target.item->host_name);
    mac_wput(pb + ioFRefNum, 0);
    mac_bput(pb + ioFlAttrib, (is_dir ? faIsDir : 0) | (locked ? faLocked : 0));
    mac_lput(pb + ioDirID, target.item->cnid);
    mac_lput(pb + ioFlCrDat, TimeToMacTime(extfs_creation_time(target.path, status.st_mtime)));
    mac_lput(pb + ioFlMdDat, TimeToMacTime(status.st_mtime));
    get_finfo(target.path, pb + ioFlFndrInfo, hfs ? pb + ioFlXFndrInfo : 0, is_dir);
    if (hfs) {
        mac_lput(pb + ioFlBkDat, 0);
        mac_lput(pb + ioFlParID, target.item->parent_cnid());
    }
    if (is_dir) {
        mac_wput(pb + ioDrNmFls, valence(target, status));
        return;
    }
    const uint32_t rfork_size = get_rfork_size(target.path);
    mac_wput(pb + ioFlStBlk, 0);
    mac_lput(pb + ioFlLgLen, status.st_size);
    mac_lput(pb + ioFlPyLen, physical_length(status.st_size));
    mac_wput(pb + ioFlRStBlk, 0);
    mac_lput(pb + ioFlRLgLen, rfork_size);
    mac_lput(pb + ioFlRPyLen, physical_length(rfork_size));
    if (hfs) mac_lput(pb + ioFlClpSiz, 0);
}

OSErr set_info(uint32_t pb, uint32_t dirID, bool hfs, bool files_only) {
    Target target;
    struct stat status;
    if (const OSErr error = get_item_and_path(pb, dirID, target)) return error;
    if (!extfs_stat(target.path, status)) return errno2oserr();
    const bool is_dir = S_ISDIR(status.st_mode);
    if (is_dir && files_only) return fnfErr;
    return set_finfo(target.path, pb + ioFlFndrInfo, hfs ? pb + ioFlXFndrInfo : 0, is_dir) ? noErr : errno2oserr();
}

// The result of a host call that adds or removes an entry.
OSErr catalog_changed(bool success) {
    if (!success) return errno2oserr();
    DirectoryStamp::expire_all();
    return noErr;
}

OSErr get_new_item(uint32_t pb, uint32_t dirID, Target &target) {
    if (const OSErr error = get_item_and_path(pb, dirID, target)) return error;
    return extfs_exists(target.path) ? dupFNErr : noErr;
}

// An item that may be renamed, moved or deleted.
OSErr get_movable_item(uint32_t pb, uint32_t dirID, Target &target) {
    if (const OSErr error = get_item_and_path(pb, dirID, target)) return error;
    if (target.item->cnid == ROOT_PARENT_ID) return fnfErr;
    return target.item->cnid == ROOT_ID ? permErr : noErr;
}

// The File System Manager looks for a name in one place only, so the call's second name is put there in a copy.
OSErr get_second_item(uint32_t pb, uint32_t dirID, Target &target) {
    const uint32_t copy = fs_data + SCRATCH_PB;
    if (!mac_blkcopy(copy, pb, SIZEOF_IOParam)) return paramErr;
    mac_lput(copy + ioNamePtr, mac_lget(pb + ioNewName));
    return get_item_and_path(copy, dirID, target);
}

bool lies_below(const FSItem *item, const FSItem *ancestor) {
    while (item && item->parent != ancestor) item = item->parent;
    return item != nullptr;
}

OSErr move_item(const Target &from, const Target &to) {
    if (extfs_exists(to.path)) return dupFNErr;
    if (!extfs_exists(from.path)) return fnfErr;
    // The host refuses to move a folder into itself, but would do it for a link to one.
    if (lies_below(to.item, from.item) || lies_below(from.item, to.item)) return ioErr;
    if (const OSErr error = check_links(from.path, to.path)) return error;
    if (const OSErr error = catalog_changed(extfs_rename(from.path, to.path))) return error;
    orphan_forks(to.item);
    exchange_places(from.item, to.item);
    return noErr;
}

}  // namespace

OSErr fs_get_file_info(uint32_t pb, bool hfs, uint32_t dirID) {
    const int16_t index = mac_wget(pb + ioFDirIndex);
    Target target;
    const OSErr error = index > 0 ? get_item_by_index(pb, dirID, index, Count::files_only, target)
                                  : get_item_and_path(pb, dirID, target);
    if (error) return error;

    struct stat status;
    if (!extfs_stat(target.path, status) || S_ISDIR(status.st_mode)) return fnfErr;
    put_info(pb, target, status, hfs);
    return noErr;
}

OSErr fs_get_cat_info(uint32_t pb) {
    const int16_t index = mac_wget(pb + ioFDirIndex);
    const uint32_t dirID = mac_lget(pb + ioDirID);
    Target target;
    const OSErr error = index < 0    ? get_item_by_id(dirID, target)
                        : index == 0 ? get_item_and_path(pb, dirID, target)
                                     : get_item_by_index(pb, dirID, index, Count::everything, target);
    if (error) return error;

    struct stat status;
    if (!extfs_stat(target.path, status)) return errno2oserr();
    if (index == -1 && !S_ISDIR(status.st_mode)) return dirNFErr;
    put_info(pb, target, status, true);
    mac_bput(pb + ioACUser, 0);
    return noErr;
}

OSErr fs_set_file_info(uint32_t pb, bool hfs, uint32_t dirID) { return set_info(pb, dirID, hfs, true); }

OSErr fs_set_cat_info(uint32_t pb) { return set_info(pb, mac_lget(pb + ioDirID), true, false); }

OSErr fs_create(uint32_t pb, uint32_t dirID) {
    Target target;
    if (const OSErr error = get_new_item(pb, dirID, target)) return error;
    return catalog_changed(extfs_create(target.path));
}

OSErr fs_dir_create(uint32_t pb) {
    Target target;
    if (const OSErr error = get_new_item(pb, mac_lget(pb + ioDirID), target)) return error;
    if (const OSErr error = catalog_changed(extfs_make_folder(target.path))) return error;
    mac_lput(pb + ioDirID, target.item->cnid);
    return noErr;
}

OSErr fs_delete(uint32_t pb, uint32_t dirID) {
    Target target;
    if (const OSErr error = get_movable_item(pb, dirID, target)) return error;
    if (const OSErr error = catalog_changed(extfs_remove(target.path))) return error;
    orphan_forks(target.item);
    return noErr;
}

OSErr fs_rename(uint32_t pb, uint32_t dirID) {
    Target from, to;
    if (const OSErr error = get_movable_item(pb, dirID, from)) return error;
    if (const OSErr error = get_second_item(pb, dirID, to)) return error;
    return move_item(from, to);
}

OSErr fs_cat_move(uint32_t pb) {
    Target from, directory, to;
    if (const OSErr error = get_movable_item(pb, mac_lget(pb + ioDirID), from)) return error;
    if (const OSErr error = get_second_item(pb, mac_lget(pb + ioNewDirID), directory)) return error;
    const std::string &name = from.item->host_name;
    if (const OSErr error = get_item_in(directory, name, to)) return error;
    // Two different host names can be one name to the Mac.
    if (extfs_exists(path_in(directory, entry_name(directory, shown_name(name))))) return dupFNErr;
    return move_item(from, to);
}

void forget_listing() { last_listing.reset(); }

}  // namespace extfs
