// A SCSI device of the host that takes raw commands.
#pragma once

#include <string>
#include <variant>

#include "platform/device.h"

class ScsiDevice {
public:
    // For this process alone. A disk with a mounted volume is in use.
    static std::variant<ScsiDevice, OpenError> open(const std::string &name);

    RawResult send(const RawCommand &command) const { return node.send(command); }

private:
    Device node;
    Device claimed_disk;
};
