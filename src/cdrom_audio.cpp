// The CD-ROM driver's table of contents and audio calls. The Mac counts in BCD, the host in plain numbers.
#include <algorithm>
#include <cstdio>

#include "cdrom_drive.h"

namespace control {
constexpr uint16_t readTOC = 100;
constexpr uint16_t readQSubcode = 101;
constexpr uint16_t audioTrackSearch = 103;
constexpr uint16_t audioPlay = 104;
constexpr uint16_t audioPause = 105;
constexpr uint16_t audioStop = 106;
constexpr uint16_t audioStatus = 107;
constexpr uint16_t audioScan = 108;
constexpr uint16_t setVolume = 109;
constexpr uint16_t readVolume = 112;
}  // namespace control

namespace {

// The parameters of the calls that take a position, from csParam
constexpr uint32_t positionType = 0, positionAddress = 2, positionFlag = 6, playMode = 9;
enum PositionType { LOGICAL_BLOCK = 0, BCD_TIME = 1, BCD_TRACK = 2 };

// The parameters of readTOC
constexpr uint32_t tocType = 0, tocBuffer = 2, tocBufferSize = 6, tocStartTrack = 8;
enum TOCType { TRACK_RANGE = 1, LEAD_OUT_TIME = 2, TRACK_STARTS = 3, SESSIONS = 5 };

// The host's table of contents, and its audio position
constexpr size_t FIRST_TRACK = 2, LAST_TRACK = 3, DESCRIPTORS = 4, DESCRIPTOR_SIZE = 8, DESCRIPTOR_COUNT = 100;
// The times have a reserved byte in front, and these offsets point past it to the minute.
constexpr size_t AUDIO_STATUS = 1, CONTROL = 5, TRACK = 6, INDEX = 7, ABSOLUTE_TIME = 9, RELATIVE_TIME = 13;

// The number under which the lead-out area stands in the table, after the real tracks.
constexpr uint8_t LEAD_OUT = 0xAA;
constexpr uint32_t FRAMES_PER_SECOND = 75, FRAMES_PER_MINUTE = 4500;
constexpr uint32_t Q_SUBCODE_SIZE = 10;

// 42 becomes 4 << 4 | 2 = 0x42. Two digits cannot hold more than 99, so larger values give 0xFF.
constexpr uint8_t bin2bcd(uint8_t n) { return n > 99 ? 0xFF : n / 10 << 4 | n % 10; }
// 0x42 becomes 42. A digit above 9, as in 0x4A, gives 0xFF, which is no track number.
constexpr uint8_t bcd2bin(uint8_t b) { return b >> 4 > 9 || (b & 0x0F) > 9 ? 0xFF : (b >> 4) * 10 + (b & 0x0F); }

MSF time_at(const uint8_t *bytes) { return {bytes[0], bytes[1], bytes[2]}; }

struct Track {
    uint8_t control, number;
    MSF start;
};

Track track_at(const CDTableOfContents &toc, size_t index) {
    // The index is not tested here and must be below DESCRIPTOR_COUNT, so callers check the result
    // of find_track() first.
    const uint8_t *descriptor = &toc[DESCRIPTORS + index * DESCRIPTOR_SIZE];
    return {uint8_t(descriptor[1] & 0x0F), descriptor[2], time_at(descriptor + 5)};
}

// The index of the first descriptor with either number, or DESCRIPTOR_COUNT.
size_t find_track(const CDTableOfContents &toc, int number, int or_number) {
    // Whichever of the two numbers stands first in the table wins. Callers that want a single
    // number pass it twice.
    size_t index = 0;
    for (; index < DESCRIPTOR_COUNT; index++)
        if (const int found = track_at(toc, index).number; found == number || found == or_number) break;
    return index;
}

// Writes a reply piece by piece.
class Reply {
public:
    explicit Reply(uint32_t address) : address(address) {}

