#include "platform/device_names.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr char SCSI_NAME_FORMAT[] = "/dev/bus/scsi/%d/%d/%d/raw";

// Linux links each generic node to a folder named "host:channel:target:lun".
fs::path generic_scsi_node(int bus, int unit, int lun) {
    const fs::path nodes = "/sys/class/scsi_generic";
    for (const std::string &node : machine_entries(nodes)) {
        std::error_code ignored;
        const fs::path address = fs::read_symlink(machine_path(nodes / node / "device"), ignored).filename();
        int host, target, number;
        if (std::sscanf(address.c_str(), "%d:%*d:%d:%d", &host, &target, &number) != 3) continue;
        if (host == bus && target == unit && number == lun) return machine_path("/dev/" + node);
    }
    return {};
}

}  // namespace

// Linux keeps a RAM disk for ordinary files among its devices.
bool is_device_name(const std::string &name) { return name.starts_with("/dev/") && !name.starts_with("/dev/shm/"); }

fs::path device_path(const std::string &name) {
    if (!is_device_name(name)) return host_path(name);
    if (name == FLOPPY_DEVICE_NAME) return machine_path("/dev/fd0");
    int bus, unit, lun;
    if (std::sscanf(name.c_str(), SCSI_NAME_FORMAT, &bus, &unit, &lun) == 3) return generic_scsi_node(bus, unit, lun);
    return machine_path(name);
}

std::string scsi_device_name(int bus, int unit, int lun) {
    char name[64];
    std::snprintf(name, sizeof name, SCSI_NAME_FORMAT, bus, unit, lun);
    return name;
}

std::vector<std::string> cd_device_names() {
    std::vector<std::string> names;
    for (const std::string &node : machine_entries("/dev"))
        if (node.starts_with("sr")) names.push_back("/dev/" + node);
    return names;
}

std::vector<std::string> machine_entries(const fs::path &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(machine_path(folder), error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename());
    std::ranges::sort(names, {}, [](const std::string &name) { return std::pair(name.size(), name); });
    return names;
}

std::string machine_attribute(const fs::path &path) {
    std::ifstream file(machine_path(path));
    std::string line;
    std::getline(file, line);
    return line;
}
