// An image file or a drive of the host, with the device controls of a drive.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/device.h"

struct DeviceGeometry {
    int64_t size = 0;  // bytes
    bool is_cd = false;
    bool removable = false;
    bool read_only = false;
};

class HostDisk {
public:
    // Minute, second and frame, as plain numbers.
    using CDAddress = std::array<uint8_t, 3>;
    // The replies of the SCSI commands READ TOC and READ SUB-CHANNEL.
    using TableOfContents = std::array<uint8_t, 804>;
    using AudioPosition = std::array<uint8_t, 16>;

    struct AudioVolume {
        uint8_t left = 0, right = 0;
    };

    enum Removal { ALLOW = 0, PREVENT = 1 };

    // A drive opens without a medium, too. Unless `read_only`, the disk is for this one object alone.
    static std::variant<HostDisk, OpenError> open(const std::string &name, bool read_only);

    bool is_file() const { return kind == Kind::file; }
    int64_t file_size() const;

    // The number of bytes moved before the end or an error.
    size_t read(std::span<uint8_t> buffer, int64_t offset) const;
    size_t write(std::span<const uint8_t> buffer, int64_t offset) const;

    // The controls. For an image file each fails, and no system call is made.
    std::optional<DeviceGeometry> geometry() const;
    bool medium_ready() const;
    bool format() const;
    bool eject() const;
    bool lock_medium(Removal removal) const;

    std::optional<TableOfContents> read_toc() const;
    std::optional<AudioPosition> audio_position() const;
    bool play_audio(CDAddress start, CDAddress end) const;
    bool stop_audio() const;
    bool pause_audio() const;
    bool resume_audio() const;
    bool scan_audio(bool backward) const;
    bool set_audio_volume(AudioVolume volume) const;
    std::optional<AudioVolume> audio_volume() const;

private:
    enum class Kind { file, floppy, cd, other_drive };

    bool is_cd() const { return kind == Kind::cd; }
    bool eject_removable_disk() const;

    std::filesystem::path path;
    Device device;
    Kind kind = Kind::file;
    bool exclusive = false;
    bool writable = false;
};
