// What the floppy, hard disk and CD-ROM drivers do alike.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mac_memory.h"
#include "macos_defs.h"
#include "sys.h"

constexpr uint32_t BLOCK_SIZE = 512;

namespace control {
constexpr uint16_t verify = 5;
constexpr uint16_t format = 6;
constexpr uint16_t eject = 7;
constexpr uint16_t driveIcon = 21;
constexpr uint16_t mediaIcon = 22;
constexpr uint16_t driveInfo = 23;
constexpr uint16_t accRun = 65;
}  // namespace control

namespace status {
constexpr uint16_t formatList = 6;
constexpr uint16_t driveStatus = 8;
constexpr uint16_t driverGestalt = 43;
}  // namespace status

// What a Prime call asks for.
struct Request {
    Request(uint32_t pb, uint32_t dce);

    // False unless it is made of whole blocks, and its buffer lies in one area that can take the transfer.
    bool is_sound(uint32_t block_size) const;
    OSErr complete() const;

    uint32_t pb, dce;
    bool is_read;
    uint32_t buffer, length;
    uint64_t position;
};

struct Partition {
    int64_t offset = 0;
    uint32_t block_count = 0;
};

// The first HFS partition in the disk's partition map. Offset 0 when there is none.
Partition find_hfs_partition(file_handle *fh);

// One drive. Its methods are called with drive_lock held.
struct Drive {
    uint8_t disk_in_place() const { return mac_bget(status + dsDiskInPlace); }
    void set_disk_in_place(DiskInPlace state) const { mac_bput(status + dsDiskInPlace, state); }
    bool has_medium() const { return disk_in_place() != NO_DISK; }

    // A removable medium has come, and may be locked where the last one was not.
    void accept_medium();
    void eject() const;

    // These take a sound request. No write passes the volume's end.
    OSErr read(const Request &request) const;
    OSErr write(const Request &request, uint64_t volume_size) const;

    OSErr report_status(uint32_t pb) const;
    void post_disk_inserted() const;

    file_handle *fh = nullptr;
    bool read_only = false;
    bool mount_pending = false;
    int num = 0;
    uint32_t status = 0;  // the drive status record; 0 while Mac OS does not know the drive
    int64_t data_offset = 0;
};

// Stores a call's reply at csParam.
OSErr reply_byte(uint32_t pb, uint8_t value);
OSErr reply_word(uint32_t pb, uint16_t value);
OSErr reply_long(uint32_t pb, uint32_t value);
OSErr reply_format_list(uint32_t pb, uint32_t block_count, uint32_t format);

struct DriverTraits {
    int16_t ref_num;
    uint32_t device_type;
    uint32_t version;
    bool wide_positions;
};

// `drive` is null when the call names none of the driver's.
OSErr reply_driver_gestalt(uint32_t pb, const Drive *drive, const DriverTraits &traits);

OSErr unknown_control(const char *driver, uint16_t code);
OSErr unknown_status(const char *driver, uint16_t code);

// The steps of BlockDriver that do not depend on the kind of drive.
std::optional<Drive> open_drive(const std::string &path, bool read_only);
bool allocate_status_record(Drive &drive);
void add_to_drive_queue(const Drive &drive, int16_t ref_num);

// The drives of one driver. Kind is a Drive with these as well:
//   void install();  fills in a new drive status record
//   void mount();    takes up the medium that is in the drive
//   static constexpr bool POLLED;  whether the driver looks for new media by itself
template <typename Kind>
class BlockDriver {
public:
    explicit BlockDriver(int16_t ref_num) : ref_num(ref_num) {}

    void add(const std::string &path, bool read_only) {
        const auto drive = open_drive(path, read_only);
        const std::lock_guard lock(drive_lock);
        if (drive) drives.push_back(Kind{*drive});
    }

    // A settings item: a path, with a '*' before it for a drive that is never written.
    void add_item(const std::string &item) { item.starts_with('*') ? add(item.substr(1), true) : add(item, false); }

    void close_all(const std::function<void(file_handle *)> &before_closing = nullptr) {
        std::unique_lock lock(drive_lock);
        const std::vector<Kind> closing = std::exchange(drives, {});
        acc_run_called = false;
        lock.unlock();
        for (const Kind &drive : closing) {
            if (before_closing) before_closing(drive.fh);
            Sys_close(drive.fh);
        }
    }

    // The drive status records went with the Mac's heap.
    void reset() {
        const std::lock_guard lock(drive_lock);
        acc_run_called = false;
        for (Kind &drive : drives) {
            drive.status = 0;
            drive.mount_pending = false;
        }
    }

    OSErr open(uint32_t dce) {
        mac_lput(dce + dCtlPosition, 0);
        reset();
        const std::lock_guard lock(drive_lock);
        for (Kind &drive : drives) {
            if (!allocate_status_record(drive)) continue;
            drive.install();
            add_to_drive_queue(drive, ref_num);
        }
        return noErr;
    }

    bool mount_volume(file_handle *fh) {
        const std::lock_guard lock(drive_lock);
        for (Kind &drive : drives) {
            if (drive.fh != fh) continue;
            if (drive.status && SysIsDiskInserted(fh)) drive.mount();
            return true;
        }
        return false;
    }

    // Mac OS's first accRun call shows that it is ready for events. From then on the interrupt looks after the drives.
    OSErr acc_run(uint32_t dce, void (*also)() = nullptr) {
        constexpr uint16_t dNeedTime = 0x2000;
        announce_media();
        if (also) also();
        mac_wput(dce + dCtlFlags, mac_wget(dce + dCtlFlags) & ~dNeedTime);
        acc_run_called = true;
        return noErr;
    }

    void interrupt() {
        if (acc_run_called) announce_media();
    }

    // The drive that a call names, and the first one. The caller holds drive_lock for as long as it uses the result.
    Kind *find(uint32_t pb) {
        const int num = int16_t(mac_wget(pb + ioVRefNum));
        for (Kind &drive : drives)
            if (drive.status && drive.num == num) return &drive;
        return nullptr;
    }

    Kind *first() {
        for (Kind &drive : drives)
            if (drive.status) return &drive;
        return nullptr;
    }

private:
    void announce_media() {
        const std::lock_guard lock(drive_lock);
        for (Kind &drive : drives) {
            if (!drive.status) continue;
            if (Kind::POLLED && !drive.has_medium() && SysIsDiskInserted(drive.fh)) drive.mount();
            if (std::exchange(drive.mount_pending, false)) drive.post_disk_inserted();
        }
    }

    const int16_t ref_num;
    std::vector<Kind> drives;
    bool acc_run_called = false;
};
