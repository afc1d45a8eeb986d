#include "platform/window_screen.h"

#include <QBasicTimer>
#include <QLayout>
#include <deque>

#include "platform/internal/picture_widget.h"
#include "platform/window_server.h"

namespace {

constexpr int FRAME_MILLISECONDS = 16;

std::optional<PixelLayout> mode_of(uint32_t space) {
    for (const auto &size : SCREEN_SIZES)
        for (size_t i = 0; i < std::size(SCREEN_DEPTHS); ++i)
            if (space == 1u << size.space_bit[i]) return PixelLayout{size.width, size.height, SCREEN_DEPTHS[i]};
    return {};
}

}  // namespace

std::optional<GraphicsCard> GraphicsCard::open(uint32_t space) {
    const auto mode = mode_of(space);
    if (!mode) return {};
    auto memory = Area::create("frame buffer", MEMORY_SIZE);
    if (!memory) return {};
    return GraphicsCard{*mode, std::move(memory)};
}

// Lives on the window server's thread.
class BWindowScreen::Monitor : public PictureWidget {
public:
    explicit Monitor(const GraphicsCard &card) : PictureWidget(card.mode), frame_buffer(card.frame_buffer()) {
        setCursor(Qt::BlankCursor);
        refresh.start(FRAME_MILLISECONDS, Qt::PreciseTimer, this);
    }

    Mouse poll_mouse() {
        follow_pointer();
        if (!button_changes.empty()) {
            mouse.buttons = button_changes.front();
            button_changes.pop_front();
        }
        return mouse;
    }

    ColorTable colors{};
    Mouse mouse{};

private:
    void timerEvent(QTimerEvent *) override {
        const ScanOut scan_out;
        show_pixels(frame_buffer, colors);
    }

    void buttons_changed(uint32_t now, uint32_t) override { button_changes.push_back(now); }

    // The mouse that we report only follows the desktop's hidden pointer. Moving that pointer can swallow some of the
    // user's motion, so it is fetched back only when it strays towards an edge.
    void follow_pointer() {
        if (!isActiveWindow()) return last_seen.reset();

        const QPoint now = QCursor::pos();
        const QPoint motion = now - last_seen.value_or(now);
        mouse.where.x += motion.x();
        mouse.where.y += motion.y();
        last_seen = now;

        const QPoint centre = mapToGlobal(rect().center());
        if ((now - centre).manhattanLength() < height() / 8) return;
        QCursor::setPos(centre);
        last_seen = QCursor::pos();
    }

    const uint8_t *const frame_buffer;
    QBasicTimer refresh;
    std::optional<QPoint> last_seen;
    std::deque<uint32_t> button_changes;
};

BWindowScreen::BWindowScreen(const std::string &title, GraphicsCard new_card)
    : BWindow(title, B_NOT_CLOSABLE), card(std::move(new_card)) {
    on_window_thread([&] {
        monitor = new Monitor(card);
        frame->layout()->addWidget(monitor);
        monitor->attach(Messenger());
        frame->setWindowState(Qt::WindowFullScreen);
    });
    // The desktop may keep the focus from a new window, and the first connection must not wait for it.
    PostMessage({.what = B_WINDOW_ACTIVATED, .active = true});
}

BWindowScreen::~BWindowScreen() {
    on_window_thread([&] { delete monitor; });
}

void BWindowScreen::SetColorList(const ColorTable &colors) {
    on_window_thread([&] { monitor->colors = colors; });
}

BWindowScreen::Mouse BWindowScreen::GetMouse() {
    Mouse mouse;
    on_window_thread([&] { mouse = monitor->poll_mouse(); });
    return mouse;
}

void BWindowScreen::SetMousePosition(BPoint where) {
    on_window_thread([&] { monitor->mouse.where = where; });
}

void BWindowScreen::WindowActivated(bool active) {
    if (std::exchange(connected, active) != active) ScreenConnected(active);
}
