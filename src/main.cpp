// The order in which the modules start and stop.

#include "main.h"

#include <algorithm>

#include "adb.h"
#include "alerts.h"
#include "audio.h"
#include "cdrom.h"
#include "clip.h"
#include "cpu_emulation.h"
#include "disk.h"
#include "ether.h"
#include "extfs.h"
#include "machine.h"
#include "prefs.h"
#include "rom_patches.h"
#include "scsi.h"
#include "serial.h"
#include "slot_rom.h"
#include "sony.h"
#include "timer.h"
#include "video.h"
#include "xpram.h"

namespace {

// Places in parameter RAM
constexpr size_t xpramDisplayBoard = 0x56;
constexpr size_t xpramDisplayMode = 0x58;
constexpr size_t xpramBootDrive = 0x78;
constexpr size_t xpramBootDriver = 0x7A;

// Stores the high byte first, as the 68k reads a word.
void xpram_put_word(size_t offset, uint16_t value) {
    XPRAM[offset] = value >> 8;
    XPRAM[offset + 1] = value;
}

void choose_machine_model() {
    const bool classic = ROMVersion == ROM_VERSION_CLASSIC;
    // Any ROM but the Classic one gets at least a 68020: a preference of 0 becomes 2, and 9
    // becomes 4. A 68040 has its FPU whatever the preference says.
    CPUType = classic ? 0 : std::clamp(PrefsFindInt32("cpu"), 2, 4);
    FPUType = !classic && (PrefsFindBool("fpu") || CPUType == 4);
    TwentyFourBitAddressing = classic;
    CPUIs68060 = false;
}

// Mac OS starts up on the card, and in the mode, that it finds here.
void record_main_display() {
    xpram_put_word(xpramDisplayBoard, BOARD_ID);
    // The mode goes into the high byte, so 0x80 is stored as 80 00. Both VideoMonitor and the mode
    // table must have been filled by VideoInit.
    xpram_put_word(xpramDisplayMode, apple_mode_for_depth[VideoMonitor.mode.depth] << 8);
}

bool refuse_rom() {
    ErrorAlert(STR_ROM_UNSUPPORTED);
    return false;
}

}  // namespace

bool InitAll() {
    if (!CheckROM()) return refuse_rom();
    choose_machine_model();

    XPRAMInit();
    // After XPRAMInit, so that the preferences prevail over what parameter RAM kept. Only the low
    // 16 bits are stored: a driver reference of -62 becomes FFC2.
    xpram_put_word(xpramBootDrive, PrefsFindInt32("bootdrive"));
    xpram_put_word(xpramBootDriver, PrefsFindInt32("bootdriver"));

    SonyInit();
    DiskInit();
    CDROMInit();
    SCSIInit();
    ExtFSInit();
    SerialInit();
    EtherInit();
    TimerInit();
    ClipInit();
    ADBInit();
    AudioInit();

    // Must precede record_main_display, which needs the current mode. A failure returns at once,
    // and InitAll itself stops none of the modules already started.
    if (!VideoInit(ROMVersion == ROM_VERSION_CLASSIC)) return false;
    record_main_display();

    if (!Init680x0()) return false;
    if (!PatchROM()) return refuse_rom();
    return true;
}

// Nearly the reverse of InitAll, except that parameter RAM comes first and serial goes before
// Ethernet.
void ExitAll() {
    XPRAMExit();
    VideoExit();
    AudioExit();
    ADBExit();
    ClipExit();
    TimerExit();
    SerialExit();
    EtherExit();
    ExtFSExit();
    SCSIExit();
    CDROMExit();
    DiskExit();
    SonyExit();
}
