#include "host/input_beos.h"

#include <linux/input-event-codes.h>

#include "platform/keyboard.h"
#include "support/adb_listener.h"

namespace {

using Bytes = ADBListener::Bytes;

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
    for (const auto &[key, mac_key] : cases) {
        adb.key_codes.clear();
        keyboard.press(key, false);
        keyboard.press(key, false);
        keyboard.release(key);
        EXPECT_EQ(adb.keys(), (Bytes{mac_key, uint8_t(mac_key | 0x80)})) << key;
    }
}

TEST_F(Input, KeysThatTheMacLacksArePassedOn) {
    keyboard.press(KEY_VOLUMEUP, false);
    keyboard.release(KEY_Q);  // pressed in another window
    for (const int key : {0x00, 0x6C, 0x80, 0xFF})
        EXPECT_EQ(filter_func({.what = B_KEY_DOWN, .key = key}), B_DISPATCH_MESSAGE);
    EXPECT_EQ(adb.keys(), Bytes{});
}

TEST_F(Input, ShiftIsDownWhileEitherKeyIsAndLocksOutlastTheFocus) {
    keyboard.press(KEY_LEFTSHIFT, false);
    keyboard.press(KEY_RIGHTSHIFT, false);
    keyboard.release(KEY_LEFTSHIFT);
    keyboard.press(KEY_CAPSLOCK, false);
    keyboard.press(KEY_SCROLLLOCK, true);
    EXPECT_EQ(adb.keys(), (Bytes{0x38, 0x39, 0x6B}));

    keyboard.release_all();
    keyboard.press(KEY_S, false);  // caps lock went off meanwhile
    keyboard.press(KEY_SCROLLLOCK, false);
    EXPECT_EQ(adb.keys(), (Bytes{0x38, 0x39, 0x6B, 0xB8, 0xB9, 0x01, 0xEB}));
}

}  // namespace
