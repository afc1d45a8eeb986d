// A Mac with the shared folder mounted. A script plays the File System Manager behind the glue routines.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "extfs.h"
#include "prefs.h"
#include "support/test_mac.h"

// The select codes. Traps carry the HFS flag, so that they take a directory ID.
// clang-format off
enum FileCall : uint16_t {
    CatMove = 0x05, DirCreate = 0x06, GetWDInfo = 0x07, GetFCBInfo = 0x08, GetCatInfo = 0x09, SetCatInfo = 0x0A,
    GetVolParms = 0x30, VolumeMount = 0x41,
    // The HFS flag is bit 0x0200: GetVolInfo is 0xA007 with it, hence 0xA207.
    Open = 0xA200, Close = 0xA001, Read = 0xA002, Write = 0xA003, GetVolInfo = 0xA207, Create = 0xA208,
    Delete = 0xA209, OpenRF = 0xA20A, Rename = 0xA20B, GetFileInfo = 0xA20C, SetFileInfo = 0xA20D,
    UnmountVol = 0xA00E, MountVol = 0xA00F, Allocate = 0xA010, GetEOF = 0xA011, SetEOF = 0xA012, FlushVol = 0xA013,
    SetVol = 0xA215, GetFPos = 0xA018, SetFPos = 0xA044, FlushFile = 0xA045,
};
// clang-format on

class SharedFolderMac : public TestMac {
public:
    static constexpr uint32_t ROOT = 2;
    static constexpr uint16_t VOLUME = 0xFFFD, WORKING_DIRECTORY = 0x8053;
    // A reference is a multiple of 94. Slot 0 is never handed out, because 0 means none, which
    // leaves 94 to 3666.
    static constexpr uint32_t FCB_SIZE = 94, FCB_COUNT = 40;
    enum Permission { whatever_is_allowed, read_only, write_only, read_write };

    // The folder, the preference and the traps come before start(), so that ExtFSInit() and
    // InstallExtFS() find them in place.
    SharedFolderMac() {
        std::filesystem::create_directories(folder);
        PrefsReplaceString("extfs", folder.string());
        routines[0xA1AD] = [](M68kRegisters &r) {  // Gestalt
            // D0 brings the selector and also takes the result, so it is read first.
            r.a[0] = r.d[0] == fourcc("fs  ") ? 4 : 0x120;
            r.d[0] = noErr;
        };
        // A0 points 42 bytes into the data block, while the offsets in script_utilities() count
        // from its start.
        routines[0xA0AC] = [this](M68kRegisters &r) { script_utilities(r.a[0] - 42); };      // FSMDispatch
        routines[0xA260] = [this](M68kRegisters &r) { ExtFSHFS(0, r.d[0], r.a[0], 0, 0); };  // HFSDispatch
        start();
    }
    ~SharedFolderMac() { ExtFSExit(); }

    void start() {
        ExtFSInit();
        InstallExtFS();
    }
    void restart_vantor() {
        ExtFSExit();
        start();
    }

    // Clears the parameter block and names an item in it.
    void prepare(const std::string &name, uint32_t directory = ROOT) {
        // Clearing first keeps an index, a permission or a second name of the last call out of
        // this one. Whatever else a call needs must be set after prepare().
        mac_blkfill(pb, 0, 128);
        mac_lput(pb + ioNamePtr, put_name(first_name, name));
        mac_wput(pb + ioVRefNum, VOLUME);
        mac_lput(pb + 48, directory);
    }
    OSErr send(uint16_t call) { return ExtFSHFS(vcb, call, pb, 0, 0); }
    OSErr send(uint16_t call, const std::string &name, uint32_t directory = ROOT) {
        prepare(name, directory);
        return send(call);
    }
    // Does not clear the block, so what transfer() put there still counts. `misc` is the new
    // length for SetEOF.
    OSErr send_to_fork(uint16_t call, uint16_t reference, uint32_t misc = 0) {
        mac_wput(pb + ioRefNum, reference);
        mac_lput(pb + 28, misc);
        return send(call);
    }
    uint32_t word(uint32_t offset) const { return mac_wget(pb + offset); }
    uint32_t field(uint32_t offset) const { return mac_lget(pb + offset); }
    static std::string name_at(uint32_t address) { return bytes(address + 1, mac_bget(address)); }
    std::string name() const { return name_at(first_name); }

