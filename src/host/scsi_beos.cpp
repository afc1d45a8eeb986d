// The host's side of SCSI: one whole command at a time, staged in one buffer.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "alerts.h"
#include "mac_memory.h"
#include "platform/device_names.h"
#include "platform/scsi_device.h"
#include "prefs.h"
#include "scsi.h"

namespace {

constexpr int LUNS = 8;
constexpr uint8_t REQUEST_SENSE = 0x03;
constexpr uint8_t STATUS_GOOD = 0;
constexpr int64_t MICROSECONDS_PER_TICK = 16667;

constexpr uint32_t FIRST_BUFFER_SIZE = 65536;
// No host adapter takes more in one command.
constexpr uint32_t MAX_BUFFER_SIZE = 256 << 20;

struct Host {
    std::optional<ScsiDevice> fds[SCSI_TARGETS][LUNS];
    const ScsiDevice *fd = nullptr;  // the one that was chosen last
    std::vector<uint8_t> command;

    std::unique_ptr<uint8_t[]> buffer;
    uint32_t buffer_size = 0;

    // The host fetches sense data by itself, after which the device has forgotten it.
    std::array<uint8_t, 256> sense_data;
    size_t sense_length = 0;
} host;

void open_target(int target) {
    const auto setting = PrefsFindString("scsi" + std::to_string(target));
    int bus, unit;
    if (!setting || std::sscanf(setting->c_str(), "%d/%d", &bus, &unit) != 2) return;
    for (int lun = 0; lun < LUNS; lun++) {
        const std::string name = scsi_device_name(bus, unit, lun);
        auto opened = ScsiDevice::open(name);
        if (auto *device = std::get_if<ScsiDevice>(&opened))
            host.fds[target][lun] = std::move(*device);
        else if (std::get<OpenError>(opened) == OpenError::in_use)
            std::printf("WARNING: '%s' is in use. Vantor will not use it.\n", name.c_str());
    }
}

bool reserve_buffer(uint32_t size) {
    if (size <= host.buffer_size) return true;
    uint8_t *larger = size <= MAX_BUFFER_SIZE ? new (std::nothrow) uint8_t[size] : nullptr;
    if (!larger) return false;
    host.buffer.reset(larger);
    host.buffer_size = size;
    return true;
}

void gather(std::span<const ScsiTransfer> transfers, uint8_t *data) {
    for (const ScsiTransfer &transfer : transfers) {
        mac_blkget(data, transfer.sg_ptr, transfer.sg_len);
        data += transfer.sg_len;
    }
}

// As on a real bus, the Mac's memory behind the last byte that came stays as it was.
void scatter(std::span<const uint8_t> data, std::span<const ScsiTransfer> transfers) {
    for (const ScsiTransfer &transfer : transfers) {
        const size_t count = std::min<size_t>(transfer.sg_len, data.size());
        mac_blkput(transfer.sg_ptr, data.data(), count);
        data = data.subspan(count);
    }
}

}  // namespace

void SCSIInit() {
    SCSIExit();
    reserve_buffer(FIRST_BUFFER_SIZE);
    for (int target = 0; target < SCSI_TARGETS; target++) open_target(target);
}

void SCSIExit() {
    SCSIReset();
    host = {};
}

bool scsi_is_target_present(int target) { return target >= 0 && target < SCSI_TARGETS && host.fds[target][0]; }

bool scsi_set_command(int target, int lun, std::span<const uint8_t> command) {
    const auto &device = host.fds[target][lun];
    if (!device) return false;
    // One device's sense data is not for another.
    if (std::exchange(host.fd, &*device) != &*device) host.sense_length = 0;
    host.command.assign(command.begin(), command.end());
    return true;
}

bool scsi_send_cmd(uint32_t length, bool reading, std::span<const ScsiTransfer> transfers, uint16_t &status,
                   uint32_t timeout) {
    if (!reserve_buffer(length)) {
        ErrorAlert(FormatString(STR_SCSI_BUFFER_FAILED, int(std::min<uint32_t>(length, INT32_MAX))));
        return false;
    }

    if (host.command[0] == REQUEST_SENSE && host.sense_length != 0) {
        if (reading) scatter({host.sense_data.data(), host.sense_length}, transfers);
        host.sense_length = 0;
        status = STATUS_GOOD;
        return true;
    }

    // Not every adapter tells of a short read, so the last command's data must not be left lying.
    const std::span data(host.buffer.get(), length);
    if (reading)
        std::ranges::fill(data, 0);
    else
        gather(transfers, data.data());

    const RawCommand rdc = {.bytes = host.command,
                            .data = data,
                            .data_in = reading,
                            .sense = host.sense_data,
                            .timeout = timeout * MICROSECONDS_PER_TICK};
    const RawResult result = host.fd->send(rdc);
    status = result.status;
    host.sense_length = result.sense_length;
    if (reading && result.delivered && result.status == STATUS_GOOD) scatter(data.first(result.transferred), transfers);
    return result.delivered;
}
