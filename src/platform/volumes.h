// The volumes that are mounted on the host.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct Volume {
    std::string device_name;
    std::filesystem::path mount_point;
    std::string file_system;  // "hfs", "vfat", "ext4", ...
    bool read_only = false;
    bool removable = false;
};

// Those that lie on a device, and that no later mount hides.
std::vector<Volume> mounted_volumes();

// The volume whose mount point is this very folder.
std::optional<Volume> volume_at(const std::filesystem::path &folder);

// The first volume on this device, under whichever of its names it was mounted.
std::optional<Volume> volume_on(const std::string &device_name);

bool unmount(const Volume &volume);
