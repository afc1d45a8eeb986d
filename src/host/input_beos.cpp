#include "host/input_beos.h"

#include "adb.h"
#include "platform/keyboard.h"
#include "sys.h"

namespace {

constexpr uint8_t NO_MAC_KEY = 0xFF;

// ADB key codes, by host key code.
constexpr uint8_t keycode2mac[128] = {
    0xFF, 0x35, 0x7A, 0x78, 0x63, 0x76, 0x60, 0x61,  // -, Esc, F1 to F6
    0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B,  // F7 to F12, Print, Scroll Lock
    0x71, 0x0A, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16,  // Pause, `, 1 to 6
    0x1A, 0x1C, 0x19, 0x1D, 0x1B, 0x18, 0x33, 0x72,  // 7 to 0, minus, =, Backspace, Insert
    0x73, 0x74, 0x47, 0x4B, 0x43, 0x4E, 0x30, 0x0C,  // Home, Page Up, Num Lock, keypad / * minus, Tab, Q
    0x0D, 0x0E, 0x0F, 0x11, 0x10, 0x20, 0x22, 0x1F,  // W to O
    0x23, 0x21, 0x1E, 0x2A, 0x75, 0x77, 0x79, 0x59,  // P, [, ], backslash, Delete, End, Page Down, keypad 7
    0x5B, 0x5C, 0x45, 0x39, 0x00, 0x01, 0x02, 0x03,  // keypad 8 9 +, Caps Lock, A to F
    0x05, 0x04, 0x26, 0x28, 0x25, 0x29, 0x27, 0x24,  // G to L, semicolon, apostrophe, Return
    0x56, 0x57, 0x58, 0x38, 0x06, 0x07, 0x08, 0x09,  // keypad 4 5 6, Shift, Z to V
    0x0B, 0x2D, 0x2E, 0x2B, 0x2F, 0x2C, 0x38, 0x3E,  // B, N, M, comma, full stop, /, Shift, Up
    0x53, 0x54, 0x55, 0x4C, 0x36, 0x37, 0x31, 0x37,  // keypad 1 2 3 Enter, Control, Alt, Space, Alt
    0x36, 0x3B, 0x3D, 0x3C, 0x52, 0x41, 0x3A, 0x3A,  // Control, Left, Down, Right, keypad 0 and point, logo keys
    0x32, 0x32, 0x51, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF,  // Menu, the key beside Z, keypad =, Power
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

constexpr struct {
    uint32_t modifier;
    uint8_t mac_key;
} modifier2mac[] = {
    {B_SHIFT_KEY, 0x38},   {B_COMMAND_KEY, 0x37}, {B_CONTROL_KEY, 0x36}, {B_CAPS_LOCK, 0x39},
    {B_SCROLL_LOCK, 0x6B}, {B_NUM_LOCK, 0x47},    {B_OPTION_KEY, 0x3A},  {B_MENU_KEY, 0x32},
};

void send_key(uint8_t mac_key, bool down) { down ? ADBKeyDown(mac_key) : ADBKeyUp(mac_key); }

filter_result filter_key(const BMessage &message) {
    const uint8_t key = message.key;
    // A PC's floppy drive does not tell when a disk goes in, so the user has to.
    if (key == B_F1_KEY && (message.modifiers & B_CONTROL_KEY)) SysMountVolume("/dev/disk/floppy/raw");

    if (key >= std::size(keycode2mac) || keycode2mac[key] == NO_MAC_KEY) return B_DISPATCH_MESSAGE;
    send_key(keycode2mac[key], message.what == B_KEY_DOWN);
    return B_SKIP_MESSAGE;
}

}  // namespace

filter_result filter_func(const BMessage &message) {
    switch (message.what) {
    case B_KEY_DOWN:
    case B_KEY_UP: return filter_key(message);
    case B_MODIFIERS_CHANGED:
        for (const auto [modifier, mac_key] : modifier2mac)
            if ((message.modifiers ^ message.old_modifiers) & modifier) send_key(mac_key, message.modifiers & modifier);
        return B_SKIP_MESSAGE;
    case B_MOUSE_MOVED: ADBMouseMoved(message.where.x, message.where.y); return B_DISPATCH_MESSAGE;
    case B_MOUSE_DOWN:
        for (int button = 0; button < ADB_MOUSE_BUTTONS; ++button)
            if (message.buttons >> button & 1) ADBMouseDown(button);
        return B_SKIP_MESSAGE;
    case B_MOUSE_UP:
        for (int button = 0; button < ADB_MOUSE_BUTTONS; ++button) ADBMouseUp(button);
        return B_SKIP_MESSAGE;
    default: return B_DISPATCH_MESSAGE;
    }
}
