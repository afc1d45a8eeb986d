#include "platform/host_disk.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <scsi/scsi_ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/device_names.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

constexpr floppy_struct HIGH_DENSITY = {
    .size = 2880, .sect = 18, .head = 2, .track = 80, .gap = 0x1B, .rate = 0, .spec1 = 0xCF, .fmt_gap = 0x6C};

// Linux takes no lock on an image that it mounts through a loop device.
bool backs_writable_loop_device(const fs::path &image) {
    for (const std::string &device : machine_entries("/sys/block")) {
        const fs::path folder = "/sys/block/" + device;
        std::error_code ignored;
        if (fs::equivalent(image, machine_attribute(folder / "loop/backing_file"), ignored) &&
            machine_attribute(folder / "ro") != "1")
            return true;
    }
    return false;
}

// A file system that knows no locks is no reason to refuse the image.
bool claim_image(const Device &device, const fs::path &image) {
    if (flock(device.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    return !backs_writable_loop_device(image);
}

template <typename Byte>
size_t transfer(auto system_call, int fd, std::span<Byte> buffer, int64_t offset) {
    return transfer_all(buffer.size(), [&](size_t done) {
        return system_call(fd, &buffer[done], buffer.size() - done, offset + done);
    });
}

}  // namespace

std::variant<HostDisk, OpenError> HostDisk::open(const std::string &name, bool read_only) {
    HostDisk disk;
    disk.path = device_path(name);
    std::error_code ignored;
    const fs::file_status status = fs::status(disk.path, ignored);
    const bool is_device = is_device_name(name) || fs::is_block_file(status);
    if (!fs::is_regular_file(status) && !fs::is_block_file(status)) return OpenError::failed;

    // Linux refuses O_EXCL while the device or any partition of it is mounted or held by someone else. A device is
    // written through, because its medium may be pulled out as soon as the write has returned.
    const int flags = !is_device ? 0 : read_only ? O_NONBLOCK : O_NONBLOCK | O_EXCL | O_DSYNC;
    disk.exclusive = disk.writable = !read_only;
    disk.device = Device(disk.path, flags | (read_only ? O_RDONLY : O_RDWR));
    if (!disk.device && errno == EROFS && is_device) {
        // The medium is write-protected.
        disk.writable = false;
        disk.device = Device(disk.path, flags | O_RDONLY);
    }
    if (!disk.device) return errno == EBUSY ? OpenError::in_use : OpenError::failed;

    floppy_drive_name drive_type;
    if (!is_device) {
        if (!read_only && !claim_image(disk.device, disk.path)) return OpenError::in_use;
    } else if (disk.device.control(CDROM_GET_CAPABILITY) >= 0) {
        disk.kind = Kind::cd;
    } else {
        disk.kind = disk.device.exchange(FDGETDRVTYP, drive_type) ? Kind::floppy : Kind::other_drive;
    }
    return disk;
}

int64_t HostDisk::file_size() const {
    struct stat status;
    return fstat(device.get(), &status) == 0 ? status.st_size : 0;
}

size_t HostDisk::read(std::span<uint8_t> buffer, int64_t offset) const {
    return transfer(pread, device.get(), buffer, offset);
}

size_t HostDisk::write(std::span<const uint8_t> buffer, int64_t offset) const {
    return transfer(pwrite, device.get(), buffer, offset);
}

std::optional<DeviceGeometry> HostDisk::geometry() const {
    uint64_t size = 0;
    int read_only = 0;
    if (is_file() || !device.exchange(BLKGETSIZE64, size) || !device.exchange(BLKROGET, read_only)) return {};

    // Only a floppy drive that holds a disk can tell where the disk's tab stands.
    floppy_drive_struct drive{};
    if (kind == Kind::floppy && device.exchange(FDGETDRVSTAT, drive) && !(drive.flags & FD_DISK_CHANGED))
        read_only |= !(drive.flags & FD_DISK_WRITABLE);
    return DeviceGeometry{.size = int64_t(size),
                          .is_cd = is_cd(),
                          .removable = kind != Kind::other_drive || has_removable_media(path),
                          .read_only = read_only || !writable || is_cd()};
}

// Linux learns a new medium's size, and drops the last one's cached blocks, only when someone opens the node.
bool HostDisk::medium_ready() const {
    floppy_drive_struct drive{};
    switch (kind) {
    case Kind::file: return false;
    case Kind::cd:
        // A plain open would close the tray, and refuse an audio disc.
        return device.control(CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK && Device(path, O_RDONLY | O_NONBLOCK);
    case Kind::floppy:
        // Only a plain open clears the "changed" flag, which an empty drive raises again at once. The open's result
        // tells nothing: it fails on a blank disk, which is ready all the same, to be formatted.
        Device(path, O_RDONLY);
        return device.exchange(FDPOLLDRVSTAT, drive) && !(drive.flags & FD_DISK_CHANGED);
    case Kind::other_drive: return Device(path, O_RDONLY) && geometry().value_or(DeviceGeometry{}).size > 0;
    }
    return false;
}

bool HostDisk::format() const {
    floppy_struct layout = HIGH_DENSITY;
    if (kind != Kind::floppy || !device.exchange(FDSETPRM, layout) || device.control(FDFMTBEG) < 0) return false;
    bool formatted = true;
    for (unsigned side = 0; formatted && side < layout.track * layout.head; side++) {
        format_descr track = {.head = side % layout.head, .track = side / layout.head};
        formatted = device.exchange(FDFMTTRK, track);
    }
    return device.control(FDFMTEND) >= 0 && formatted;
}

bool HostDisk::eject() const {
    if (is_file()) return false;
    // The next medium must not be served from this one's cache.
    posix_fadvise(device.get(), 0, 0, POSIX_FADV_DONTNEED);
    if (kind == Kind::other_drive) return eject_removable_disk();
    return device.control(kind == Kind::floppy ? FDEJECT : CDROMEJECT) >= 0;
}

// Linux would eject this kind of medium from under its own mounted volumes, so all of it must be ours.
bool HostDisk::eject_removable_disk() const {
    if (is_partition(path)) return false;
    if (!exclusive && !Device(path, O_RDONLY | O_NONBLOCK | O_EXCL)) return false;
    // The door is locked for as long as the disk is open.
    lock_medium(ALLOW);
    return device.control(CDROMEJECT) >= 0;
}

bool HostDisk::lock_medium(Removal removal) const {
    if (is_cd()) return device.control(CDROM_LOCKDOOR, removal) >= 0;
    return kind == Kind::other_drive &&
           device.control(removal == PREVENT ? SCSI_IOCTL_DOORLOCK : SCSI_IOCTL_DOORUNLOCK) >= 0;
}