    // 0 for an item that cannot be found.
    uint32_t id_of(const std::string &name, uint32_t directory = ROOT) {
        // The call takes the directory in field 48 and puts the item's own ID there.
        return send(GetCatInfo, name, directory) == noErr ? field(48) : 0;
    }
    OSErr get_entry(int index, uint32_t directory = ROOT, FileCall call = GetCatInfo) {
        prepare("", directory);
        // Indexes count from 1, and the entry's name comes back in `first_name`.
        mac_wput(pb + 28, index);
        return send(call);
    }
    std::multiset<std::string> list(uint32_t directory = ROOT, FileCall call = GetCatInfo) {
        // The size gives the next index, hence a multiset: with a set, a name that came twice
        // would leave the size as it was, and the loop would ask for the same entry for ever. Any
        // error ends the list.
        std::multiset<std::string> names;
        while (get_entry(names.size() + 1, directory, call) == noErr) names.insert(name());
        return names;
    }
    OSErr rename(const std::string &from, const std::string &to, uint32_t directory = ROOT) {
        prepare(from, directory);
        mac_lput(pb + 28, put_name(second_name, to));
        return send(Rename);
    }
    OSErr move(const std::string &from, uint32_t to_directory, const std::string &to = "") {
        prepare(from);
        mac_lput(pb + 28, put_name(second_name, to));
        mac_lput(pb + 36, to_directory);
        return send(CatMove);
    }

    // Type, creator and flags, as ten bytes.
    std::string finder_info(const std::string &name) {
        return send(GetCatInfo, name) == noErr ? bytes(pb + 32, 10) : "";
    }
    OSErr set_finder_info(const std::string &name, const std::string &info, FileCall call = SetCatInfo) {
        prepare(name);
        // Info shorter than ten bytes is followed by the zeros from prepare().
        mac_blkput(pb + 32, info.data(), info.size());
        return send(call);
    }

    // The reference number, or the error.
    int16_t open(FileCall call, const std::string &name, Permission permission = read_write) {
        prepare(name);
        mac_bput(pb + 27, permission);
        const OSErr error = send(call);
        // Errors are negative and references positive, so the sign tells them apart.
        return error ? error : word(ioRefNum);
    }
    OSErr transfer(FileCall call, uint16_t reference, uint32_t address, uint32_t count, uint16_t mode = 0,
                   int32_t offset = 0) {
        mac_lput(pb + ioBuffer, address);
        mac_lput(pb + ioReqCount, count);
        mac_wput(pb + ioPosMode, mode);
        mac_lput(pb + ioPosOffset, offset);
        return send_to_fork(call, reference);
    }
    OSErr write(uint16_t reference, const std::string &data) {
        // `data` must fit into BUFFER_SIZE.
        mac_blkput(BUFFER, data.data(), data.size());
        return transfer(Write, reference, BUFFER, data.size());
    }
    std::string read(uint16_t reference, uint32_t count = BUFFER_SIZE) {
        // A read that meets the end of the fork gives an error but still counts its bytes, so the
        // count decides what is returned.
        transfer(Read, reference, BUFFER, count);
        return bytes(BUFFER, field(ioActCount));
    }
    std::string resource_fork(const std::string &name) {
        const int16_t reference = open(OpenRF, name, read_only);
        const std::string contents = read(reference);
        send_to_fork(Close, reference);
        return contents;
    }
    OSErr set_resource_fork(const std::string &name, const std::string &contents) {
        const int16_t reference = open(OpenRF, name);
        // Without this, writing 4 bytes over 10 would leave the last 6 of the old fork.
        send_to_fork(SetEOF, reference, 0);
        write(reference, contents);
        return send_to_fork(Close, reference);
    }
    uint32_t fcb(uint16_t reference) const { return fcbs + reference; }

    // Everything around the shared folder, with the time of its last change.
    std::map<std::string, std::string> surroundings() const {
        // Two of these maps, from before and after, differ if something around the shared folder
        // was made, removed or changed.
        std::map<std::string, std::string> found;
        for (std::filesystem::recursive_directory_iterator entry(scratch.root); entry != end(entry); ++entry) {
            if (entry->path() == folder) {
                // The folder counts only by its presence: it is listed without a time, and its
                // contents are left out.
                entry.disable_recursion_pending();
                found[folder];
            } else {
                found[entry->path()] = std::to_string(entry->last_write_time().time_since_epoch().count());
            }
        }
        return found;
    }

    static constexpr uint32_t BUFFER = 0x200000, BUFFER_SIZE = 0x600000;
    const std::filesystem::path folder = scratch / "outside/shared";
    const uint32_t pb = allocate(128), vcb = allocate(178), wdcb = allocate(16);
    // Stays 0 until FSMDispatch is called.
    uint32_t block = 0;  // the file system's data block
    uint32_t default_directory = ROOT;

private:
    static uint32_t put_name(uint32_t address, const std::string &name) {
        // The length is one byte, so `name` has at most 255, and the buffers of 256 hold just
        // that.
        mac_bput(address, name.size());
        mac_blkput(address + 1, name.data(), name.size());
        return address;
    }

    // Where the volume's name ends in a full path name; 0 in any other.
    static uint32_t volume_length(uint32_t name) {
        const size_t colon = name ? name_at(name).find(':') : 0;
        // "Disk:a" gives 4. ":a" and "a" give 0, as does a null address.
        return colon == std::string::npos ? 0 : colon;
    }