    // Moves the address on by one byte and returns the object, so calls can be chained in the
    // order of the reply. It does not test the address.
    Reply &byte(uint8_t value) {
        mac_bput(address++, value);
        return *this;
    }
    // The high byte goes first, as the Mac expects: 0x0102 is written as 01 02.
    Reply &word(uint16_t value) { return byte(value >> 8).byte(value); }
    Reply &bcd(uint8_t value) { return byte(bin2bcd(value)); }
    Reply &time(MSF place) { return bcd(place.minute).bcd(place.second).bcd(place.frame); }

private:
    uint32_t address;
};

// Matters only for positions given as a track, where a stop means the end of that track.
enum class Edge { start, stop };

// Turns a position in any of the three forms into minute, second and frame. The result is empty
// for an unknown form, a block too far for the minute byte, or a track that cannot be found.
std::optional<MSF> position_of(const cdrom_drive_info &drive, uint32_t params, Edge edge) {
    const uint32_t address = mac_lget(params + positionAddress);
    switch (mac_wget(params + positionType)) {
    case LOGICAL_BLOCK:
        if (address / FRAMES_PER_MINUTE > UINT8_MAX) return {};
        // Block 10000 is 10000 / 4500 = 2 minutes, 133 % 60 = 13 seconds and 10000 % 75 = 25
        // frames.
        return MSF{uint8_t(address / FRAMES_PER_MINUTE), uint8_t(address / FRAMES_PER_SECOND % 60),
                   uint8_t(address % FRAMES_PER_SECOND)};
    // One byte each from the low three, so 0x00021325 is 2:13:25.
    case BCD_TIME: return MSF{bcd2bin(address >> 16), bcd2bin(address >> 8), bcd2bin(address)};
    case BCD_TRACK: {
        // A track stops where the next one starts.
        const size_t index = find_track(drive.toc, bcd2bin(address) + (edge == Edge::stop), LEAD_OUT);
        if (index == DESCRIPTOR_COUNT) return {};
        return track_at(drive.toc, index).start;
    }
    default: return {};
    }
}

OSErr result_of(bool succeeded) { return succeeded ? noErr : paramErr; }

OSErr list_track_starts(const cdrom_drive_info &drive, uint32_t params) {
    constexpr uint32_t ENTRY_SIZE = 4;
    const uint32_t buffer = mac_lget(params + tocBuffer), size = mac_wget(params + tocBufferSize);
    // Tests the whole buffer once, because Reply writes without testing.
    if (!mac_writable(buffer, size)) return paramErr;

    const uint8_t wanted = bcd2bin(mac_bget(params + tocStartTrack));
    // If the track is not in the table this is DESCRIPTOR_COUNT, the loop does not run, and the
    // buffer stays as it was.
    const size_t first = find_track(drive.toc, wanted, wanted);
    Reply reply(buffer);
    // Only whole entries are written: a buffer of 10 bytes takes 10 / 4 = 2 of them.
    for (size_t index = first; index < std::min(first + size / ENTRY_SIZE, DESCRIPTOR_COUNT); index++) {
        const Track track = track_at(drive.toc, index);
        reply.byte(track.control).time(track.start);
        // The lead-out is itself listed, and it closes the list even when there is room for more.
        if (track.number == LEAD_OUT) break;
    }
    return noErr;
}

// The type is read before the reply, which goes over the same parameters. Track starts are the
// exception, as they go to a buffer that the caller names.
OSErr read_toc(cdrom_drive_info &drive, uint32_t params) {
    const Track first = track_at(drive.toc, 0);
    Reply reply(params);
    switch (mac_wget(params + tocType)) {
    case TRACK_RANGE: reply.bcd(drive.toc[FIRST_TRACK]).bcd(drive.toc[LAST_TRACK]).word(0); return noErr;
    case LEAD_OUT_TIME: reply.time(drive.lead_out_msf).byte(0); return noErr;
    case TRACK_STARTS: return list_track_starts(drive, params);
    case SESSIONS:
        reply.word(1).word(1).word(bin2bcd(drive.toc[FIRST_TRACK])).byte(first.control).time(first.start);
        return noErr;
    default: std::printf("FATAL: .AppleCD/Control(100): unimplemented TOC type\n"); return paramErr;
    }
}

OSErr read_q_subcode(cdrom_drive_info &drive, uint32_t params) {
    CDPosition now;
    if (!SysCDGetPosition(drive.fh, now)) return ioErr;
    Reply reply(params);
    reply.byte(now[CONTROL] & 0x0F).bcd(now[TRACK]).bcd(now[INDEX]);
    // The Mac wants the time within the track before the time on the disc, the reverse of the
    // host's order. With the last byte this makes Q_SUBCODE_SIZE bytes.
    reply.time(time_at(&now[RELATIVE_TIME])).time(time_at(&now[ABSOLUTE_TIME])).byte(0);
    return noErr;
}

OSErr start_playing(cdrom_drive_info &drive, uint32_t params) {
    const auto start = position_of(drive, params, Edge::start);
    if (!start) return paramErr;
    // Kept in the drive so that report_audio_status() can give it back.
    drive.play_mode = mac_bget(params + playMode) & 0x0F;
    // Plays up to the stop position last set, which is the lead-out after a table of contents that
    // has one was read.
    return result_of(SysCDPlay(drive.fh, *start, drive.stop_msf));
}

OSErr set_stop_position(cdrom_drive_info &drive, uint32_t params) {
    const auto stop = position_of(drive, params, Edge::stop);
    if (stop) drive.stop_msf = *stop;
    return result_of(stop.has_value());
}

// Without the flag the drive goes to the place and holds there.
OSErr search_track(cdrom_drive_info &drive, uint32_t params) {
    if (OSErr error = start_playing(drive, params)) return error;
    // With a flag other than zero, the || skips the pause and the disc plays on.
    return result_of(mac_wget(params + positionFlag) != 0 || SysCDPause(drive.fh));
}

OSErr play(cdrom_drive_info &drive, uint32_t params) {
    // With the flag set, the address is where to stop, and playing does not start.
    return mac_wget(params + positionFlag) ? set_stop_position(drive, params) : start_playing(drive, params);
}

OSErr pause_or_resume(cdrom_drive_info &drive, uint32_t params) {
    switch (mac_lget(params)) {
    case 0: return result_of(SysCDResume(drive.fh));
    case 1: return result_of(SysCDPause(drive.fh));
    default: return paramErr;
    }
}

OSErr stop(cdrom_drive_info &drive, uint32_t params) {
    // Type and address both zero mean now. Other values set a place to stop later, so block 0
    // cannot be given as one.
    const bool at_once = mac_wget(params + positionType) == 0 && mac_lget(params + positionAddress) == 0;
    return at_once ? result_of(SysCDStop(drive.fh, drive.lead_out_msf)) : set_stop_position(drive, params);
}

uint8_t mac_audio_status(uint8_t host_status) {
    switch (host_status) {
    case 0x11: return 0;  // playing
    case 0x12: return 1;  // paused
    case 0x13: return 3;  // completed
    case 0x14: return 4;  // stopped by an error
    // Host codes without a match above, such as 0x15, end up here.
    default: return 5;
    }
}

OSErr report_audio_status(cdrom_drive_info &drive, uint32_t params) {
    CDPosition now;
    if (!SysCDGetPosition(drive.fh, now)) return paramErr;
    Reply reply(params);
    reply.byte(mac_audio_status(now[AUDIO_STATUS])).byte(drive.play_mode);
    reply.byte(now[CONTROL] & 0x0F).time(time_at(&now[ABSOLUTE_TIME]));
    return noErr;
}

OSErr scan(cdrom_drive_info &drive, uint32_t params) {
    const auto start = position_of(drive, params, Edge::start);
    // The && keeps *start from being read when there is no position.
    return result_of(start && SysCDScan(drive.fh, *start, mac_wget(params + positionFlag) != 0));
}

OSErr set_volume(cdrom_drive_info &drive, uint32_t params) {
    SysCDSetVolume(drive.fh, mac_bget(params), mac_bget(params + 1));
    return noErr;
}

OSErr read_volume(cdrom_drive_info &drive, uint32_t params) {
    uint8_t left, right;
    SysCDGetVolume(drive.fh, left, right);
    Reply(params).byte(left).byte(right);
    return noErr;
}

struct AudioCall {
    uint16_t code;
    OSErr (*serve)(cdrom_drive_info &, uint32_t params);
    // A call needs a disc unless its entry says otherwise, as the two volume calls do.
    bool needs_disc = true;
};

constexpr AudioCall AUDIO_CALLS[] = {
    {control::readTOC, read_toc},
    {control::readQSubcode, read_q_subcode},
    {control::audioTrackSearch, search_track},
    {control::audioPlay, play},
    {control::audioPause, pause_or_resume},
    {control::audioStop, stop},
    {control::audioStatus, report_audio_status},
    {control::audioScan, scan},
    {control::setVolume, set_volume, false},
    {control::readVolume, read_volume, false},
};

}  // namespace

void read_table_of_contents(cdrom_drive_info &drive) {
    // Cleared first, so that if the read fails no tracks of the previous disc are left to be
    // found.
    drive.toc = {};
    SysCDReadTOC(drive.fh, drive.toc);
    drive.lead_out_msf = {};
    if (const size_t index = find_track(drive.toc, LEAD_OUT, LEAD_OUT); index != DESCRIPTOR_COUNT)
        drive.stop_msf = drive.lead_out_msf = track_at(drive.toc, index).start;
}

std::optional<OSErr> cd_audio_control(cdrom_drive_info &drive, uint16_t code, uint32_t params) {
    const auto call = std::ranges::find(AUDIO_CALLS, code, &AudioCall::code);
    // The empty result tells drive_control() that the code is not an audio call and has still to
    // be answered.
    if (call == std::end(AUDIO_CALLS)) return {};
    if (!call->needs_disc || drive.has_medium()) return call->serve(drive, params);
    // The caller's parameters are blanked, so that old bytes there are not taken for a position on
    // the disc.
    if (code == control::readQSubcode) mac_blkfill(params, 0, Q_SUBCODE_SIZE);
    return offLinErr;
}
