#include "platform/device.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/device_names.h"

std::function<int(int, unsigned long, uintptr_t)> device_system_call =
    [](int fd, unsigned long request, uintptr_t argument) { return ioctl(fd, request, argument); };

namespace {

std::string block_attribute(const std::filesystem::path &node, const std::string &name) {
    struct stat status;
    if (stat(node.c_str(), &status) != 0) return {};
    const std::string number = std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
    return machine_attribute("/sys/dev/block/" + number + "/" + name);
}

}  // namespace

bool is_partition(const std::filesystem::path &node) { return !block_attribute(node, "partition").empty(); }

bool has_removable_media(const std::filesystem::path &node) {
    return block_attribute(node, is_partition(node) ? "../removable" : "removable") == "1";
}

Device::Device(const std::filesystem::path &path, int flags)
    : Descriptor(TEMP_FAILURE_RETRY(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY))) {}

RawResult Device::send(const RawCommand &command) const {
    // The only driver status that is no failure: sense data came along.
    constexpr int DRIVER_HAS_SENSE = 0x08;

    sg_io_hdr_t request{};
    request.interface_id = 'S';
    request.cmdp = const_cast<uint8_t *>(command.bytes.data());
    request.cmd_len = command.bytes.size();
    request.dxfer_direction = command.data_in ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    if (command.data.empty()) request.dxfer_direction = SG_DXFER_NONE;
    request.dxferp = command.data.data();
    request.dxfer_len = command.data.size();
    request.sbp = command.sense.data();
    request.mx_sb_len = std::min<size_t>(command.sense.size(), UCHAR_MAX);
    request.timeout = std::min<int64_t>((command.timeout + 999) / 1000, INT_MAX);
    if (!exchange(SG_IO, request)) return {};

    return {.delivered = request.host_status == 0 && (request.driver_status & 0x0F & ~DRIVER_HAS_SENSE) == 0,
            .status = request.status,
            .transferred = command.data.size() - std::clamp<int64_t>(request.resid, 0, command.data.size()),
            .sense_length = std::min(request.sb_len_wr, request.mx_sb_len)};
}
