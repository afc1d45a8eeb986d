// The Mac on the full screen, drawing straight into the graphics card's frame buffer.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/window_screen.h"

class MacScreen : public BWindowScreen {
public:
    // Whoever holds `mac_os_lock` stops the Mac at its next tick. The screen holds it from the start, and releases it
    // when it is first connected.
    MacScreen(const GraphicsCard &card, Semaphore &mac_os_lock);
    ~MacScreen() override;

    // From any thread. The card gets it at the next poll.
    void set_palette(const ColorTable &colors);

    void Quit() override;
    void ScreenConnected(bool active) override;

private:
    void polling_loop();
    void poll();
    void stop_mac();
    void resume_mac();

    Semaphore &mac_os_lock;

    // Under the window's lock.
    bool screen_active = false;
    bool mac_stopped = true;
    std::vector<uint8_t> frame_backup;

    std::mutex palette_mutex;
    ColorTable palette{};
    bool palette_changed = false;

    std::atomic<bool> quitting = false;
    Thread tick_thread;
};
