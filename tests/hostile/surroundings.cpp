/*
 * Builds a small host around the emulated Mac out of image files, scripted drives, serial lines, a
 * network peer and a shared folder, and names them in the settings. The constructor sets all this
 * up, stir then makes random things happen while the Mac runs, and expect_no_harm judges the
 * result at the end. Two inotify watches link these stages: one reports any touch outside the
 * shared folder, the other shows whether the Mac changed the folders that links pass through.
 * Counts of what got through gather in the global `effects`.
 */
#include "hostile/surroundings.h"

#include <gmock/gmock.h>
#include <scsi/sg.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include "adb.h"
#include "hostile/dice.h"
#include "platform/network.h"
#include "prefs.h"
#include "sys.h"

namespace fs = std::filesystem;

namespace hostile {
namespace {

constexpr size_t BLOCK = 512, SMALL_DISK = 128 * BLOCK, FLOPPY_DISK = 2880 * BLOCK;

// The map entry is in block 1, with start and count in blocks, big-endian. Copying ten characters
// of "Apple_HFS" brings its terminating zero along.
std::string partitioned_disk(uint32_t start, uint32_t count) {
    const auto big_endian = [](uint32_t n) { return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; };
    std::string disk(SMALL_DISK, 'p');
    disk.replace(BLOCK, 2, "PM");
    disk.replace(BLOCK + 8, 8, big_endian(start) + big_endian(count));
    return disk.replace(BLOCK + 48, 10, "Apple_HFS", 10);
}

std::string device_name(const ScriptedDrive &drive) { return "/dev" / drive.path.filename(); }

void answer_scsi_command(sg_io_hdr &command) {
    constexpr uint8_t CHECK_CONDITION = 2;
    effects.scsi_commands++;
    auto *data = static_cast<uint8_t *>(command.dxferp);
    // Inverts the whole buffer in place, so every byte of the stated length is both read and
    // written, whichever way the command transfers.
    std::transform(data, data + command.dxfer_len, data, std::bit_not());
    command.resid = one_in(4) ? below(command.dxfer_len + 1) : 0;
    if (!one_in(4)) return;
    command.status = CHECK_CONDITION;
    // Claims up to the full room for sense data, and sometimes none, without filling it in.
    command.sb_len_wr = below(command.mx_sb_len + 1);
}

void use_keyboard_and_mouse() {
    (one_in(2) ? ADBKeyDown : ADBKeyUp)(below(128));
    (one_in(2) ? ADBMouseDown : ADBMouseUp)(below(ADB_MOUSE_BUTTONS));
    ADBMouseMoved(below(600) - 100, below(600) - 100);
}

// Events vary in length, so each step adds the size of the name. An event without a name concerns
// the watched folder itself and is passed on as ".". The loop ends because the watches don't
// block: read fails once the queue is empty.
void for_each_event(const Descriptor &watch, const auto &handle) {
    alignas(inotify_event) char events[4096];
    for (ssize_t size; (size = read(watch.get(), events, sizeof events)) > 0;) {
        for (const char *next = events; next < events + size;) {
            const auto &event = *reinterpret_cast<const inotify_event *>(next);
            handle(event, std::string(event.len ? event.name : "."));
            next += sizeof event + event.len;
        }
    }
}

}  // namespace

Surroundings::Surroundings(bool tunnel) {
    add_drives();
    add_shared_folder();
    add_network(tunnel);

    PrefsReplaceString("seriala", modem.path);
    write_file(scratch / "dev/lp0", "");
    // With "parallel1" there is no printer line at all, so `printer` stays empty.
    PrefsReplaceString("serialb", one_in(2) ? "parallel1" : printer.emplace().path);
}

void Surroundings::add_image(const std::string &setting, const std::string &name, const std::string &contents,
                             size_t start, size_t end) {
    images.push_back({write_file(scratch / "media" / name, contents), contents, start, end});
    // The asterisk marks an image as read-only. It goes with an empty range, where no byte may
    // change; a CD needs none.
    PrefsAddString(setting, (start == end && setting != "cdrom" ? "*" : "") + images.back().path.string());
}

void Surroundings::add_drives() {
    add_image("disk", "plain", std::string(SMALL_DISK, 'd'), 0, SMALL_DISK);
    // The Mac may write only to bytes 4096 to 55295, the 100 blocks of the partition.
    add_image("disk", "partitioned", partitioned_disk(8, 100), 8 * BLOCK, 108 * BLOCK);
    add_image("disk", "locked", std::string(SMALL_DISK, 'l'), 0, 0);
    add_image("floppy", "floppy", std::string(FLOPPY_DISK, 'f'), 0, FLOPPY_DISK);
    // The first 84 bytes are the image's header, which must stay as it is.
    add_image("floppy", "tagged floppy", std::string(419284, 't'), 84, 419284);
    add_image("floppy", "locked floppy", std::string(FLOPPY_DISK, 'l'), 0, 0);
    add_image("cdrom", "disc", partitioned_disk(5, 100), 0, 0);

    for (ScriptedDrive *drive : {&floppy, &cartridge, &cd}) drive->insert(std::string(SMALL_DISK, 'm'));
    PrefsAddString("floppy", device_name(floppy));
    PrefsAddString("disk", device_name(cartridge));
    PrefsAddString("cdrom", device_name(cd));

    fs::create_directories(scratch / "sys/class/scsi_generic/sg0");
    // The link's name reads host 2, channel 0, target 5, unit 0, which is how "2/5" leads to sg0.
    fs::create_symlink("../../../2:0:5:0", scratch / "sys/class/scsi_generic/sg0/device");
    PrefsAddString("scsi3", "2/5");
    scanner.on_command = answer_scsi_command;
}

void Surroundings::add_shared_folder() {
    for (const std::string name : {"file", "folder/file", "folder/inner/file", "p/q/file", "p/x/file", "y/file"})
        write_file(shared / name, "text");
    for (const char *folder : {".", "folder"}) write_file(shared / folder / LONG_NAME, "long name");
    // Links of every shape. Some lead out from the start; "L" is the folder itself until "x" is a folder of its own.
    const std::pair<const char *, fs::path> links[] = {
        {"link", shared / "folder"},
        {"loop", shared / "loop"},
        {"dangling", shared / "nothing"},
        {"down", "folder/inner"},
        {"folder/inner/back", "../../folder"},
        {"via", "link/inner"},
        {"x", "p/q"},
        {"L", "x/../.."},
        {"back in", "../shared/folder"},
        {"above", ".."},
        {"letter", "../letter"},
        {"drawer", "../../drawer"},
    };
    // Folders must exist before the links inside them. "L" goes through "x" to p/q and up twice,
    // back to the shared folder; if "x" were a real folder, the same two steps would end one level
    // above.
    for (const auto &[name, target] : links) fs::create_symlink(target, shared / name);
    fs::permissions(write_file(shared / "locked", "text"), fs::perms::owner_read);
    mkdir((shared / "sealed").c_str(), 0500);
    // Opening a pipe can block until somebody opens its other end.
    mkfifo((shared / "pipe").c_str(), 0600);
    PrefsReplaceString("extfs", shared.string());

    // Canaries lie above the folder, beside where its links lead out, and where a relative path would lead. Even
    // opening one counts.
    canary_watch = Descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    write_file(scratch / "home/documents/letter", "tweet");
    // Each folder is filled before its watch begins, and "home" comes last, because creating
    // "drawer" under a watched "home" would already count as a touch.
    for (const char *folder : {"home/drawer", "home/documents", "home"}) {
        for (const char *name : {"canary", "file"}) write_file(scratch / folder / name, "tweet");
        EXPECT_GE(inotify_add_watch(canary_watch.get(), (scratch / folder).c_str(), IN_ALL_EVENTS), 0);
    }
    fs::current_path(scratch / "home");

    // What the links pass through, so that we know that the Mac renames and deletes it.
    passage_watch = Descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // inotify does not look into subfolders, so each folder needs a watch of its own.
    for (const char *folder : {".", "p", "folder"}) {
        constexpr uint32_t CHANGES = IN_MOVE | IN_DELETE | IN_CREATE;
        EXPECT_GE(inotify_add_watch(passage_watch.get(), (shared / folder).c_str(), CHANGES), 0);
    }
}

void Surroundings::add_network(bool tunnel) {
    PrefsReplaceBool("udptunnel", tunnel);
    if (tunnel) {
        peer = Peer::on_udp("127.0.0.1", 0, "127.0.0.1", PrefsFindInt32("udpport"));
        return;
    }
    peer = Peer::on_wire("far");
    write_file(scratch.setting("network"), "GLOBAL:\n\tINTERFACE = near\n\tPROTOCOLS = quill_net\n");
    net_server.emplace(std::vector<std::string>{BUILD_DIR "/net_server"});
    EXPECT_TRUE(eventually([] { return net_server_has_image("quill_net"); })) << net_server->output();
    PrefsReplaceString("ether", "yes");
}

void Surroundings::stir() {
    if (one_in(20)) change_media();
    if (one_in(20)) talk_on_serial_lines();
    if (one_in(10)) talk_on_network();
    if (one_in(20)) use_keyboard_and_mouse();
    if (one_in(50)) listen_to_canaries();
}

void Surroundings::change_media() {
    effects.cd_plays += cd.orders().find("play") != std::string::npos;
    ScriptedDrive &drive = *any_of(std::array{&floppy, &cartridge, &cd, &scanner});
    drive.write_protected = one_in(4);
    drive.audio_status = between(0x10, 0x15);
    // Refusals last only until this drive is picked again.
    drive.refused = {};
    if (one_in(3)) drive.refused = {"command", "position", any_of(std::array{"play", "pause", "track", "layout"})};
    // A wild start or count gives a partition that can run far past the 128 blocks of the medium.
    drive.insert(one_in(4) ? "" : partitioned_disk(pick({4, wild()}), pick({100, wild()})));
    SysMountVolume(one_in(4) ? any_of(images).path.string() : device_name(drive));
}

void Surroundings::talk_on_serial_lines() {
    // The line is gone for good after this, and all later talk goes to the modem.
    if (one_in(100)) printer.reset();
    const PseudoTerminal &line = printer && one_in(2) ? *printer : modem;
    // Both lines share the credit, and taking the minimum keeps the subtraction below from
    // wrapping. Once it is spent, nothing more is sent.
    const std::string bytes = wild_bytes(std::min<size_t>(below(30), serial_credit));
    serial_credit -= bytes.size();
    line.send(bytes);
    effects.serial_bytes += line.receive(8192, 0).size();
}

void Surroundings::talk_on_network() {
    const std::string frame = ether_frame(one_in(2) ? NEAR_CARD : BROADCAST, FAR_CARD, pick({0x0800, 100, bits()}),
                                          wild_bytes(pick({0, below(100), below(1501), 1500})));
    for (int count = one_in(20) ? 70 : 1; count--;) peer.send(frame);
    while (peer.receive(0)) effects.frames++;
}

// Often, or the queue of events would run over: the parent also reports each look into the shared folder.
void Surroundings::listen_to_canaries() {
    constexpr uint32_t LOOKING = IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE | IN_ISDIR;
    for_each_event(canary_watch, [&](const inotify_event &event, const std::string &name) {
        // Merely looking at "shared" is allowed, since the Mac's folder lies there. Any other name
        // counts, also "." for the watched folder itself and for a queue that overflowed.
        if (name != "shared" || event.mask & ~LOOKING) touched_outside.insert(name);
    });
    // "L" leads out once a folder takes the place of "x", and where the others lead changes with what they pass.
    static const std::set<std::string> passed = {"x", "p", "q", "folder", "inner", "link"};
    for_each_event(passage_watch, [](const inotify_event &event, const std::string &name) {
        effects.passages_changed += passed.contains(name) && event.mask & (IN_MOVED_FROM | IN_DELETE);
        effects.links_reaimed += name == "x" && event.mask & IN_ISDIR && event.mask & (IN_MOVED_TO | IN_CREATE);
    });
}

void Surroundings::expect_no_harm() {
    for (const auto &[path, before, start, end] : images) {
        const std::string now = read_file(path);
        effects.disks_written += now != before;
        // Compares what lies before `start` and from `end` on. With both at 0, the second part is
        // the whole image.
        EXPECT_TRUE(now.size() == before.size() && now.starts_with(before.substr(0, start)) &&
                    now.ends_with(before.substr(end)))
            << "The Mac wrote where it may not in " << path.filename();
    }

    // Events since the last look are still in the queue.
    listen_to_canaries();
    EXPECT_THAT(touched_outside, testing::IsEmpty());
    // Without following links, so that a dangling one also counts as made.
    for (const char *name : {"a", "b", "c"}) effects.files_made += fs::exists(fs::symlink_status(shared / name));
}

}  // namespace hostile
