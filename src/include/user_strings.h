// Every text that the user sees, by number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// Gives each text a fixed number, and turns a number into the text to show. GetString looks the
// number up, with an entry in platform_strings winning over a common one. FormatString takes what
// GetString returns as a printf format and fills in the arguments. The numbers are written out and
// have gaps, so a new entry must not reuse one.
enum StringId : int32_t {
    // General
    STR_BANNER = 0,
    STR_CREDIT = 1,
    STR_READING_ROM = 2,
    STR_ERROR_LINE = 3,
    STR_ERROR_ALERT_TEXT = 4,
    STR_ERROR_ALERT_TITLE = 5,
    STR_WARNING_LINE = 6,
    STR_WARNING_ALERT_TEXT = 7,
    STR_WARNING_ALERT_TITLE = 8,
    STR_OK = 11,
    STR_START = 12,
    STR_QUIT = 13,
    STR_CANCEL = 14,

    // Errors
    STR_RAM_AREA_FAILED = 1002,
    STR_ROM_AREA_FAILED = 1003,
    STR_ROM_OPEN_FAILED = 1004,
    STR_ROM_READ_FAILED = 1005,
    STR_ROM_SIZE_INVALID = 1006,
    STR_ROM_UNSUPPORTED = 1007,
    STR_SCREEN_OPEN_FAILED = 1009,
    STR_SCSI_BUFFER_FAILED = 1010,
    STR_SCSI_TABLE_FULL = 1011,

    // Warnings
    STR_RAM_TOO_SMALL = 2000,
    STR_HARDFILE_FAILED = 2001,
    STR_VOLUME_MOUNTED = 2002,
    STR_UNMOUNT_FAILED = 2003,

    // The settings editor
    STR_SETTINGS_TITLE = 3000,
    STR_SETTINGS_MENU = 3020,
    STR_SETTINGS_ABOUT = 3021,
    STR_SETTINGS_START = 3022,
    STR_SETTINGS_ZAP_PRAM = 3023,
    STR_SETTINGS_QUIT = 3024,
    STR_TAB_VOLUMES = 3200,
    STR_VOLUME_ADD = 3202,
    STR_VOLUME_CREATE = 3203,
    STR_VOLUME_REMOVE = 3205,
    STR_PANEL_ADD = 3206,
    STR_PANEL_CREATE = 3207,
    STR_BOOT_FROM = 3209,
    STR_BOOT_ANY = 3210,
    STR_BOOT_CDROM = 3211,
    STR_DISABLE_CDROM = 3212,
    STR_SHARED_FOLDER = 3213,
    STR_PANEL_ADD_TITLE = 3216,
    STR_PANEL_CREATE_TITLE = 3217,
    STR_HARDFILE_SIZE = 3219,
    STR_TAB_GRAPHICS = 3400,
    STR_VIDEO_TYPE = 3402,
    STR_VIDEO_WINDOW = 3403,
    STR_VIDEO_FULLSCREEN = 3404,
    STR_REFRESH_RATE = 3406,
    STR_RATE_5HZ = 3407,
    STR_RATE_7_5HZ = 3408,
    STR_RATE_10HZ = 3409,
    STR_RATE_15HZ = 3410,
    STR_RATE_30HZ = 3411,
    STR_RATE_60HZ = 3412,
    STR_WIDTH = 3414,
    STR_HEIGHT = 3415,
    STR_SCREEN_MODE = 3432,
    // From here the numbers run without a gap: six sizes for each of the three suffixes, in the
    // same order. The third size of the second group, STR_MODE_1024X768_15, is thus 3433 + 6 + 2 =
    // 3441.
    STR_MODE_640X480_8 = 3433,
    STR_MODE_800X600_8 = 3434,
    STR_MODE_1024X768_8 = 3435,
    STR_MODE_1152X900_8 = 3436,
    STR_MODE_1280X1024_8 = 3437,
    STR_MODE_1600X1200_8 = 3438,
    STR_MODE_640X480_15 = 3439,
    STR_MODE_800X600_15 = 3440,
    STR_MODE_1024X768_15 = 3441,
    STR_MODE_1152X900_15 = 3442,
    STR_MODE_1280X1024_15 = 3443,
    STR_MODE_1600X1200_15 = 3444,
    STR_MODE_640X480_24 = 3445,
    STR_MODE_800X600_24 = 3446,
    STR_MODE_1024X768_24 = 3447,
    STR_MODE_1152X900_24 = 3448,
    STR_MODE_1280X1024_24 = 3449,
    STR_MODE_1600X1200_24 = 3450,
    STR_DISABLE_SOUND = 3452,
    STR_TAB_SERIAL = 3500,
    STR_MODEM_PORT = 3501,
    STR_PRINTER_PORT = 3502,
    STR_ENABLE_ETHERNET = 3504,
    STR_UDP_TUNNEL = 3506,
    STR_UDP_PORT = 3507,
    STR_TAB_MEMORY = 3600,
    STR_RAM_SIZE = 3601,
    STR_MEGABYTES = 3602,
    STR_MODEL = 3603,
    STR_MODEL_IICI = 3604,
    STR_MODEL_QUADRA_900 = 3605,
    STR_CPU = 3606,
    STR_CPU_68020 = 3607,
    STR_CPU_68020_FPU = 3608,
    STR_CPU_68030 = 3609,
    STR_CPU_68030_FPU = 3610,
    STR_CPU_68040 = 3611,
    STR_ROM_FILE = 3612,

    // The emulator window
    STR_WINDOW_TITLE = 4000,
    STR_WINDOW_FROZEN = 4001,
    STR_WINDOW_MENU = 4050,
    STR_WINDOW_ABOUT = 4051,
    STR_WINDOW_REFRESH = 4052,
    STR_WINDOW_MOUNT = 4053,

    // The shared folder
    STR_EXTFS_TITLE = 5000,
    STR_EXTFS_VOLUME = 5001,

    // This host's own
    STR_ADDON_MISSING = 10003,
    STR_NET_RESTART_QUESTION = 10004,
    STR_NET_NO_HARDWARE = 10005,
    STR_NET_CLONE_FAILED = 10006,
};

// An entry carries its own number, so its place in a table need not match it.
struct UserString {
    StringId id;
    const char *text;
};

// The host's texts, which win over the common ones.
extern const std::span<const UserString> platform_strings;

// Null for an unknown number.
const char *GetString(int32_t id);

// A text with its printf conversions filled in.
template <typename... Arguments>
std::string FormatString(StringId id, Arguments... arguments) {
    // With no buffer, snprintf only measures: "%d MB" with 64 gives 5, the length without the
    // closing null. The id must have a text, since a null format is not allowed, and the arguments
    // must match its conversions in type and order. They pass through C varargs, so a std::string
    // has to go in as its c_str().
    std::string text(std::snprintf(nullptr, 0, GetString(id), arguments...), '\0');
    // The limit counts the closing null, which lands on the string's own terminator. With size()
    // alone, "64 MB" would lose its last letter.
    std::snprintf(text.data(), text.size() + 1, GetString(id), arguments...);
    return text;
}
