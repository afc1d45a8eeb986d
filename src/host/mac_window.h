// The Mac's screen in a window, with a menu bar below it.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/bitmap_view.h"
#include "platform/direct_window.h"
#include "platform/menu.h"

// Adds an item for each open drive whose medium can be changed.
void SysCreateVolumeMenu(BMenu &menu, uint32_t what);

class MacWindow : public BDirectWindow {
public:
    // Shows `mac_buffer`, 8-bit pixels in rows of `width` bytes, which must outlive the window.
    MacWindow(int32_t width, int32_t height, const uint8_t *mac_buffer, const BScreen &screen = {});
    ~MacWindow() override;

    // From any thread. They show at the next refresh.
    void set_palette(const ColorTable &colors);
    void set_cursor(const BCursor &cursor);

    void MessageReceived(const BMessage &message) override;
    void WindowActivated(bool active) override;
    void DirectConnected(const direct_buffer_info &info) override;

private:
    // What the Mac has set besides the pixels.
    struct Look {
        ColorTable palette{};
        std::array<uint8_t, 256> index_map{};  // the screen's nearest entry for each of the Mac's
        BCursor cursor;
    };

    void build_menu();
    Look current_look();
    void refresh_loop();
    void follow_scroll_lock();
    void follow_cursor();
    void refresh();
    void draw_direct();
    void draw_bitmap();

    const int32_t width, height;
    const uint8_t *const mac_buffer;
    const BScreen screen;
    BBitmap the_bitmap;
    BitmapView main_view;
    BMenuBar menu_bar;

    std::mutex look_mutex;
    Look look;

    // Held from the start, and for as long as the screen's frame buffer is out of reach.
    Semaphore drawing_sem{"direct frame buffer access", 0};
    bool drawing_stopped = true;
    // The window's place in that frame buffer.
    uint8_t *direct_bits = nullptr;
    int32_t direct_bytes_per_row = 0;
    int32_t direct_format = 0;
    bool direct_unclipped = false;

    std::atomic<int32_t> frame_skip;  // every so many ticks there is a refresh
    std::atomic<bool> tick_thread_active = true;
    bool frozen = false;
    BCursor MacCursor;  // as the view shows it
    Thread tick_thread;
};
