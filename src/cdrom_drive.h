// A CD-ROM drive, as the driver's data side and its audio side share it.
#pragma once

#include "block_driver.h"

struct cdrom_drive_info : Drive {
    static constexpr bool POLLED = true;

    void install();
    void mount();

    uint32_t block_size = BLOCK_SIZE;
    int32_t offset_in_2k = -1;  // of the last read within its sector
    bool mount_without_hfs = true;
    uint8_t power_mode = 0;

    CDTableOfContents toc{};
    MSF lead_out_msf{};
    MSF stop_msf{};  // where playing ends
    uint8_t play_mode = 0;
};

void read_table_of_contents(cdrom_drive_info &drive);

// The Control calls for the table of contents and for audio. Nothing for any other code.
std::optional<OSErr> cd_audio_control(cdrom_drive_info &drive, uint16_t code, uint32_t params);
