/*
 * Feeds host key events to filter_func, either through a simulated keyboard or directly, and
 * compares the ADB codes that reach a listening Mac with the expected ones. A key going down sends
 * its Mac code, and going up sends the same code with 0x80 added. The message is skipped when the
 * Mac took the key and dispatched to the host when it did not.
 */
#include "host/input_beos.h"

#include <linux/input-event-codes.h>

#include "platform/keyboard.h"
#include "support/adb_listener.h"

namespace {

using Bytes = ADBListener::Bytes;

// The ADB key code of each host key code, 0xFF where the Mac has no key. Each line holds sixteen codes.
constexpr uint8_t mac_key_of[128] = {
    0xFF, 0x35, 0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B,  // 0x00
    0x71, 0x0A, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19, 0x1D, 0x1B, 0x18, 0x33, 0x72,  // 0x10
    0x73, 0x74, 0x47, 0x4B, 0x43, 0x4E, 0x30, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x10, 0x20, 0x22, 0x1F,  // 0x20
    0x23, 0x21, 0x1E, 0x2A, 0x75, 0x77, 0x79, 0x59, 0x5B, 0x5C, 0x45, 0x39, 0x00, 0x01, 0x02, 0x03,  // 0x30
    0x05, 0x04, 0x26, 0x28, 0x25, 0x29, 0x27, 0x24, 0x56, 0x57, 0x58, 0x38, 0x06, 0x07, 0x08, 0x09,  // 0x40
    0x0B, 0x2D, 0x2E, 0x2B, 0x2F, 0x2C, 0x38, 0x3E, 0x53, 0x54, 0x55, 0x4C, 0x36, 0x37, 0x31, 0x37,  // 0x50
    0x36, 0x3B, 0x3D, 0x3C, 0x52, 0x41, 0x3A, 0x3A, 0x32, 0x32, 0x51, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF,  // 0x60
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 0x70
};

// The listener is built on the Mac, so mac has to be declared before adb.
class Input : public testing::Test {
protected:
    TestMac mac;
    ADBListener adb{mac};
    Keyboard keyboard{filter_func};
};

// The first and last key of each run in both tables, so that a slip in either shows.
TEST_F(Input, AKeyReachesTheMacKeyInItsPlace) {
    const std::pair<int, uint8_t> cases[] = {
        {KEY_ESC, 0x35},       {KEY_F12, 0x6F},     {KEY_PAUSE, 0x71},     {KEY_1, 0x12},       {KEY_BACKSPACE, 0x33},
        {KEY_KPMINUS, 0x4E},   {KEY_TAB, 0x30},     {KEY_P, 0x23},         {KEY_DELETE, 0x75},  {KEY_KPPLUS, 0x45},
        {KEY_A, 0x00},         {KEY_ENTER, 0x24},   {KEY_KP6, 0x58},       {KEY_Z, 0x06},       {KEY_UP, 0x3E},
        {KEY_KPENTER, 0x4C},   {KEY_SPACE, 0x31},   {KEY_LEFT, 0x3B},      {KEY_KPDOT, 0x41},   {KEY_102ND, 0x32},
        {KEY_POWER, 0x7F},     {KEY_LEFTALT, 0x37}, {KEY_RIGHTMETA, 0x3A}, {KEY_COMPOSE, 0x32}, {KEY_RIGHTCTRL, 0x36},
        {KEY_LEFTSHIFT, 0x38}, {KEY_NUMLOCK, 0x47},
    };
    // The second press without a release is a key repeat and must send nothing: KEY_1 gives 0x12
    // and 0x92, not 0x12 twice.
    for (const auto &[key, mac_key] : cases) {
        adb.key_codes.clear();
        keyboard.press(key, false);
        keyboard.press(key, false);
        keyboard.release(key);
        EXPECT_EQ(adb.keys(), (Bytes{mac_key, uint8_t(mac_key | 0x80)})) << key;
    }
}

// Goes through the whole table, so host key 0x01 must send 0x35 and then 0xB5, while key 0x00
// sends nothing and is passed on both times.
TEST_F(Input, EveryHostKeyCodeReachesItsMacKey) {
    for (int key = 0; key < 128; ++key) {
        const uint8_t mac_key = mac_key_of[key];
        const bool has_mac_key = mac_key != 0xFF;
        adb.key_codes.clear();
        EXPECT_EQ(filter_func({.what = B_KEY_DOWN, .key = key}), has_mac_key ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE);
        EXPECT_EQ(filter_func({.what = B_KEY_UP, .key = key}), has_mac_key ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE);
        EXPECT_EQ(adb.keys(), (has_mac_key ? Bytes{mac_key, uint8_t(mac_key | 0x80)} : Bytes{})) << "host key " << key;
    }
}

TEST_F(Input, KeysThatTheMacLacksArePassedOn) {
    keyboard.press(KEY_VOLUMEUP, false);
    keyboard.release(KEY_Q);  // pressed in another window
    // 0x6C is the first code after the last mapped key. 0x80 and 0xFF lie past the end of the 128
    // entries.
    for (const int key : {0x00, 0x6C, 0x80, 0xFF})
        EXPECT_EQ(filter_func({.what = B_KEY_DOWN, .key = key}), B_DISPATCH_MESSAGE);
    EXPECT_EQ(adb.keys(), Bytes{});
}

// Both shift keys share the Mac code 0x38, so the second press is silent and releasing the left
// one sends nothing while the right one is held. The second argument of press() is the state of
// caps lock at that moment.
TEST_F(Input, ShiftIsDownWhileEitherKeyIsAndLocksOutlastTheFocus) {
    keyboard.press(KEY_LEFTSHIFT, false);
    keyboard.press(KEY_RIGHTSHIFT, false);
    keyboard.release(KEY_LEFTSHIFT);
    keyboard.press(KEY_CAPSLOCK, false);
    keyboard.press(KEY_SCROLLLOCK, true);
    EXPECT_EQ(adb.keys(), (Bytes{0x38, 0x39, 0x6B}));

    // Losing the focus lifts shift (0xB8) but leaves both locks down. The next key arrives with
    // caps lock off, so 0xB9 is sent ahead of its own 0x01. Scroll lock goes up at its second
    // press, as 0xEB.
    keyboard.release_all();
    keyboard.press(KEY_S, false);  // caps lock went off meanwhile
    keyboard.press(KEY_SCROLLLOCK, false);
    EXPECT_EQ(adb.keys(), (Bytes{0x38, 0x39, 0x6B, 0xB8, 0xB9, 0x01, 0xEB}));
}

}  // namespace
