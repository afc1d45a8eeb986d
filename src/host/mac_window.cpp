/*
 * Shows an 8-bit frame buffer in a window and hands the host's keys and mouse to the Mac. A thread
 * of its own sets the pace: when enough ticks have passed it looks at Scroll Lock and the cursor,
 * then either writes straight to the screen or posts MSG_DRAW, so that the message handler draws
 * through a bitmap. Palette and cursor wait under look_mutex until a refresh takes a copy. The
 * direct_ fields belong to whoever holds drawing_sem, which DirectConnected keeps while the screen
 * is out of reach.
 */
#include "host/mac_window.h"

#include <algorithm>
#include <span>
#include <utility>

#include "adb.h"
#include "alerts.h"
#include "host/display_settings.h"
#include "host/input_beos.h"
#include "platform/keyboard.h"
#include "prefs.h"
#include "sys.h"

namespace {

constexpr uint32_t MSG_DRAW = message_code("draw");
constexpr uint32_t MSG_MOUNT = message_code("moun");

constexpr bigtime_t TICK = 16666;
// With 12 ticks of 16666 microseconds, a window in the background is redrawn about five times a
// second.
constexpr int32_t BACKGROUND_FRAME_SKIP = 12;

int32_t chosen_frame_skip() { return std::max(PrefsFindInt32("frameskip"), 1); }

}  // namespace

void SysCreateVolumeMenu(BMenu &menu, uint32_t what) {
    for (const auto &name : SysRemovableVolumes()) menu.AddItem(name, what);
}

MacWindow::MacWindow(int32_t width, int32_t height, const uint8_t *mac_buffer, const BScreen &screen)
    : BDirectWindow(GetString(STR_WINDOW_TITLE), B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE),
      width(width),
      height(height),
      mac_buffer(mac_buffer),
      screen(screen),
      the_bitmap(width, height),
      main_view(the_bitmap.layout),
      frame_skip(chosen_frame_skip()) {
    MoveTo(80, 60);
    AddChild(main_view);
    build_menu();
    menu_bar.NeverTakeFocus();
    AddChild(menu_bar);

    // filter_func passes on the pointer's position in the window, not its movement, so ADB has to
    // take it as absolute.
    ADBSetRelMouseMode(false);
    SetFilter(filter_func);
    main_view.SetViewCursor(MacCursor);
    follow_scroll_lock();

    // The thread comes last because it uses the view, the title and the frozen flag without a lock
    // of their own.
    tick_thread = Thread("Window Redraw", 15, [this] { refresh_loop(); });
    Show();
}

MacWindow::~MacWindow() {
    tick_thread_active = false;
    // While direct access is stopped nobody releases the semaphore, so a thread waiting in refresh
    // has to be let go by closing it. The flag is cleared first, so that the thread then finds its
    // loop over.
    drawing_sem.close();
    tick_thread.wait_for_thread();
}

void MacWindow::build_menu() {
    BMenu &menu = menu_bar.AddSubmenu(GetString(STR_WINDOW_MENU));
    menu.AddItem(GetString(STR_WINDOW_ABOUT), B_ABOUT_REQUESTED);
    menu.AddSeparatorItem();

    BMenu &rates = menu.AddSubmenu(GetString(STR_WINDOW_REFRESH));
    rates.SetRadioMode(true);
    for (const auto &rate : REFRESH_RATES)
        rates.AddItem(GetString(rate.label), rate.what).SetMarked(rate.frame_skip == frame_skip);

    SysCreateVolumeMenu(menu.AddSubmenu(GetString(STR_WINDOW_MOUNT)), MSG_MOUNT);
}

void MacWindow::set_palette(const ColorTable &colors) {
    const std::lock_guard guard(look_mutex);
    look.palette = colors;
    // Only draw_direct reads the map, so it is left alone where direct drawing is not supported.
    if (screen.supports_direct)
        std::ranges::transform(colors, look.index_map.begin(), [&](auto color) { return screen.IndexForColor(color); });
}

void MacWindow::set_cursor(const BCursor &cursor) {
    const std::lock_guard guard(look_mutex);
    look.cursor = cursor;
}

MacWindow::Look MacWindow::current_look() {
    const std::lock_guard guard(look_mutex);
    return look;
}

