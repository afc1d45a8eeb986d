// A drive that this machine does not have: a file in the scratch folder's "dev" holds the medium, and the device
// controls are answered as Linux would answer them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/descriptor.h"
#include "support/scratch.h"

struct sg_io_hdr;

class ScriptedDrive {
public:
    enum Kind { FLOPPY, CD, FIXED_DISK, REMOVABLE_DISK, SCSI };

    // `node` is the name within /dev. The drive starts without a medium.
    ScriptedDrive(const Scratch &scratch, Kind kind, const std::string &node);
    ScriptedDrive(const ScriptedDrive &) = delete;
    ~ScriptedDrive();

    void insert(std::string_view contents);

    // The orders that the drive got since the last call, such as "lock, play 0:2:0-3:10:5".
    std::string orders();

    const std::filesystem::path path;
    bool write_protected = false;
    // Orders that begin with one of these words fail.
    std::set<std::string> refused;
    uint8_t audio_status = 0x11;
    // Carries out a raw SCSI command.
    std::function<void(sg_io_hdr &)> on_command;

private:
    int control(unsigned long request, uintptr_t argument);
    int floppy_control(unsigned long request, uintptr_t argument);
    int cd_control(unsigned long request, uintptr_t argument);
    int order(const std::string &word, const std::string &details = "");
    int eject();
    bool was_opened();

    const Kind kind;
    bool loaded = false;
    // Linux calls a floppy "changed" until someone opens the node and waits for the disk.
    bool changed = true;
    Descriptor opens;
    uint8_t volume[2] = {};
    std::string log;
    std::function<int(int, unsigned long, uintptr_t)> next_in_line;
};
