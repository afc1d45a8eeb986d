// Opens the display that the settings ask for, and owns the frame buffer behind it.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "alerts.h"
#include "host/display_settings.h"
#include "host/mac_screen.h"
#include "host/mac_window.h"
#include "mac_memory.h"
#include "platform/window_server.h"
#include "video.h"

namespace {

// The current cursor, in low memory
constexpr uint32_t CursorImage = 0x0844, CursorMask = 0x0864, CursorHotRow = 0x0885, CursorHotColumn = 0x0887;

// QuickDraw's coordinates are signed words, and the top two bits of its row length are flags.
constexpr int32_t MAX_WIDTH = 0x3FFF, MAX_HEIGHT = 0x7FFF;

// The Mac's until VideoExit, even when the display closes sooner.
std::shared_ptr<Area> frame_buffer;

// A gate that the "MacOS" thread passes on every tick.
std::optional<Semaphore> mac_os_lock;

// At most one of the two is open. An alert on any thread may close the full screen.
std::mutex display_mutex;
MacWindow *the_window;
MacScreen *the_screen;

template <typename Display>
void close_display(Display *&display) {
    std::unique_lock guard(display_mutex);
    if (!display) return;
    const BMessenger messenger = std::exchange(display, nullptr)->Messenger();
    guard.unlock();
    messenger.QuitAndWait();
}

FrameLayout frame_layout(int bits_per_pixel) {
    switch (bits_per_pixel) {
    case 15: return FRAME_HOST_555;
    case 16: return FRAME_HOST_565;
    case 32: return FRAME_HOST_888;
    default: return FRAME_DIRECT;
    }
}

void publish_frame_buffer(std::shared_ptr<Area> memory, const PixelLayout &mode, uint32_t bytes_per_row) {
    frame_buffer = std::move(memory);
    set_video_monitor(mode.width, mode.height, bytes_per_row, mode.bits_per_pixel);
    VideoMonitor.frame_base_mac = MAC_FRAME_ADDRESS;
    MacFrameBaseHost = frame_buffer->base();
    MacFrameSize = bytes_per_row * mode.height;
    MacFrameLayout = frame_layout(mode.bits_per_pixel);
}

PixelLayout window_size(const ScreenSetting &setting) {
    const long width = setting.width, height = setting.height;
    if (width >= 1 && width <= MAX_WIDTH && height >= 1 && height <= MAX_HEIGHT)
        return {int32_t(width), int32_t(height), 8};

    std::printf("WARNING: The Mac cannot have a screen of %ld x %ld pixels, using %d x %d.\n", width, height,
                ScreenSetting::DEFAULT_WIDTH, ScreenSetting::DEFAULT_HEIGHT);
    return {ScreenSetting::DEFAULT_WIDTH, ScreenSetting::DEFAULT_HEIGHT, 8};
}

bool open_window(const PixelLayout &mode) {
    auto memory = Area::create("Macintosh frame buffer", frame_allocation_size(mode.width * mode.height));
    if (!memory) return false;
    publish_frame_buffer(std::move(memory), mode, mode.width);

    const std::lock_guard guard(display_mutex);
    the_window = new MacWindow(mode.width, mode.height, MacFrameBaseHost);
    return true;
}

bool open_screen(int mode_bit) {
    const auto card = GraphicsCard::open(1u << (mode_bit & 31));
    if (!card || frame_allocation_size(card->mode.size()) > GraphicsCard::MEMORY_SIZE) return false;
    publish_frame_buffer(card->memory, card->mode, card->mode.bytes_per_row());

    const std::lock_guard guard(display_mutex);
    the_screen = new MacScreen(*card, *mac_os_lock);
    return mac_os_lock->acquire();
}

BCursor mac_cursor() {
    BCursor cursor{.hot_row = uint8_t(mac_bget(CursorHotRow)), .hot_column = uint8_t(mac_bget(CursorHotColumn))};
    mac_blkget(cursor.image.data(), CursorImage, cursor.image.size());
    mac_blkget(cursor.mask.data(), CursorMask, cursor.mask.size());
    return cursor;
}

}  // namespace

bool VideoInit(bool /*classic*/) {
    if (!display_available()) return false;
    mac_os_lock.emplace("MacOS Frame Buffer Lock", 0);

    const ScreenSetting setting = read_screen_setting();
    const bool opened = setting.full_screen ? open_screen(setting.mode_bit) : open_window(window_size(setting));
    if (!opened) ErrorAlert(STR_SCREEN_OPEN_FAILED);
    return opened;
}

void VideoExit() {
    close_display(the_window);
    close_display(the_screen);
    mac_os_lock.reset();

    VideoModes.clear();
    VideoMonitor = {};
    MacFrameBaseHost = nullptr;
    MacFrameSize = 0;
    MacFrameLayout = FRAME_UNMAPPED;
    frame_buffer.reset();
}

void VideoQuitFullScreen() { close_display(the_screen); }

void VideoInterrupt() {
    if (!mac_os_lock) return;
    mac_os_lock->release();
    mac_os_lock->acquire();

    // Read here and not by the refresh thread, which keeps out of Mac RAM. This runs only once Mac OS is up.
    const std::lock_guard guard(display_mutex);
    if (the_window) the_window->set_cursor(mac_cursor());
}

void video_set_palette(const VideoPalette &palette, int /*count*/) {
    ColorTable colors;
    std::ranges::transform(palette, colors.begin(), [](VideoColor c) { return rgb_color{c.red, c.green, c.blue}; });

    const std::lock_guard guard(display_mutex);
    if (the_window) the_window->set_palette(colors);
    if (the_screen) the_screen->set_palette(colors);
}

// Each display has one mode only.
void video_switch_to_mode(const video_mode & /*mode*/) {}

void with_writable_rom(const std::function<void()> &change) {
    set_area_protection(ROMBaseHost, Protection::read_write);
    change();
    set_area_protection(ROMBaseHost, Protection::read_only);
}
