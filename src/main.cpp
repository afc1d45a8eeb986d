// The order in which the modules start and stop.

#include "main.h"

#include <algorithm>

#include "audio.h"
#include "ether.h"
#include "machine.h"
#include "prefs.h"
#include "serial.h"
#include "timer.h"
#include "xpram.h"

namespace {

// Places in parameter RAM
constexpr size_t xpramBootDrive = 0x78;
constexpr size_t xpramBootDriver = 0x7A;

void xpram_put_word(size_t offset, uint16_t value) {
    XPRAM[offset] = value >> 8;
    XPRAM[offset + 1] = value;
}

void choose_machine_model() {
    const bool classic = ROMVersion == ROM_VERSION_CLASSIC;
    CPUType = classic ? 0 : std::clamp(PrefsFindInt32("cpu"), 2, 4);
    FPUType = !classic && (PrefsFindBool("fpu") || CPUType == 4);
    TwentyFourBitAddressing = classic;
    CPUIs68060 = false;
}

}  // namespace

bool InitAll() {
    choose_machine_model();

    XPRAMInit();
    xpram_put_word(xpramBootDrive, PrefsFindInt32("bootdrive"));
    xpram_put_word(xpramBootDriver, PrefsFindInt32("bootdriver"));

    SerialInit();
    EtherInit();
    TimerInit();
    AudioInit();

    return true;
}

void ExitAll() {
    XPRAMExit();
    AudioExit();
    TimerExit();
    SerialExit();
    EtherExit();
}
