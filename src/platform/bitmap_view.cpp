#include "platform/bitmap_view.h"

#include <QMouseEvent>
#include <algorithm>

#include "platform/internal/picture_widget.h"
#include "platform/window_server.h"

namespace {

class BitmapWidget : public PictureWidget {
public:
    explicit BitmapWidget(const PixelLayout &layout) : PictureWidget(layout) {
        setFixedSize(layout.width, layout.height);
        setMouseTracking(true);
    }

private:
    bool event(QEvent *event) override {
        // A click can come without a move before it, as when the window has just opened under the pointer.
        if (const auto *mouse = dynamic_cast<QSinglePointEvent *>(event)) {
            const BPoint where{int32_t(mouse->position().x()), int32_t(mouse->position().y())};
            target.SendMessage({.what = B_MOUSE_MOVED, .where = where});
        }
        return PictureWidget::event(event);
    }

    void buttons_changed(uint32_t now, uint32_t before) override {
        target.SendMessage({.what = now & ~before ? B_MOUSE_DOWN : B_MOUSE_UP, .buttons = now});
    }
};

QImage cursor_image(const BCursor &cursor) {
    QImage image(cursor.size, cursor.size, QImage::Format_ARGB32);
    for (int y = 0; y < cursor.size; ++y) {
        for (int x = 0; x < cursor.size; ++x) {
            const auto is_set = [&](const auto &bits) { return bits[y * 2 + x / 8] & 0x80 >> x % 8; };
            // A pixel outside the mask ought to invert the screen. Black is the nearest that a desktop offers.
            image.setPixelColor(x, y,
                                is_set(cursor.image)  ? Qt::black
                                : is_set(cursor.mask) ? Qt::white
                                                      : Qt::transparent);
        }
    }
    return image;
}

}  // namespace

BitmapView::BitmapView(const PixelLayout &layout) : BView([&] { return new BitmapWidget(layout); }) {}

void BitmapView::DrawBitmapAsync(const BBitmap &bitmap) {
    static_cast<PictureWidget *>(widget)->show_pixels(bitmap.bits.data(), bitmap.colors);
}

void BitmapView::SetViewCursor(const BCursor &cursor) {
    on_window_thread([&] {
        const qreal ratio = widget->devicePixelRatio();
        QImage image = cursor_image(cursor).scaled(QSize(cursor.size, cursor.size) * ratio);
        image.setDevicePixelRatio(ratio);
        const auto inside = [&](int place) { return std::min(place, cursor.size - 1); };
        widget->setCursor(QCursor(QPixmap::fromImage(image), inside(cursor.hot_column), inside(cursor.hot_row)));
    });
}

void BitmapView::AttachedToWindow(const BMessenger &window) { static_cast<PictureWidget *>(widget)->attach(window); }
