// Everything that the hostile Mac can reach on the host, and some things that it must not.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "support/private_network.h"
#include "support/process.h"
#include "support/pseudo_terminal.h"
#include "support/scripted_drive.h"

namespace hostile {

// What has got through to the outside: proof that the requests go deep.
struct Effects {
    uint64_t disks_written, files_made, scsi_commands, cd_plays, serial_bytes, frames;
    uint64_t passages_changed, links_reaimed;
};
inline Effects effects;

class Surroundings {
public:
    // Makes the devices and names them in the settings. The cable must be plugged in.
    explicit Surroundings(bool tunnel);

    // The world goes on: media come, bytes and frames arrive, the user types.
    void stir();
    // Once the Mac is gone.
    void expect_no_harm();

private:
    // An image file, of which the Mac may change only the bytes from `start` to `end`.
    struct Image {
        std::filesystem::path path;
        std::string contents;
        size_t start, end;
    };

    void add_image(const std::string &setting, const std::string &name, const std::string &contents, size_t start,
                   size_t end);
    void add_drives();
    void add_shared_folder();
    void add_network(bool tunnel);
    void change_media();
    void talk_on_serial_lines();
    void talk_on_network();
    void listen_to_canaries();

    const Scratch scratch;
    const std::filesystem::path shared = scratch / "home/documents/shared";
    std::vector<Image> images;
    ScriptedDrive floppy{scratch, ScriptedDrive::FLOPPY, "fd0"};
    ScriptedDrive cartridge{scratch, ScriptedDrive::REMOVABLE_DISK, "sdb"};
    ScriptedDrive cd{scratch, ScriptedDrive::CD, "sr0"};
    ScriptedDrive scanner{scratch, ScriptedDrive::SCSI, "sg0"};
    Descriptor canary_watch, passage_watch;
    std::set<std::string> touched_outside;
    PseudoTerminal modem;
    std::optional<PseudoTerminal> printer;
    size_t serial_credit = 4000;  // what a line holds while nobody reads it
    std::optional<Process> net_server;
    Peer peer;
};

}  // namespace hostile
