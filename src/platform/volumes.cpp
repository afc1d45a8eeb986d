/*
 * Answers questions about mounted volumes from the kernel's mount table, which is read afresh each
 * time, so no state is kept between calls. The lookups by folder and by device both go through
 * find_volume, and unmounting is left to the umount program.
 */
#include "platform/volumes.h"

#include <mntent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/device.h"
#include "platform/device_names.h"
#include "platform/internal/spawn_attributes.h"

namespace fs = std::filesystem;

namespace {

// One device can have several nodes, and each node several links.
bool same_device(const std::string &one, const std::string &other) {
    struct stat a, b;
    if (stat(device_path(one).c_str(), &a) != 0 || stat(device_path(other).c_str(), &b) != 0) return false;
    // Two block nodes are one device if their device numbers agree, wherever the nodes lie.
    // Anything else, such as an image file, is compared by its own identity.
    if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<Volume> find_volume(const auto &matches) {
    const std::vector<Volume> volumes = mounted_volumes();
    const auto found = std::ranges::find_if(volumes, matches);
    return found == volumes.end() ? std::nullopt : std::optional(*found);
}

}  // namespace

std::vector<Volume> mounted_volumes() {
    FILE *table = setmntent(machine_path("/proc/self/mounts").c_str(), "re");
    if (!table) return {};
    std::vector<Volume> volumes;
    mntent entry;
    // The strings in the entry point into this buffer and last until the next call, so each Volume
    // copies them.
    char text[3 * PATH_MAX];
    while (getmntent_r(table, &entry, text, sizeof text)) {
        // Comes before the check for a device, because any later mount hides the earlier one: a
        // tmpfs mounted over a disk's folder leaves neither in the list.
        std::erase_if(volumes, [&](const Volume &earlier) { return earlier.mount_point == entry.mnt_dir; });
        if (!is_device_name(entry.mnt_fsname)) continue;
        volumes.push_back({.device_name = entry.mnt_fsname,
                           .mount_point = entry.mnt_dir,
                           .file_system = entry.mnt_type,
                           .read_only = hasmntopt(&entry, MNTOPT_RO) != nullptr,
                           .removable = has_removable_media(device_path(entry.mnt_fsname))});
    }
    endmntent(table);
    return volumes;
}

std::optional<Volume> volume_at(const fs::path &folder) {
    std::error_code ignored;
    // On failure the path is empty and so matches no mount point.
    const fs::path resolved = fs::canonical(folder, ignored);
    return find_volume([&](const Volume &volume) { return volume.mount_point == resolved; });
}

std::optional<Volume> volume_on(const std::string &device_name) {
    return find_volume([&](const Volume &volume) { return same_device(volume.device_name, device_name); });
}

// The system call is for root alone. The program also lets a user unmount what the desktop mounted for that user.
bool unmount(const Volume &volume) {
    // Linux would answer by making the whole system read-only.
    if (volume.mount_point == "/") return false;

    // The argument list wants writable characters, hence the local copies.
    std::string program = "umount", target = volume.mount_point;
    char *const arguments[] = {program.data(), target.data(), nullptr};
    pid_t child;
    const SpawnAttributes attributes;
    if (posix_spawnp(&child, arguments[0], nullptr, attributes.get(), arguments, environ) != 0) return false;
    int status;
    // A zero status means a normal exit with code 0; an error code or a death by signal gives
    // another value.
    return TEMP_FAILURE_RETRY(waitpid(child, &status, 0)) == child && status == 0;
}
