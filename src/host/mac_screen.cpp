#include "host/mac_screen.h"

#include <algorithm>
#include <utility>

#include "adb.h"
#include "host/input_beos.h"
#include "user_strings.h"

namespace {

constexpr bigtime_t POLL_INTERVAL = 16667;
constexpr bigtime_t LOCK_TIMEOUT = 200000;
// A few ticks. A Mac that is starting up, or has crashed, takes none at all.
constexpr bigtime_t STOP_TIMEOUT = 50000;

// The mouse goes back here after each poll, so that it never meets an edge.
constexpr BPoint MOUSE_HOME = {320, 240};

}  // namespace

MacScreen::MacScreen(const GraphicsCard &card, Semaphore &mac_os_lock)
    : BWindowScreen(GetString(STR_WINDOW_TITLE), card), mac_os_lock(mac_os_lock) {
    ADBSetRelMouseMode(true);
    SetFilter(filter_func);
    SetMousePosition(MOUSE_HOME);
    tick_thread = Thread("Polling sucks...", 15, [this] { polling_loop(); });
    Show();
}

MacScreen::~MacScreen() {
    tick_thread.wait_for_thread();
    resume_mac();
}

void MacScreen::Quit() {
    quitting = true;
    BWindowScreen::Quit();
}

void MacScreen::set_palette(const ColorTable &colors) {
    const std::lock_guard guard(palette_mutex);
    palette = colors;
    palette_changed = true;
}

void MacScreen::ScreenConnected(bool active) {
    screen_active = active;
    active ? resume_mac() : stop_mac();
}

void MacScreen::stop_mac() {
    if (mac_stopped || !mac_os_lock.acquire(STOP_TIMEOUT)) return;
    mac_stopped = true;
    const ScanOut scan_out;
    frame_backup.assign(card.frame_buffer(), card.frame_buffer() + card.mode.size());
}

void MacScreen::resume_mac() {
    if (!std::exchange(mac_stopped, false)) return;
    std::ranges::copy(std::exchange(frame_backup, {}), card.frame_buffer());
    mac_os_lock.release();
}

void MacScreen::polling_loop() {
    while (!quitting) {
        snooze(POLL_INTERVAL);
        if (!LockWithTimeout(LOCK_TIMEOUT)) continue;
        // A Mac that missed the moment of hiding is stopped as soon as it does reach a tick.
        screen_active ? poll() : stop_mac();
        Unlock();
    }
}

void MacScreen::poll() {
    if (const std::lock_guard guard(palette_mutex); std::exchange(palette_changed, false)) SetColorList(palette);

    const auto [where, buttons] = GetMouse();
    SetMousePosition(MOUSE_HOME);
    ADBMouseMoved(where.x - MOUSE_HOME.x, where.y - MOUSE_HOME.y);
    for (int button = 0; button < ADB_MOUSE_BUTTONS; ++button)
        buttons >> button & 1 ? ADBMouseDown(button) : ADBMouseUp(button);
}
