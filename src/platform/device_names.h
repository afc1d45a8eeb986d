// The host's names for its drives, and the Linux nodes behind them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_names.h"

constexpr char FLOPPY_DEVICE_NAME[] = "/dev/disk/floppy/raw";

bool is_device_name(const std::string &name);

// The Linux path behind the name of a device or a file. Empty for a SCSI address at which there is nothing.
std::filesystem::path device_path(const std::string &name);

std::string scsi_device_name(int bus, int unit, int lun);

// The drives that may be CD drives, in the order of their numbers.
std::vector<std::string> cd_device_names();

// The names in a folder of the machine, shorter ones first so that "sr2" comes before "sr10".
std::vector<std::string> machine_entries(const std::filesystem::path &folder);

// The first line of a file under /sys. Empty for a missing one.
std::string machine_attribute(const std::filesystem::path &path);
