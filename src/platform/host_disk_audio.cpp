// The CD controls of a HostDisk. Linux answers field by field; callers get the drive's own reply formats.
#include <linux/cdrom.h>

#include <algorithm>
#include <climits>

#include "platform/host_disk.h"

namespace {

// read_toc turns down a higher number, so its table needs at most 4 header bytes and 100 entries
// of 8, 804 bytes in all.
constexpr int MAX_TRACK = 99;

// Four bytes: zero, minute, second, frame.
uint8_t *put_address(uint8_t *out, const cdrom_msf0 &address) {
    return std::ranges::copy(std::array<uint8_t, 4>{0, address.minute, address.second, address.frame}, out).out;
}

// Four bytes: zero, the address type with the control bits, track, index.
uint8_t *put_track(uint8_t *out, int address_type, int control, uint8_t track, uint8_t index) {
    // Address type 1 with control bits 4 packs to 0x14.
    return std::ranges::copy(std::array<uint8_t, 4>{0, uint8_t(address_type << 4 | control), track, index}, out).out;
}

std::optional<cdrom_subchnl> read_subchannel(const Device &drive) {
    // The request is also the reply: the kernel reads the format from it and fills in the rest.
    // MSF makes both addresses come back as minute, second and frame, which put_address needs.
    cdrom_subchnl reply{.cdsc_format = CDROM_MSF};
    return drive.exchange(CDROMSUBCHNL, reply) ? std::optional(reply) : std::nullopt;
}

}  // namespace

std::optional<HostDisk::TableOfContents> HostDisk::read_toc() const {
    cdrom_tochdr header{};
    if (!is_cd() || !device.exchange(CDROMREADTOCHDR, header)) return {};
    const int first = header.cdth_trk0, last = header.cdth_trk1;
    if (first < 1 || first > last || last > MAX_TRACK) return {};

    TableOfContents toc{0, 0, header.cdth_trk0, header.cdth_trk1};
    uint8_t *out = &toc[4];
    // One pass beyond the last track fetches the lead-out, where that track ends. Tracks 1 to 3
    // give four entries, numbered 1, 2, 3 and 0xAA. One failed entry discards the whole table.
    for (int number = first; number <= last + 1; number++) {
        const uint8_t track = number > last ? CDROM_LEADOUT : number;
        cdrom_tocentry entry{.cdte_track = track, .cdte_format = CDROM_MSF};
        if (!device.exchange(CDROMREADTOCENTRY, entry)) return {};
        out = put_address(put_track(out, entry.cdte_adr, entry.cdte_ctrl, track, 0), entry.cdte_addr.msf);
    }
    // The length leaves out its own two bytes but counts the two track numbers: three tracks give
    // 2 + 4 * 8 = 34. The high byte goes first, so 99 tracks, 802 bytes, give 0x03 0x22.
    const auto length = out - &toc[2];
    toc[0] = length >> 8;
    toc[1] = length;
    return toc;
}

std::optional<HostDisk::AudioPosition> HostDisk::audio_position() const {
    const auto reply = is_cd() ? read_subchannel(device) : std::nullopt;
    if (!reply) return {};
    AudioPosition position{0, reply->cdsc_audiostatus};
    uint8_t *out = put_track(&position[4], reply->cdsc_adr, reply->cdsc_ctrl, reply->cdsc_trk, reply->cdsc_ind);
    // The inner call runs first: the position on the disc lands in bytes 8 to 11, the one within
    // the track in 12 to 15.
    put_address(put_address(out, reply->cdsc_absaddr.msf), reply->cdsc_reladdr.msf);
    return position;
}

bool HostDisk::play_audio(CDAddress start, CDAddress end) const {
    cdrom_msf range = {start[0], start[1], start[2], end[0], end[1], end[2]};
    return is_cd() && device.exchange(CDROMPLAYMSF, range);
}

bool HostDisk::stop_audio() const { return is_cd() && device.control(CDROMSTOP) >= 0; }
bool HostDisk::pause_audio() const { return is_cd() && device.control(CDROMPAUSE) >= 0; }
bool HostDisk::resume_audio() const { return is_cd() && device.control(CDROMRESUME) >= 0; }

// Linux has no control for this, so the drive gets its own SCAN command, from where it is playing.
bool HostDisk::scan_audio(bool backward) const {
    constexpr uint8_t BACKWARD = 0x10, ADDRESS_IS_TIME = 0x40;
    constexpr int64_t TIMEOUT = 10'000'000;

    const auto now = is_cd() ? read_subchannel(device) : std::nullopt;
    if (!now) return false;
    std::array<uint8_t, 12> command = {GPCMD_SCAN, backward ? BACKWARD : uint8_t{0}};
    // SCAN starts at the address it is given, hence the subchannel read above. The address fills
    // bytes 2 to 5, the first of them zero.
    put_address(&command[2], now->cdsc_absaddr.msf);
    command[9] = ADDRESS_IS_TIME;
    const RawResult result = device.send({.bytes = command, .timeout = TIMEOUT});
    return result.delivered && result.status == 0;
}

bool HostDisk::set_audio_volume(AudioVolume volume) const {
    // The two channels not named here are set to 0.
    cdrom_volctrl channels = {volume.left, volume.right};
    return is_cd() && device.exchange(CDROMVOLCTRL, channels);
}

std::optional<HostDisk::AudioVolume> HostDisk::audio_volume() const {
    cdrom_volctrl channels{};
    if (!is_cd() || !device.exchange(CDROMVOLREAD, channels)) return {};
    return AudioVolume{channels.channel0, channels.channel1};
}
