/*
 * Plays a disk, floppy or CD drive by taking over device_system_call for as long as the object
 * lives. A control on a descriptor that leads to the drive's file goes to control(), which answers
 * what the kinds share and hands the rest to the floppy or CD part; others go on to the hook that
 * was there before. Commands to the drive are logged through order(), which also decides whether
 * they fail. Tests read and clear that log with orders().
 */
#include "support/scripted_drive.h"

#include <linux/cdrom.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <sys/inotify.h>

#include <utility>

#include "platform/device.h"
#include "support/hex.h"

namespace fs = std::filesystem;

namespace {

// Every scripted CD has twelve tracks, the first of them data. Track n starts at 3n:n:2n.
constexpr int TRACKS = 12;
constexpr cdrom_msf0 LEAD_OUT = {61, 59, 74};

template <typename Record>
Record &record(uintptr_t argument) {
    return *reinterpret_cast<Record *>(argument);
}

std::string time_text(int minute, int second, int frame) {
    return std::to_string(minute) + ":" + std::to_string(second) + ":" + std::to_string(frame);
}

}  // namespace

ScriptedDrive::ScriptedDrive(const Scratch &scratch, Kind kind, const std::string &node)
    : path(write_file(scratch / "dev" / node, "")), kind(kind), next_in_line(device_system_call) {
    // A plain file has the device number 0:0.
    if (kind == REMOVABLE_DISK) write_file(scratch / "sys/dev/block/0:0/removable", "1\n");
    if (kind == FLOPPY) {
        // The watch begins after the file is made, so that this open does not count.
        opens = Descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        inotify_add_watch(opens.get(), path.c_str(), IN_OPEN);
    }
    device_system_call = [this](int fd, unsigned long request, uintptr_t argument) {
        // Compares the files themselves, so a node opened through a link is recognised too.
        const bool mine = fs::equivalent("/proc/self/fd/" + std::to_string(fd), path);
        return mine ? control(request, argument) : next_in_line(fd, request, argument);
    };
}

// With several drives, the last one made must go first; otherwise the hook of a drive already gone
// would be put back.
ScriptedDrive::~ScriptedDrive() { device_system_call = next_in_line; }

void ScriptedDrive::insert(std::string_view contents) {
    write_file(path, contents);
    loaded = changed = true;
    // Writing the file opened it. This drops that event, so that it does not pass for a caller's
    // open.
    was_opened();
}

// Since the last call.
bool ScriptedDrive::was_opened() {
    char events[4096];
    // Reading takes the events away; with none waiting, the non-blocking read fails at once.
    return read(opens.get(), events, sizeof events) > 0;
}

std::string ScriptedDrive::orders() { return std::exchange(log, ""); }

int ScriptedDrive::order(const std::string &word, const std::string &details) {
    // An order is logged even if it is then refused.
    log += (log.empty() ? "" : ", ") + word + (details.empty() ? "" : " " + details);
    return refused.contains(word) ? -1 : 0;
}

int ScriptedDrive::eject() {
    write_file(path, "");
    loaded = false;
    return order("eject");
}

int ScriptedDrive::control(unsigned long request, uintptr_t argument) {
    switch (request) {
    case BLKGETSIZE64: record<uint64_t>(argument) = fs::file_size(path); return 0;
    // A floppy shows its write protection in the flags of floppy_control() instead.
    case BLKROGET: record<int>(argument) = write_protected && kind != FLOPPY; return 0;
    case SG_IO: {
        auto &command = record<sg_io_hdr>(argument);
        if (order("command", to_hex({reinterpret_cast<char *>(command.cmdp), command.cmd_len})) < 0) return -1;
        if (on_command) on_command(command);
        return 0;
    }
    }
    if (kind == FLOPPY) return floppy_control(request, argument);
    if (kind == CD) return cd_control(request, argument);
    if (kind == REMOVABLE_DISK && request == SCSI_IOCTL_DOORUNLOCK) return order("unlock");
    if (kind == REMOVABLE_DISK && request == CDROMEJECT) return eject();
    return -1;
}

