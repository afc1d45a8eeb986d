#include "platform/scsi_device.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/device_names.h"

std::variant<ScsiDevice, OpenError> ScsiDevice::open(const std::string &name) {
    const std::filesystem::path path = device_path(name);
    ScsiDevice device;
    device.node = Device(path, O_RDWR | O_EXCL | O_NONBLOCK);
    if (!device.node) return errno == EBUSY ? OpenError::in_use : OpenError::failed;

    // Raw commands pass behind the back of Linux's file systems. Holding the disk's block node keeps those away.
    for (const std::string &disk : machine_entries("/sys/class/scsi_generic" / path.filename() / "device/block")) {
        if (!disk.starts_with("sd")) continue;
        device.claimed_disk = Device(machine_path("/dev/" + disk), O_RDONLY | O_EXCL | O_NONBLOCK);
        if (!device.claimed_disk && errno == EBUSY) return OpenError::in_use;
    }
    return device;
}
