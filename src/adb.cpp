// The host's threads queue what the user does. The interrupt hands it to Mac OS's own ADB service routines.
#include "adb.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <utility>
#include <vector>

#include "cpu_emulation.h"
#include "interrupts.h"
#include "mac_memory.h"
#include "qz_mutex.h"

namespace {

// Low memory. A point has its vertical coordinate first.
constexpr uint32_t MTemp = 0x0828, RawMouse = 0x082C, CrsrNew = 0x08CE, CrsrCouple = 0x08CF, ADBBase = 0x0CF8;

// Mac OS's ADB data area. Each device has a service routine, followed by that routine's data pointer.
constexpr uint32_t KEYBOARD_SERVICE = 4, MOUSE_SERVICE = 16, PACKET = 0x163;

// A command byte holds an address, one of these, and a register number.
constexpr int LISTEN = 2, TALK = 3;

// Handler IDs
constexpr uint8_t SET_FLAGS = 0x00, MOUSE_100_CPI = 0x01, MOUSE_200_CPI = 0x02, MOUSE_EXTENDED = 0x04,
                  SET_ADDRESS = 0xFE;

constexpr uint8_t KEY_RELEASED = 0x80, POWER_KEY = 0x7F, NO_KEY = 0xFF;

// The keys that the keyboard's register 2 reports: a held one clears its bit.
constexpr struct {
    uint8_t key;
    uint16_t bit;
} REGISTER_2_KEYS[] = {
    {0x37, 0x0100},  // command
    {0x3A, 0x0200},  // option
    {0x38, 0x0400},  // shift
    {0x36, 0x0800},  // control
    {0x39, 0x2000},  // caps lock
    {0x75, 0x4000},  // delete
    {0x6B, 0x0040},  // scroll lock
    {0x47, 0x0080},  // num lock
};

// More than any screen is wide. It bounds the packets owed to a Mac that has not listened for a while.
constexpr int64_t MOST_MOTION = 0x7FFF;

// The bytes of a register, most significant first.
using Bytes = std::vector<uint8_t>;

// Register 3, which every device has.
struct Identity {
    uint8_t flags_and_address;
    uint8_t handler;

    int address() const { return flags_and_address & 0x0F; }

    // The address comes back random: that is how Mac OS tells two devices at one address apart.
    Bytes talk() const { return {uint8_t((flags_and_address & 0xF0) | (std::rand() & 0x0F)), handler}; }

