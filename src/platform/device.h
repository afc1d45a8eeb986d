// What disk drives and SCSI devices have in common: a descriptor that takes device controls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "platform/descriptor.h"

// The one system call behind every device control. A test puts a scripted drive in its place.
extern std::function<int(int fd, unsigned long request, uintptr_t argument)> device_system_call;

enum class OpenError { failed, in_use };

bool is_partition(const std::filesystem::path &node);
// True for a node whose drive takes removable media, or for a partition on such a drive.
bool has_removable_media(const std::filesystem::path &node);

// One SCSI command, and what became of it.
struct RawCommand {
    std::span<const uint8_t> bytes;
    std::span<uint8_t> data;
    bool data_in = false;
    std::span<uint8_t> sense;
    int64_t timeout = 0;  // microseconds
};

struct RawResult {
    bool delivered = false;  // the device took the command and answered with a status
    uint8_t status = 0;
    size_t transferred = 0;
    size_t sense_length = 0;
};

class Device : public Descriptor {
public:
    Device() = default;
    // On failure the object is false, and errno tells why.
    Device(const std::filesystem::path &path, int flags);

    // The control's result, negative on failure.
    int control(unsigned long request, uintptr_t value = 0) const { return device_system_call(get(), request, value); }
    template <typename Record>
    bool exchange(unsigned long request, Record &record) const {
        return control(request, reinterpret_cast<uintptr_t>(&record)) >= 0;
    }

    RawResult send(const RawCommand &command) const;
};
