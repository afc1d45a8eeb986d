/*
 * Serves disk and CD calls on top of HostDisk, and fills in default preferences for drives and
 * serial ports. Sys_open makes a file_handle and keeps it in open_handles; the pointer it returns
 * is what the other calls take, until Sys_close or SysExit destroys the handle. Reads and writes
 * shift the caller's offset by data_offset, so offset 0 is the start of the disk data even in an
 * image file. drive_lock guards the list, not the transfers on a handle. Calls given a null handle
 * do nothing or answer with a fallback.
 */
#include <algorithm>
#include <cstdio>
#include <list>

#include "alerts.h"
#include "macos_util.h"
#include "platform/device_names.h"
#include "platform/host_disk.h"
#include "platform/system_info.h"
#include "platform/volumes.h"
#include "prefs.h"
#include "sys.h"

struct file_handle {
    std::string name;
    HostDisk disk;
    bool read_only;
    // Where the disk data lies in an image file.
    int64_t data_offset = 0;
    // Stays 0 for a drive, whose size comes from its geometry instead.
    int64_t data_size = 0;
};

namespace {

// A transfer that falls short counts in whole chunks.
constexpr uint32_t CHUNK_SIZE = 65536;

// A list, because its elements never move: callers hold pointers to them while others are added
// and removed.
std::list<file_handle> open_handles;

// With 100000 of 200000 bytes moved the answer is 65536; a full transfer of 70000 is reported as
// 70000, though it is no multiple of the chunk.
uint32_t counted(size_t moved, uint32_t length) { return moved == length ? length : moved - moved % CHUNK_SIZE; }

std::optional<DeviceGeometry> geometry_of(const file_handle *fh) { return fh ? fh->disk.geometry() : std::nullopt; }

// Leaves `out` as it was when there is no reply.
template <typename Reply>
bool take_reply(const std::optional<Reply> &reply, Reply &out) {
    if (reply) out = *reply;
    return reply.has_value();
}

bool is_drive_mounted(const std::string &name, Volume &volume) { return take_reply(volume_on(name), volume); }

// Two file systems writing to one volume would ruin it.
bool take_from_host(const std::string &name) {
    Volume volume;
    if (!is_drive_mounted(name, volume)) return true;
    WarningAlert(FormatString(STR_VOLUME_MOUNTED, volume.mount_point.c_str()));
    if (unmount(volume)) return true;
    WarningAlert(FormatString(STR_UNMOUNT_FAILED, volume.mount_point.c_str()));
    return false;
}

void find_disk_data(file_handle &fh) {
    // Zeroed first, so that a file shorter than 256 bytes leaves zeros and not stray memory for
    // FileDiskLayout to examine.
    std::array<uint8_t, 256> header{};
    fh.disk.read(header, 0);
    FileDiskLayout(fh.disk.file_size(), header.data(), fh.data_offset, fh.data_size);
}

void scan_for_cdrom_drives() {
    for (const std::string &name : cd_device_names()) {
        const auto opened = HostDisk::open(name, true);
        const auto *drive = std::get_if<HostDisk>(&opened);
        if (drive && drive->geometry().value_or(DeviceGeometry{}).is_cd) PrefsAddString("cdrom", name);
    }
}

std::pair<const char *, const char *> serial_port_names(PlatformType platform) {
    switch (platform) {
    case PLATFORM_WITH_PARALLEL_PORTS:
    case PLATFORM_PC: return {"serial1", "serial2"};
    case PLATFORM_WITH_NAMED_PORTS: return {"modem", "printer"};
    default: return {"none", "none"};
    }
}

HostDisk::CDAddress host_address(MSF place) { return {place.minute, place.second, place.frame}; }

}  // namespace

void SysInit() { SysExit(); }

void SysExit() {
    const std::lock_guard lock(drive_lock);
    open_handles.clear();
}

void SysAddFloppyPrefs() { PrefsAddString("floppy", FLOPPY_DEVICE_NAME); }

void SysAddDiskPrefs() {
    // The file system is compared before unmount is tried, so volumes other than HFS stay mounted.
    // One that cannot be unmounted is left out, and a read-only one gets a star before its device
    // name.
    for (const Volume &volume : mounted_volumes())
        if (volume.file_system == "hfs" && unmount(volume))
            PrefsAddString("disk", (volume.read_only ? "*" : "") + volume.device_name);
}

void SysAddCDROMPrefs() {
    if (!PrefsFindBool("nocdrom")) scan_for_cdrom_drives();
}

void SysAddSerialPrefs() {
    const auto [modem, printer] = serial_port_names(get_system_info().platform_type);
    PrefsAddString("seriala", modem);
    PrefsAddString("serialb", printer);
}

std::vector<std::string> SysRemovableVolumes() {
    const std::lock_guard lock(drive_lock);
    std::vector<std::string> names;
    for (file_handle &fh : open_handles)
        if (!SysIsFixedDisk(&fh)) names.push_back(fh.name);
    return names;
}

