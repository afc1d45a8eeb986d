// Linux's keys as the host's key and modifier messages.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "platform/message.h"

enum : uint32_t {
    B_SHIFT_KEY = 0x01,
    B_COMMAND_KEY = 0x02,
    B_CONTROL_KEY = 0x04,
    B_CAPS_LOCK = 0x08,
    B_SCROLL_LOCK = 0x10,
    B_NUM_LOCK = 0x20,
    B_OPTION_KEY = 0x40,
    B_MENU_KEY = 0x80,
};

constexpr int32_t B_F1_KEY = 0x02;

// The modifier keys that are held and the locks that are on. From any thread.
uint32_t modifiers();

// Keys are named by their Linux input codes, which go by position and not by layout.
class Keyboard {
public:
    explicit Keyboard(std::function<void(const BMessage &)> send) : send(std::move(send)) {}

    // `caps_lock` is the desktop's, which may have changed while another program had the keyboard.
    void press(int linux_key, bool caps_lock);
    void release(int linux_key);
    void release_all();

private:
    void send_key(uint32_t what, int linux_key);
    void set_modifiers(uint32_t locks);

    const std::function<void(const BMessage &)> send;
    std::set<int> held;
};