void MacWindow::MessageReceived(const BMessage &message) {
    if (const auto *rate = std::ranges::find(REFRESH_RATES, message.what, &RefreshRate::what);
        rate != std::end(REFRESH_RATES)) {
        frame_skip = rate->frame_skip;
        return PrefsReplaceInt32("frameskip", rate->frame_skip);
    }
    switch (message.what) {
    // One drawing shows the buffer as it is now, so requests that piled up meanwhile are dropped.
    case MSG_DRAW: DiscardMessages(MSG_DRAW); return draw_bitmap();
    case MSG_MOUNT:
        if (message.source) SysMountVolume(message.source->label);
        return;
    case B_ABOUT_REQUESTED: return ShowAboutWindow();
    default: return BDirectWindow::MessageReceived(message);
    }
}

void MacWindow::WindowActivated(bool active) { frame_skip = active ? chosen_frame_skip() : BACKGROUND_FRAME_SKIP; }

void MacWindow::DirectConnected(const direct_buffer_info &info) {
    const uint32_t state = info.buffer_state & B_DIRECT_MODE_MASK;
    if (state != B_DIRECT_START && state != B_DIRECT_STOP && state != B_DIRECT_MODIFY) return;

    // A stop takes the semaphore and keeps it, a modify takes it just for the update, and a start
    // finds it already held. A second stop in a row must not acquire again, or it would wait for
    // itself.
    if (!drawing_stopped) drawing_sem.acquire();
    drawing_stopped = state == B_DIRECT_STOP;
    if (drawing_stopped) return;

    const clipping_rect &bounds = info.window_bounds;
    // With top 60, left 80, 1024 bytes a row and 8 bits a pixel, the window starts 60 * 1024 + 80
    // = 61520 bytes in.
    direct_bits = info.bits + bounds.top * info.bytes_per_row + bounds.left * info.bits_per_pixel / 8;
    direct_bytes_per_row = info.bytes_per_row;
    direct_format = info.pixel_format;
    // draw_direct does no clipping, so it may run only when a single rectangle covers the whole
    // window.
    direct_unclipped = info.clip_list_count == 1 && info.clip_bounds == bounds;
    drawing_sem.release();
}

void MacWindow::refresh_loop() {
    for (int32_t tick_counter = 1; tick_thread_active; ++tick_counter) {
        // The counter goes back to 0 and the loop's increment makes it 1, so a frame skip of 2
        // refreshes on every second tick.
        if (tick_counter >= frame_skip) {
            tick_counter = 0;
            follow_scroll_lock();
            follow_cursor();
            if (!frozen) refresh();
        }
        snooze(TICK);
    }
}

void MacWindow::follow_scroll_lock() {
    const bool on = modifiers() & B_SCROLL_LOCK;
    if (std::exchange(frozen, on) != on) SetTitle(GetString(on ? STR_WINDOW_FROZEN : STR_WINDOW_TITLE));
}

void MacWindow::follow_cursor() {
    const BCursor cursor = current_look().cursor;
    if (std::exchange(MacCursor, cursor) != cursor) main_view.SetViewCursor(cursor);
}

void MacWindow::refresh() {
    if (!screen.supports_direct) return PostMessage(MSG_DRAW);

    if (!drawing_sem.acquire()) return;
    if (direct_unclipped && direct_format == B_CMAP8) {
        draw_direct();
    } else {
        PostMessage(MSG_DRAW);
    }
    drawing_sem.release();
}

void MacWindow::draw_direct() {
    const auto index_map = current_look().index_map;
    const ScanOut scan_out;
    for (int32_t y = 0; y < height; ++y)
        std::ranges::transform(std::span(mac_buffer + y * width, width), direct_bits + y * direct_bytes_per_row,
                               [&](uint8_t pixel) { return index_map[pixel]; });
}

// The bitmap takes the Mac's colour table as its own, so the pixels need no mapping.
void MacWindow::draw_bitmap() {
    the_bitmap.colors = current_look().palette;
    const ScanOut scan_out;
    for (int32_t y = 0; y < height; ++y) std::copy_n(mac_buffer + y * width, width, the_bitmap.Row(y));
    main_view.DrawBitmapAsync(the_bitmap);
}