void SysMountVolume(const std::string &name) {
    std::unique_lock lock(drive_lock);
    // Sys_open does not look for duplicates, so of several handles with this name the oldest is
    // taken.
    const auto found = std::ranges::find(open_handles, name, &file_handle::name);
    if (found == open_handles.end()) return;
    // The drivers only compare the pointer with their own, so it may be closed in between.
    file_handle *fh = &*found;
    lock.unlock();
    MountVolume(fh);
}

file_handle *Sys_open(const std::string &path, bool read_only) {
    // Only a handle that can write needs the volume off the host; a read-only open leaves it
    // mounted.
    if (!read_only && !take_from_host(path)) return nullptr;
    auto opened = HostDisk::open(path, read_only);
    if (const auto *error = std::get_if<OpenError>(&opened)) {
        if (*error == OpenError::in_use)
            std::printf("WARNING: '%s' is in use. Vantor will not use it.\n", path.c_str());
        return nullptr;
    }

    file_handle fh{path, std::get<HostDisk>(std::move(opened)), read_only};
    // Done before the handle joins the list, so the read from the image holds up no other thread
    // at drive_lock.
    if (fh.disk.is_file()) find_disk_data(fh);
    const std::lock_guard lock(drive_lock);
    return &open_handles.emplace_back(std::move(fh));
}

void Sys_close(file_handle *fh) {
    const std::lock_guard lock(drive_lock);
    // Addresses are compared and `fh` is not dereferenced, so null simply matches nothing.
    open_handles.remove_if([fh](const file_handle &open) { return &open == fh; });
}

uint32_t Sys_read(file_handle *fh, void *buffer, int64_t offset, uint32_t length) {
    // The terms are subtracted from INT64_MAX because adding offset, data_offset and length could
    // itself overflow.
    if (!fh || offset < 0 || offset > INT64_MAX - fh->data_offset - length) return 0;
    return counted(fh->disk.read({static_cast<uint8_t *>(buffer), length}, fh->data_offset + offset), length);
}

uint32_t Sys_write(file_handle *fh, const void *buffer, int64_t offset, uint32_t length) {
    // With 1000 bytes of data, 512 bytes may go to offset 488 but not to 489. A length above the
    // size makes the difference negative, which refuses every offset.
    if (!fh || offset < 0 || offset > SysGetFileSize(fh) - length) return 0;
    return counted(fh->disk.write({static_cast<const uint8_t *>(buffer), length}, fh->data_offset + offset), length);
}

int64_t SysGetFileSize(file_handle *fh) {
    if (fh && fh->disk.is_file()) return fh->data_size;
    return geometry_of(fh).value_or(DeviceGeometry{}).size;
}

bool SysIsReadOnly(file_handle *fh) {
    return !fh || fh->read_only || geometry_of(fh).value_or(DeviceGeometry{}).read_only;
}

bool SysIsFixedDisk(file_handle *fh) {
    if (!fh || fh->disk.is_file()) return true;
    const auto geometry = fh->disk.geometry();
    // A drive that gives no geometry counts as removable, so SysRemovableVolumes lists it.
    return geometry && !geometry->removable;
}

bool SysIsDiskInserted(file_handle *fh) { return fh && (fh->disk.is_file() || fh->disk.medium_ready()); }

bool SysFormat(file_handle *fh) { return fh && fh->disk.format(); }

void SysEject(file_handle *fh) {
    if (fh) fh->disk.eject();
}

void SysPreventRemoval(file_handle *fh) {
    if (fh) fh->disk.lock_medium(HostDisk::PREVENT);
}

void SysAllowRemoval(file_handle *fh) {
    if (fh) fh->disk.lock_medium(HostDisk::ALLOW);
}

bool SysCDReadTOC(file_handle *fh, CDTableOfContents &toc) { return fh && take_reply(fh->disk.read_toc(), toc); }

bool SysCDGetPosition(file_handle *fh, CDPosition &position) {
    return fh && take_reply(fh->disk.audio_position(), position);
}

bool SysCDPlay(file_handle *fh, MSF start, MSF end) {
    return fh && fh->disk.play_audio(host_address(start), host_address(end));
}

bool SysCDStop(file_handle *fh, MSF) { return fh && fh->disk.stop_audio(); }
bool SysCDPause(file_handle *fh) { return fh && fh->disk.pause_audio(); }
bool SysCDResume(file_handle *fh) { return fh && fh->disk.resume_audio(); }
bool SysCDScan(file_handle *fh, MSF, bool reverse) { return fh && fh->disk.scan_audio(reverse); }

void SysCDSetVolume(file_handle *fh, uint8_t left, uint8_t right) {
    if (fh) fh->disk.set_audio_volume({left, right});
}

void SysCDGetVolume(file_handle *fh, uint8_t &left, uint8_t &right) {
    HostDisk::AudioVolume volume;
    if (fh) take_reply(fh->disk.audio_volume(), volume);
    left = volume.left;
    right = volume.right;
}
