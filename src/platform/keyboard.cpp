/*
 * Turns presses and releases of Linux keys into key and modifier messages. Each Keyboard remembers
 * which keys it holds, and from these and the locks it works out the modifiers afresh at every
 * change. The result is shared by the whole process, so modifiers() answers for all keyboards
 * together. A change of modifiers is sent before the key that came with it.
 */
#include "platform/keyboard.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>

namespace {

// Keys go by position, so num lock has nothing to switch. It counts only while it is held: left on, as most desktops
// have it, it would pass for a key that is never released.
constexpr uint32_t LOCKS = B_CAPS_LOCK | B_SCROLL_LOCK;

// The host numbers its keys from 1, row by row across the whole keyboard.
// clang-format off
constexpr int HOST_KEYS[] = {
    /* 0x01 */ KEY_ESC, KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11,
               KEY_F12, KEY_SYSRQ, KEY_SCROLLLOCK, KEY_PAUSE,
    /* 0x11 */ KEY_GRAVE, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0, KEY_MINUS, KEY_EQUAL,
               KEY_BACKSPACE, KEY_INSERT, KEY_HOME, KEY_PAGEUP, KEY_NUMLOCK, KEY_KPSLASH, KEY_KPASTERISK, KEY_KPMINUS,
    /* 0x26 */ KEY_TAB, KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_LEFTBRACE,
               KEY_RIGHTBRACE, KEY_BACKSLASH, KEY_DELETE, KEY_END, KEY_PAGEDOWN, KEY_KP7, KEY_KP8, KEY_KP9, KEY_KPPLUS,
    /* 0x3B */ KEY_CAPSLOCK, KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L, KEY_SEMICOLON,
               KEY_APOSTROPHE, KEY_ENTER, KEY_KP4, KEY_KP5, KEY_KP6,
    /* 0x4B */ KEY_LEFTSHIFT, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M, KEY_COMMA, KEY_DOT, KEY_SLASH,
               KEY_RIGHTSHIFT, KEY_UP, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KPENTER,
    /* 0x5C */ KEY_LEFTCTRL, KEY_LEFTALT, KEY_SPACE, KEY_RIGHTALT, KEY_RIGHTCTRL, KEY_LEFT, KEY_DOWN, KEY_RIGHT,
               KEY_KP0, KEY_KPDOT,
    /* 0x66 */ KEY_LEFTMETA, KEY_RIGHTMETA, KEY_COMPOSE, KEY_102ND, KEY_KPEQUAL, KEY_POWER,
};
// clang-format on

constexpr uint32_t modifier_of(int linux_key) {
    switch (linux_key) {
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT: return B_SHIFT_KEY;
    case KEY_LEFTALT:
    case KEY_RIGHTALT: return B_COMMAND_KEY;
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL: return B_CONTROL_KEY;
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA: return B_OPTION_KEY;
    case KEY_COMPOSE: return B_MENU_KEY;
    case KEY_CAPSLOCK: return B_CAPS_LOCK;
    case KEY_SCROLLLOCK: return B_SCROLL_LOCK;
    case KEY_NUMLOCK: return B_NUM_LOCK;
    default: return 0;
    }
}

std::atomic<uint32_t> current_modifiers;

}  // namespace

uint32_t modifiers() { return current_modifiers; }

void Keyboard::press(int linux_key, bool caps_lock) {
    // A repeated press of a held key ends here: it sends nothing and cannot flip a lock a second
    // time.
    if (!held.insert(linux_key).second) return;

    const uint32_t locks = (modifiers() & B_SCROLL_LOCK) | (caps_lock ? uint32_t{B_CAPS_LOCK} : 0);
    // `caps_lock` is the state before this press, so the key's own lock bit is flipped. Caps Lock
    // pressed while off gives 0 ^ 0x08 = 0x08, and pressed while on gives 0.
    set_modifiers(locks ^ (modifier_of(linux_key) & LOCKS));
    send_key(B_KEY_DOWN, linux_key);
}

void Keyboard::release(int linux_key) {
    if (!held.erase(linux_key)) return;

    // Only the locks carry over. The key has already left `held`, so its modifier goes unless
    // another key still gives it: with both Shift keys down, releasing one changes nothing.
    set_modifiers(modifiers() & LOCKS);
    send_key(B_KEY_UP, linux_key);
}

// Each release takes its key out of `held`, which ends the loop.
void Keyboard::release_all() {
    while (!held.empty()) release(*held.begin());
}

void Keyboard::send_key(uint32_t what, int linux_key) {
    const auto *place = std::ranges::find(HOST_KEYS, linux_key);
    if (place == std::end(HOST_KEYS) || modifier_of(linux_key)) return;
    // The table starts at index 0 and the host's numbers at 1, so F1, at index 1, becomes 0x02.
    // Modifier keys and keys outside the table send no key message.
    send({.what = what, .key = int32_t(place - HOST_KEYS + 1), .modifiers = modifiers()});
}

void Keyboard::set_modifiers(uint32_t locks) {
    uint32_t now = locks;
    // A held lock key must not add its bit, or the press that turns Caps Lock off would still show
    // it as on.
    for (const int key : held) now |= modifier_of(key) & ~LOCKS;

    const uint32_t before = current_modifiers.exchange(now);
    if (now != before) send({.what = B_MODIFIERS_CHANGED, .modifiers = now, .old_modifiers = before});
}