    void listen(uint8_t value, uint8_t handler_id) {
        const uint8_t mask = handler_id == SET_FLAGS ? 0x2F : handler_id == SET_ADDRESS ? 0x0F : 0;
        flags_and_address = (value & mask) | (flags_and_address & ~mask);
    }
};

using Buttons = std::bitset<ADB_MOUSE_BUTTONS>;

// The mouse at one moment.
struct Mouse {
    int32_t x, y;
    Buttons buttons;
    bool relative;
};

// Shared with the host's threads.
QZ_mutex mouse_lock;
int32_t mouse_x, mouse_y;  // the position, or in relative mode the motion that the Mac is still owed
Buttons mouse_button;
bool relative_mouse;
std::vector<Mouse> clicks;  // one for each change of the buttons

QZ_mutex key_lock;
Bytes key_buffer;
std::bitset<128> key_states;

// The rest belongs to the "MacOS" thread.
struct Registers {
    Identity mouse_reg_3{0x63, 0x01};
    std::array<uint8_t, 2> key_reg_2{0xFF, 0xFF};
    Identity key_reg_3{0x62, 0x05};
} registers;

// The mouse as Mac OS last heard of it.
int32_t old_mouse_x, old_mouse_y;
Buttons old_mouse_button;

// Commands

void mouse_listen(int reg, uint8_t first, uint8_t second) {
    if (reg != 3) return;
    registers.mouse_reg_3.listen(first, second);
    if (second == MOUSE_100_CPI || second == MOUSE_200_CPI || second == MOUSE_EXTENDED)
        registers.mouse_reg_3.handler = second;
}

Bytes mouse_talk(int reg) {
    // A name, 300 counts an inch, the class "mouse", three buttons.
    if (reg == 1) return {'a', 'p', 'p', 'l', 0x01, 0x2C, 0x01, 0x03};
    return reg == 3 ? registers.mouse_reg_3.talk() : Bytes{};
}

void keyboard_listen(int reg, uint8_t first, uint8_t second) {
    if (reg == 2) registers.key_reg_2 = {first, second};
    if (reg == 3) registers.key_reg_3.listen(first, second);
}

Bytes keyboard_talk(int reg) {
    if (reg != 2) return reg == 3 ? registers.key_reg_3.talk() : Bytes{};

    // The low three bits are the lights, as Mac OS last set them.
    uint16_t value = 0xFFF8 | registers.key_reg_2[1];
    const std::lock_guard guard(key_lock);
    for (const auto [key, bit] : REGISTER_2_KEYS)
        if (key_states[key]) value &= ~bit;
    return {uint8_t(value >> 8), uint8_t(value)};
}

void put_counted(uint32_t buffer, Bytes bytes) {
    bytes.insert(bytes.begin(), bytes.size());
    mac_blkput(buffer, bytes.data(), bytes.size());
}

// Delivery

// To Mac OS a packet looks like the device's answer to Talk register 0.
void send_packet(uint32_t base, uint32_t service, const Identity &device, const Bytes &packet) {
    put_counted(base + PACKET, packet);
    const uint32_t routine = mac_lget(base + service);
    M68kRegisters r{.d = {uint32_t(device.flags_and_address << 4 | TALK << 2)},
                    .a = {base + PACKET, routine, mac_lget(base + service + 4), base}};
    Execute68k(routine, &r);
}

// With the buttons in `old_mouse_button`.
void send_mouse_packet(uint32_t base, int32_t x, int32_t y) {
    const auto released = [](int button) { return old_mouse_button[button] ? 0 : 0x80; };
    Bytes packet = {uint8_t((y & 0x7F) | released(0)), uint8_t((x & 0x7F) | released(1))};
    if (registers.mouse_reg_3.handler == MOUSE_EXTENDED)
        packet.push_back((y >> 3 & 0x70) | (x >> 7 & 0x07) | 0x08 | released(2));
    send_packet(base, MOUSE_SERVICE, registers.mouse_reg_3, packet);
}

// A change of the buttons goes in the last packet, so that a click lands where the motion ends.
void deliver_motion(uint32_t base, Mouse mouse) {
    while (mouse.x != 0 || mouse.y != 0 || mouse.buttons != old_mouse_button) {
        const int32_t limit = registers.mouse_reg_3.handler == MOUSE_EXTENDED ? 512 : 64;
        const int32_t x = std::clamp(mouse.x, -limit, limit - 1), y = std::clamp(mouse.y, -limit, limit - 1);
        mouse.x -= x;
        mouse.y -= y;
        const bool last = mouse.x == 0 && mouse.y == 0;
        if (last) old_mouse_button = mouse.buttons;
        send_mouse_packet(base, x, y);
        if (last) return;
    }
}

void deliver_position(uint32_t base, const Mouse &mouse) {
    if (mouse.x != old_mouse_x || mouse.y != old_mouse_y) {
        old_mouse_x = mouse.x;
        old_mouse_y = mouse.y;
        for (const uint32_t point : {MTemp, RawMouse}) {
            mac_wput(point, mouse.y);
            mac_wput(point + 2, mouse.x);
        }
        mac_bput(CrsrNew, mac_bget(CrsrCouple));
    }
    if (std::exchange(old_mouse_button, mouse.buttons) != mouse.buttons) send_mouse_packet(base, 0, 0);
}

// With the lock held.
Mouse take_mouse() {
    const Mouse mouse{mouse_x, mouse_y, mouse_button, relative_mouse};
    if (relative_mouse) mouse_x = mouse_y = 0;
    return mouse;
}

// These two take all that waits at once: a lock must not be held while 68k code runs.
std::vector<Mouse> take_mouse_history() {
    const std::lock_guard guard(mouse_lock);
    clicks.push_back(take_mouse());
    return std::exchange(clicks, {});
}

Bytes take_keys() {
    const std::lock_guard guard(key_lock);
    return std::exchange(key_buffer, {});
}

// The host's side

void report(QZ_mutex &lock, auto change) {
    {
        const std::lock_guard guard(lock);
        change();
    }
    raise_interrupt(IRQSRC_ADB);
}

void report_key(uint8_t code, bool down) {
    report(key_lock, [&] {
        key_buffer.push_back(down ? code : code | KEY_RELEASED);
        key_states[code & ~KEY_RELEASED] = down;
    });
}

void report_button(int button, bool down) {
    report(mouse_lock, [&] {
        if (mouse_button[button] == down) return;
        mouse_button[button] = down;
        clicks.push_back(take_mouse());
    });
}

}  // namespace

