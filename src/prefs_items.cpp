#include "prefs_items.h"

#include "prefs.h"
#include "sys.h"

constexpr prefs_desc common_keys[] = {
    {"disk", TYPE_STRING, true, "device/file name of Mac volume"},
    {"floppy", TYPE_STRING, true, "device/file name of Mac floppy drive"},
    {"cdrom", TYPE_STRING, true, "device/file names of Mac CD-ROM drive"},
    {"extfs", TYPE_STRING, false, "root path of ExtFS"},
    {"scsi0", TYPE_STRING, false, "SCSI target for Mac SCSI ID 0"},
    {"scsi1", TYPE_STRING, false, "SCSI target for Mac SCSI ID 1"},
    {"scsi2", TYPE_STRING, false, "SCSI target for Mac SCSI ID 2"},
    {"scsi3", TYPE_STRING, false, "SCSI target for Mac SCSI ID 3"},
    {"scsi4", TYPE_STRING, false, "SCSI target for Mac SCSI ID 4"},
    {"scsi5", TYPE_STRING, false, "SCSI target for Mac SCSI ID 5"},
    {"scsi6", TYPE_STRING, false, "SCSI target for Mac SCSI ID 6"},
    {"screen", TYPE_STRING, false, "video mode"},
    {"seriala", TYPE_STRING, false, "device name of Mac serial port A"},
    {"serialb", TYPE_STRING, false, "device name of Mac serial port B"},
    {"ether", TYPE_STRING, false, "device name of Mac ethernet adapter"},
    {"udptunnel", TYPE_BOOLEAN, false, "tunnel all network packets over UDP"},
    {"udpport", TYPE_INT32, false, "IP port number for tunneling"},
    {"rom", TYPE_STRING, false, "path of ROM file"},
    {"bootdrive", TYPE_INT32, false, "boot drive number"},
    {"bootdriver", TYPE_INT32, false, "boot driver number"},
    {"ramsize", TYPE_INT32, false, "size of Mac RAM in bytes"},
    {"frameskip", TYPE_INT32, false, "number of frames to skip in refreshed video modes"},
    {"modelid", TYPE_INT32, false, "Mac Model ID (Gestalt Model ID minus 6)"},
    {"cpu", TYPE_INT32, false, "CPU type (0 = 68000, 1 = 68010 etc.)"},
    {"fpu", TYPE_BOOLEAN, false, "enable FPU emulation"},
    {"nocdrom", TYPE_BOOLEAN, false, "don't install CD-ROM driver"},
    {"nosound", TYPE_BOOLEAN, false, "don't enable sound output"},
    {"noclipconversion", TYPE_BOOLEAN, false, "don't convert clipboard contents"},
    {"nogui", TYPE_BOOLEAN, false, "disable GUI"},
};

constinit const std::span<const prefs_desc> common_prefs_items = common_keys;

const prefs_desc *find_prefs_desc(std::string_view name) {
    for (const auto table : {common_prefs_items, platform_prefs_items}) {
        for (const prefs_desc &key : table) {
            if (key.name == name) return &key;
        }
    }
    return nullptr;
}

void AddPrefsDefaults() {
    SysAddSerialPrefs();
    PrefsAddBool("udptunnel", false);
    PrefsAddInt32("udpport", 6066);
    PrefsAddInt32("bootdriver", 0);
    PrefsAddInt32("bootdrive", 0);
    PrefsAddInt32("ramsize", 8 << 20);
    PrefsAddInt32("frameskip", 6);
    PrefsAddInt32("modelid", 5);
    PrefsAddInt32("cpu", 3);
    PrefsAddBool("fpu", false);
    PrefsAddBool("nocdrom", false);
    PrefsAddBool("nosound", false);
    PrefsAddBool("noclipconversion", false);
    PrefsAddBool("nogui", false);
}
