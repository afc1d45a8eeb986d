/*
 * Turns what a Mac call refers to (a directory ID, a working directory, a path name) into an
 * FSItem and its host path. get_item_and_path runs the chain: get_current_dir picks the starting
 * ID, get_item_by_id makes it a Target, and PathParser moves that Target one component at a time
 * through entry_name and get_item_in. An item stores just its parent and its own name, so paths
 * are rebuilt from the parent links. The tables are shared by the whole file and filled as names
 * are looked up; init_items must come before any lookup, and free_items ends the life of the
 * items.
 */
#include "extfs_items.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "extfs_host.h"
#include "mac_memory.h"

namespace extfs {
namespace {

// An item's ID is its index in `items` plus this, so the first is 16 and the fourth 19.
constexpr uint32_t FIRST_USER_ID = 16;
// Any name that the Mac tries makes an item, so there must be an end to them.
constexpr size_t MAX_ITEMS = 1 << 21;

// A stand-in for a long name is this many of its characters, '~' and eight hexadecimal digits.
constexpr size_t STEM_LENGTH = MAX_NAME_LENGTH - 9;

// How glue_determine_vol found the volume
enum { dtmvFullPathname = 1, dtmvVRefNum, dtmvWDRefNum, dtmvDriveNum, dtmvDefault };

// Path parse record
constexpr uint32_t ppNamePtr = 0, ppStartOffset = 4, ppComponentLength = 6, ppMoreName = 8, ppFoundDelimiter = 9;
constexpr uint32_t SIZEOF_ParsePathRec = 10;
// A Pascal string has at most 255 characters and so at most 256 components; the bound ends the
// walk even if the parser keeps reporting more.
constexpr int MAX_COMPONENTS = 256;

using Place = std::pair<const FSItem *, std::string>;  // a directory, and a name in it

// These two stay outside `items` and are recognised by address, so they must not be copied and
// compared.
FSItem root_parent, root;
std::deque<FSItem> items;  // by ID; a deque, so that they never move
// The values point into `items`, so the two must be cleared together.
std::map<Place, FSItem *> item_at;
std::map<Place, std::string> long_name_behind;

// The unsigned arithmetic makes an overflow wrap instead of being undefined; times before 1970
// still come out right, as -1 s gives -1,000,000,000.
int64_t nanoseconds(const timespec &time) { return uint64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

std::string replaced(std::string text, char from, char to) {
    std::ranges::replace(text, from, to);
    return text;
}

// The key depends on the present parent and name, so after either changes item_at has to be
// brought up to date.
Place place_of(const FSItem *item) { return {item->parent, item->host_name}; }

// Climbs from the item to the root, putting each parent's name in front: "c" becomes "b/c", and
// the root itself is ".". `target` is set even when the path is refused as too long.
OSErr get_path_for_fsitem(FSItem *item, Target &target) {
    if (item == &root_parent) {
        target = {item, ""};
        return noErr;
    }
    std::string below_root = ".";
    // A path over the bound can only grow, so the climb may stop early; is_too_long then refuses
    // the incomplete path.
    for (const FSItem *step = item; step != &root && below_root.size() <= MAX_PATH_LENGTH; step = step->parent) {
        below_root = step == item ? step->host_name : step->host_name + '/' + below_root;
    }
    target = {item, std::move(below_root)};
    return is_too_long(target.path) ? bdNamErr : noErr;
}

// The directory behind a working directory or the default volume.
OSErr get_implied_dir(uint32_t pb, int status, uint32_t &dir_cnid) {
    const uint32_t result = result_area();
    if (status == dtmvWDRefNum) {
        const OSErr error = call_glue(glue_resolve_wdcb, {.d = {0, 0, mac_wget(pb + ioVRefNum)}, .a = {result}});
        // Two reads, because the result area receives the address of a control block and the
        // directory ID is a field in that block. The value counts only if `error` is noErr.
        dir_cnid = mac_lget(mac_lget(result) + wdDirID);
        return error;
    }
    // Here the result area serves as a parameter block, and the zero pointer says that no volume
    // name is wanted.
    mac_lput(result + ioNamePtr, 0);
    const OSErr error = call_glue(glue_get_default_vol, {.a = {result}});
    dir_cnid = mac_lget(result + ioWDDirID);
    return error;
}

// Walks a Mac path name with the File System Manager's help.
class PathParser {
public:
    explicit PathParser(uint32_t name) : name(name) {
        mac_blkfill(record, 0, SIZEOF_ParsePathRec);
        mac_lput(record + ppNamePtr, name);
    }

    // Leads `target` from the current directory to the item named.
    OSErr walk(Target &target) {
        if (call_glue(glue_parse_pathname, {.a = {record + ppStartOffset, name}})) {
            // With no name, or an empty one, the starting directory itself is meant, and `target`
            // stays as it is.
            return name == 0 || mac_bget(name) == 0 ? noErr : bdNamErr;
        }
        if (const OSErr error = next_component()) return error;
        // A leading ':' only marks a relative path. Unless it were skipped, its empty component
        // would count as a step up.
        if (length() == 0 && mac_bget(record + ppFoundDelimiter)) advance();

        for (int count = 0; more(); ++count) {
            if (count == MAX_COMPONENTS) return bdNamErr;
            if (const OSErr error = next_component()) return error;
            // A last component with a name is left for the descend after the loop. In ":a::b" the
            // loop goes down to "a" and up again for the empty component, and the final step goes
            // down to "b".
            if (length() != 0 && !more()) break;
            if (const OSErr error = length() == 0 ? ascend(target) : descend(target)) return error;
            advance();
        }
        return length() == 0 ? noErr : descend(target);
    }

private:
    OSErr next_component() { return call_glue(glue_get_path_component, {.a = {record}}); }
    uint32_t start() const { return mac_wget(record + ppStartOffset); }
    uint32_t length() const { return mac_wget(record + ppComponentLength); }
    bool more() const { return mac_bget(record + ppMoreName); }
    // The extra 1 passes the delimiter: in "ab:c" the start goes from 0 to 0 + 2 + 1 = 3, the "c".
    void advance() { mac_wput(record + ppStartOffset, start() + length() + 1); }

    static OSErr ascend(Target &target) {
        if (target.item == &root || target.item == &root_parent) return bdNamErr;
        return get_path_for_fsitem(target.item->parent, target);
    }

    OSErr descend(Target &target) const {
        // Offsets count from the first character, after the length byte. In a name of five
        // characters, a start of 3 allows a length of 2 but not of 3.
        if (start() + length() > mac_bget(name)) return bdNamErr;
        std::string component(length(), '\0');
        if (!mac_blkget(component.data(), name + 1 + start(), component.size())) return bdNamErr;
        // '/' is an ordinary character to the Mac but separates names on the host, and ':' is the
        // reverse, so "A/B" becomes "A:B".
        component = replaced(component, '/', ':');
        // On the host "." and ".." would lead to another directory than the item tree says, and a
        // zero byte would cut the path short.
        if (component == "." || component == ".." || component.find('\0') != std::string::npos) return bdNamErr;
        if (extfs_name_is_reserved(component)) return bdNamErr;

        // Above the root only the volume's name leads anywhere; get_item_in answers fnfErr to
        // others.
        if (target.item == &root_parent && component == root.host_name) return get_path_for_fsitem(&root, target);
        return get_item_in(target, entry_name(target, component), target);
    }

    const uint32_t name;
    // The record lies at a fixed place in Mac memory, so two parsers must not be in use at once.
    const uint32_t record = fs_data + PARSE_RECORD;
};

}  // namespace

// The host's clock ticks every few milliseconds. A directory changed within this tick may change again and keep its
// time, so what is read from it now is not to be kept.
DirectoryStamp::DirectoryStamp(const struct stat &directory)
    : inode(directory.st_ino), changed(nanoseconds(directory.st_ctim)) {
    constexpr int64_t TICK = 20'000'000;
    timespec now;
    timespec_get(&now, TIME_UTC);
    // Otherwise `generation` stays 0, which never matches since the current one starts at 1. A
    // change 5 ms ago gives such a stamp, one a second ago a lasting one.
    if (changed < nanoseconds(now) - TICK || changed > nanoseconds(now) + TICK) generation = current_generation;
}

bool DirectoryStamp::holds_for(const struct stat &directory) const {
    return generation == current_generation && inode == directory.st_ino && changed == nanoseconds(directory.st_ctim);
}

void init_items(const std::string &root_path) {
    RootPath = root_path;
    root_parent = {.cnid = ROOT_PARENT_ID};
    root = {.cnid = ROOT_ID, .parent = &root_parent, .host_name = VOLUME_NAME};
}

// Every FSItem pointer, also one in a Target, is invalid after this, and IDs start at 16 again.
void free_items() {
    item_at.clear();
    long_name_behind.clear();
    items.clear();
    DirectoryStamp::expire_all();
}

uint32_t next_cnid() { return FIRST_USER_ID + items.size(); }

OSErr get_item_by_id(uint32_t cnid, Target &target) {
    if (cnid == ROOT_PARENT_ID) return get_path_for_fsitem(&root_parent, target);
    if (cnid == ROOT_ID) return get_path_for_fsitem(&root, target);
    if (cnid < FIRST_USER_ID || cnid >= next_cnid()) return dirNFErr;
    return get_path_for_fsitem(&items[cnid - FIRST_USER_ID], target);
}

// Does not ask the host whether the entry exists: the first lookup of a name makes its item, and
// later ones find the same item and ID.
OSErr get_item_in(const Target &directory, const std::string &host_name, Target &target) {
    if (directory.item == &root_parent) return fnfErr;
    std::string path = path_in(directory, host_name);
    if (is_too_long(path)) return bdNamErr;

    const Place place = {directory.item, host_name};
    auto found = item_at.find(place);
    if (found == item_at.end()) {
        if (items.size() == MAX_ITEMS) return memFullErr;
        items.push_back({.cnid = next_cnid(), .parent = directory.item, .host_name = host_name});
        found = item_at.emplace(place, &items.back()).first;
    }
    // PathParser passes one Target as both `directory` and `target`, so it may be overwritten only
    // after the last use of `directory`.
    target = {found->second, std::move(path)};
    return noErr;
}

OSErr get_current_dir(uint32_t pb, uint32_t dirID, uint32_t &dir_cnid, bool no_vol_name) {
    const uint32_t result = result_area();
    const uint32_t name = mac_lget(pb + ioNamePtr);
    // Hides the name so that it has no say in which volume is found. It is put back even after an
    // error, because the caller's block must keep it.
    if (no_vol_name) mac_lput(pb + ioNamePtr, 0);
    const OSErr error = call_glue(glue_determine_vol, {.a = {pb, result, result + 2, result + 4, result + 6}});
    if (no_vol_name) mac_lput(pb + ioNamePtr, name);
    if (error) return error;

    switch (const int status = mac_wget(result)) {
    case dtmvFullPathname: dir_cnid = ROOT_ID; return noErr;
    case dtmvVRefNum:
    case dtmvDriveNum: dir_cnid = dirID != 0 ? dirID : ROOT_ID; return noErr;
    case dtmvWDRefNum:
    // An explicit directory ID wins over the one that the working directory or the default volume
    // implies.
    case dtmvDefault: dir_cnid = dirID; return dirID != 0 ? noErr : get_implied_dir(pb, status, dir_cnid);
    default: return paramErr;
    }
}

OSErr get_item_and_path(uint32_t pb, uint32_t dirID, Target &target, bool no_vol_name) {
    uint32_t dir_cnid;
    if (const OSErr error = get_current_dir(pb, dirID, dir_cnid, no_vol_name)) return error;
    if (const OSErr error = get_item_by_id(dir_cnid, target)) return error;
    return PathParser(mac_lget(pb + ioNamePtr)).walk(target);
}

// The two items still hold the same two places between them, so no key has to be erased. Items
// below follow through their parent pointers, but a Target made earlier keeps its old path.
void exchange_places(FSItem *a, FSItem *b) {
    std::swap(a->parent, b->parent);
    std::swap(a->host_name, b->host_name);
    item_at[place_of(a)] = a;
    item_at[place_of(b)] = b;
}

// The checksum (FNV-1a) depends on the name alone, so the stand-in is the same in every folder and in every run.
std::string shown_name(const std::string &host_name) {
    if (host_name.size() <= MAX_NAME_LENGTH) return host_name;
    uint32_t checksum = 2166136261;
    // The unsigned type keeps characters above 127 from being sign-extended, which would change
    // the checksum.
    for (const uint8_t character : host_name) checksum = (checksum ^ character) * 16777619;
    char ending[10];
    std::snprintf(ending, sizeof ending, "~%08X", checksum);
    return host_name.substr(0, STEM_LENGTH) + ending;
}

std::string entry_name(const Target &directory, const std::string &name) {
    if (name.size() != MAX_NAME_LENGTH || name[STEM_LENGTH] != '~') return name;
    // An entry that really bears the name comes before a long one that it could stand for.
    if (extfs_exists(path_in(directory, name))) return name;
    if (const auto known = long_name_behind.find({directory.item, name}); known != long_name_behind.end()) {
        return known->second;
    }
    // The Mac may remember the stand-in from an earlier run.
    if (const DirectoryStream stream = open_directory(directory.path)) {
        while (const dirent *entry = readdir(stream.get())) {
            const std::string host_name = entry->d_name;
            if (shown_name(host_name) == name && claim_shown_name(directory, host_name)) return host_name;
        }
    }
    return name;
}

bool claim_shown_name(const Target &directory, const std::string &host_name) {
    const std::string shown = shown_name(host_name);
    if (shown == host_name) return true;
    if (extfs_exists(path_in(directory, shown))) return false;
    return long_name_behind.try_emplace({directory.item, shown}, host_name).first->second == host_name;
}

void put_mac_name(uint32_t address, const std::string &host_name) {
    if (address == 0) return;
    // The name is cut before its length is taken, so the length byte counts what is stored: "a:b"
    // goes out as 3, 'a', '/', 'b'.
    std::string name = replaced(shown_name(host_name), ':', '/');
    name.insert(name.begin(), char(name.size()));
    mac_blkput(address, name.data(), name.size());
}

std::string path_in(const Target &directory, const std::string &host_name) {
    std::string path = directory.path;
    add_path_component(path, host_name);
    return path;
}

bool is_too_long(const std::string &path) {
    std::string users_path = RootPath;
    // "." is the folder itself and adds nothing. A full path of 1023 bytes still passes, one of
    // 1024 does not.
    if (path != ".") add_path_component(users_path, path);
    return users_path.size() > MAX_PATH_LENGTH;
}

DirectoryStream open_directory(const std::string &path) { return read_folder(Descriptor(extfs_open_folder(path))); }

}  // namespace extfs
