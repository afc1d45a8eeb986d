// What the application and its windows are told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A message code such as 'strt'.
constexpr uint32_t message_code(const char (&code)[5]) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | uint8_t(code[i]);
    return value;
}

constexpr uint32_t B_QUIT_REQUESTED = message_code("quit");
constexpr uint32_t B_ABOUT_REQUESTED = message_code("abou");
constexpr uint32_t B_WINDOW_ACTIVATED = message_code("actv");
constexpr uint32_t B_SIMPLE_DATA = message_code("DATA");
constexpr uint32_t B_KEY_DOWN = message_code("_KYD");
constexpr uint32_t B_KEY_UP = message_code("_KYU");
constexpr uint32_t B_MODIFIERS_CHANGED = message_code("_MCH");
constexpr uint32_t B_MOUSE_MOVED = message_code("_MMV");
constexpr uint32_t B_MOUSE_DOWN = message_code("_MDN");
constexpr uint32_t B_MOUSE_UP = message_code("_MUP");

class BMenuItem;
class BView;

struct BPoint {
    int32_t x = 0, y = 0;

    bool operator==(const BPoint &) const = default;
};

// Each kind of message fills the fields that it needs.
struct BMessage {
    uint32_t what;
    int32_t key = 0;  // a key's place on the keyboard
    uint32_t modifiers = 0;
    uint32_t old_modifiers = 0;
    BPoint where;
    uint32_t buttons = 0;  // from bit 0: primary, secondary, middle
    bool active = false;
    const BMenuItem *source = nullptr;
    std::vector<std::string> refs;  // paths of files
    BView *view = nullptr;          // who handles it, if not the window
};