    void utility(uint32_t offset, std::function<OSErr(M68kRegisters &)> body) {
        // The error fills only the low word: -43 becomes 0x0000FFD5.
        routines[block + offset] = [body](M68kRegisters &r) { r.d[0] = uint16_t(body(r)); };
    }

    // The next FCB after `reference` that is in use, or is not; 0 if there is none. A reference is an FCB's offset.
    uint32_t next_fcb(uint32_t reference, bool in_use) const {
        // Steps before it looks: from 0, the first slot is 94, and after 3666 the search ends. A
        // slot is in use when its first long is not 0.
        while ((reference += FCB_SIZE) < FCB_COUNT * FCB_SIZE) {
            if ((mac_lget(fcb(reference)) != 0) == in_use) return reference;
        }
        return 0;
    }

    void script_utilities(uint32_t data_block) {
        // Must come first, as utility() adds it to each offset.
        block = data_block;
        mac_blkfill(fcbs, 0, FCB_COUNT * FCB_SIZE);
        using R = M68kRegisters &;
        for (const uint32_t offset : {670, 694, 766}) utility(offset, [](R) { return noErr; });
        utility(562, [this](R r) { return mac_lput(r.a[1], vcb), noErr; });
        utility(578, [](R r) { return mac_wput(r.a[0], VOLUME), mac_wput(r.a[1] + 78, VOLUME), noErr; });
        utility(594, [](R r) {
            const uint16_t reference = mac_wget(r.a[0] + ioVRefNum);
            // Reference 0 gives 5, 0x8053 gives 3 and the volume's 0xFFFD gives 2. Another number
            // gives nsvErr, even when a full path name turns the code into 1.
            const int by_reference = reference == 0 ? 5 : reference == WORKING_DIRECTORY ? 3 : 2;
            mac_wput(r.a[1], volume_length(mac_lget(r.a[0] + ioNamePtr)) ? 1 : by_reference);
            return by_reference == 2 && reference != VOLUME ? nsvErr : noErr;
        });
        utility(614, [this](R r) { return mac_lput(r.a[0], wdcb), noErr; });
        utility(632, [this](R r) { return mac_lput(r.a[0] + 48, default_directory), noErr; });
        utility(644, [](R r) {
            const std::string path = name_at(mac_lget(r.a[0]));
            // "Disk:a:b" from 5 gives length 1 and sets both flags; from 7, the last part, both
            // are 0. "Disk:" from 0 gives length 4 and only the second flag: a colon follows, but
            // nothing after it. A start beyond the end gives length 0.
            const size_t start = std::min<size_t>(mac_wget(r.a[0] + 4), path.size());
            const size_t end = std::min(path.find(':', start), path.size());
            mac_wput(r.a[0] + 6, end - start);
            mac_bput(r.a[0] + 8, end + 1 < path.size());
            mac_bput(r.a[0] + 9, end < path.size());
            return noErr;
        });
        utility(656, [](R r) {
            // A partial name passes with length 0; a null address or an empty name is an error.
            mac_wput(r.a[0], volume_length(r.a[1]));
            return r.a[1] && mac_bget(r.a[1]) ? noErr : bdNamErr;
        });
        utility(682, [](R r) { return uint16_t(r.d[0]) == WORKING_DIRECTORY ? noErr : rfNumErr; });
        const auto report_fcb = [this](uint32_t reference, uint32_t reference_at, uint32_t fcb_at, OSErr when_none) {
            mac_wput(reference_at, reference);
            mac_lput(fcb_at, fcb(reference));
            return reference ? noErr : when_none;
        };
        // The helper is captured by copy, because the utilities run after this function has
        // returned.
        utility(710, [=, this](R r) { return report_fcb(next_fcb(0, false), r.a[0], r.a[1], tmfoErr); });
        // A zero in the first long is what makes the slot free for next_fcb().
        utility(724, [this](R r) { return mac_lput(fcb(r.d[0]), 0), noErr; });
        // The word at A1 is both the place to go on from and the answer, so repeated calls walk
        // through the open files. Starting from 0 finds the first.
        utility(736, [=, this](R r) { return report_fcb(next_fcb(mac_wget(r.a[1]), true), r.a[1], r.a[2], fnOpnErr); });
        utility(752, [this](R r) {
            mac_lput(r.a[0], fcb(r.d[0]));
            // 188 is the start of a slot; 100 lies within one and 3760 past the last, so both give
            // paramErr.
            return r.d[0] % FCB_SIZE == 0 && r.d[0] < FCB_COUNT * FCB_SIZE ? noErr : paramErr;
        });
    }

    const uint32_t first_name = allocate(256), second_name = allocate(256), fcbs = allocate(FCB_COUNT * FCB_SIZE);
};