void ADBInit() {
    const std::lock_guard mouse_guard(mouse_lock), key_guard(key_lock);
    mouse_x = mouse_y = old_mouse_x = old_mouse_y = 0;
    mouse_button = old_mouse_button = {};
    relative_mouse = false;
    clicks.clear();
    key_buffer.clear();
    key_states.reset();
    registers = {};
}

void ADBExit() {
    take_mouse_history();
    take_keys();
}

void ADBOp(uint8_t op, uint32_t buffer) {
    const int address = op >> 4, command = op >> 2 & 3, reg = op & 3;
    if (command == 0 && reg == 0) {  // SendReset
        registers = {};
        return;
    }

    const bool mouse = address == registers.mouse_reg_3.address();
    const bool keyboard = address == registers.key_reg_3.address();
    if (command == TALK) put_counted(buffer, mouse ? mouse_talk(reg) : keyboard ? keyboard_talk(reg) : Bytes{});

    uint8_t data[3];
    if (command == LISTEN && (mouse || keyboard) && mac_blkget(data, buffer, sizeof data))
        (mouse ? mouse_listen : keyboard_listen)(reg, data[1], data[2]);
}

void ADBInterrupt() {
    const uint32_t base = mac_lget(ADBBase);
    if (base == 0 || base == 0xFFFFFFFF) return;

    // The keys are taken first, so that none typed after a click can overtake it.
    const Bytes keys = take_keys();
    for (const Mouse &mouse : take_mouse_history())
        mouse.relative ? deliver_motion(base, mouse) : deliver_position(base, mouse);
    // A packet has room for two keys. The power key alone fills both places.
    for (const uint8_t code : keys)
        send_packet(base, KEYBOARD_SERVICE, registers.key_reg_3, {code, code == POWER_KEY ? POWER_KEY : NO_KEY});

    mac_lput(base + PACKET, 0);
    mac_lput(base + PACKET + 4, 0);
}

void ADBKeyDown(uint8_t code) { report_key(code, true); }
void ADBKeyUp(uint8_t code) { report_key(code, false); }
void ADBMouseDown(int button) { report_button(button, true); }
void ADBMouseUp(int button) { report_button(button, false); }

void ADBMouseMoved(int32_t x, int32_t y) {
    report(mouse_lock, [&] {
        mouse_x = relative_mouse ? std::clamp(int64_t{mouse_x} + x, -MOST_MOTION, MOST_MOTION) : x;
        mouse_y = relative_mouse ? std::clamp(int64_t{mouse_y} + y, -MOST_MOTION, MOST_MOTION) : y;
    });
}

void ADBSetRelMouseMode(bool relative) {
    const std::lock_guard guard(mouse_lock);
    if (std::exchange(relative_mouse, relative) != relative) mouse_x = mouse_y = 0;
}