int ScriptedDrive::floppy_control(unsigned long request, uintptr_t argument) {
    switch (request) {
    case FDGETDRVTYP: was_opened(); return 0;  // the open before this control does not wait
    case FDGETDRVSTAT:
    case FDPOLLDRVSTAT:
        // After insert(), a poll shows a changed disk until the node has been opened again; the
        // next poll then clears the mark. An empty drive shows it always.
        if (was_opened()) changed = false;
        record<floppy_drive_struct>(argument).flags =
            (changed || !loaded ? FD_DISK_CHANGED : 0) | (loaded && !write_protected ? FD_DISK_WRITABLE : 0);
        return 0;
    case FDSETPRM: return order("layout", std::to_string(record<floppy_struct>(argument).size));
    case FDFMTBEG: return order("begin");
    case FDFMTTRK: {
        const auto &side = record<format_descr>(argument);
        return order("track", std::to_string(side.track) + "/" + std::to_string(side.head));
    }
    case FDFMTEND: return order("end");
    case FDEJECT: return eject();
    default: return -1;
    }
}

int ScriptedDrive::cd_control(unsigned long request, uintptr_t argument) {
    switch (request) {
    case CDROM_GET_CAPABILITY: return CDC_PLAY_AUDIO;
    case CDROM_DRIVE_STATUS: return loaded ? CDS_DISC_OK : CDS_TRAY_OPEN;
    // The argument is the value itself here, not an address.
    case CDROM_LOCKDOOR: return order(argument ? "lock" : "unlock");
    case CDROMEJECT: return eject();
    case CDROMSTOP: return order("stop");
    case CDROMPAUSE: return order("pause");
    case CDROMRESUME: return order("resume");
    case CDROMPLAYMSF: {
        const auto &[m0, s0, f0, m1, s1, f1] = record<cdrom_msf>(argument);
        return order("play", time_text(m0, s0, f0) + "-" + time_text(m1, s1, f1));
    }
    case CDROMREADTOCHDR: record<cdrom_tochdr>(argument) = {1, TRACKS}; return loaded ? 0 : -1;
    case CDROMREADTOCENTRY: {
        auto &entry = record<cdrom_tocentry>(argument);
        const uint8_t n = entry.cdte_track;
        entry.cdte_adr = 1;
        entry.cdte_ctrl = n == 1 ? CDROM_DATA_TRACK : 2;
        // Track 5 starts at 15:5:10. The entry is filled even for track 13, which does not exist;
        // only the result tells.
        entry.cdte_addr.msf = n == CDROM_LEADOUT ? LEAD_OUT : cdrom_msf0{uint8_t(3 * n), n, uint8_t(2 * n)};
        return entry.cdte_format == CDROM_MSF && (n <= TRACKS || n == CDROM_LEADOUT) ? 0 : -1;
    }
    case CDROMSUBCHNL: {
        auto &position = record<cdrom_subchnl>(argument);
        // "position" can be refused like an order, but is never logged.
        if (position.cdsc_format != CDROM_MSF || refused.contains("position")) return -1;
        // Track 11 starts at 33:11:22, and 1:24:14 into it is 34:35:36, so the two times agree
        // with the table of contents.
        position = {CDROM_MSF, audio_status, 1, 2, 11, 10, {.msf = {34, 35, 36}}, {.msf = {1, 24, 14}}};
        return 0;
    }
    case CDROMVOLCTRL:
        volume[0] = record<cdrom_volctrl>(argument).channel0;
        volume[1] = record<cdrom_volctrl>(argument).channel1;
        return 0;
    // Only two channels are kept; the other two read as 0.
    case CDROMVOLREAD: record<cdrom_volctrl>(argument) = {volume[0], volume[1]}; return 0;
    default: return -1;
    }
}
