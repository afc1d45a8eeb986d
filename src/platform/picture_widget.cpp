#include "platform/internal/picture_widget.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/internal/key_repeat.h"

namespace {

// X and Wayland both add this to Linux's key codes, and both put caps lock in this bit.
constexpr int SCAN_CODE_OFFSET = 8;
constexpr uint32_t NATIVE_CAPS_LOCK = 0x02;

// Repeating the top bits takes the brightest five-bit value to full brightness.
constexpr int widen(unsigned five_bits) { return (five_bits & 31) << 3 | (five_bits & 31) >> 2; }

template <typename Pixel>
void convert(const uint8_t *bits, QRgb *out, int width, auto color_of) {
    for (int x = 0; x < width; ++x) {
        Pixel pixel;
        std::memcpy(&pixel, bits + x * sizeof pixel, sizeof pixel);
        out[x] = color_of(pixel);
    }
}

}  // namespace

PictureWidget::PictureWidget(const PixelLayout &layout)
    : layout(layout),
      keyboard([this](const BMessage &message) { target.SendMessage(message); }),
      releases_are_real(repeat_keys_without_releases()),
      shown_bits(layout.size()),
      picture(layout.width, layout.height, QImage::Format_RGB32) {
    picture.fill(Qt::black);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void PictureWidget::attach(const BMessenger &window) {
    target = window;
    setFocus();
}

void PictureWidget::show_pixels(const uint8_t *bits, const ColorTable &colors) {
    const std::lock_guard guard(picture_mutex);
    if (picture.isNull()) return;

    std::array<QRgb, 256> table;
    std::ranges::transform(colors, table.begin(), [](auto color) { return qRgb(color.red, color.green, color.blue); });
    const bool recolored = std::exchange(shown_colors, table) != table;
    const size_t row_size = layout.bytes_per_row();
    int first = layout.height, last = -1;
    for (int y = 0; y < layout.height; ++y) {
        const size_t row = y * row_size;
        if (!recolored && std::memcmp(&shown_bits[row], bits + row, row_size) == 0) continue;
        std::memcpy(&shown_bits[row], bits + row, row_size);
        convert_row(y);
        first = std::min(first, y);
        last = y;
    }
    if (last >= 0)
        QMetaObject::invokeMethod(
            this, [=, this] { update_rows(first, last); }, Qt::QueuedConnection);
}

void PictureWidget::convert_row(int y) {
    const uint8_t *bits = &shown_bits[size_t(y) * layout.bytes_per_row()];
    auto *out = reinterpret_cast<QRgb *>(picture.scanLine(y));
    switch (layout.bits_per_pixel) {
    case 8: return convert<uint8_t>(bits, out, layout.width, [&](unsigned index) { return shown_colors[index]; });
    case 15:
        return convert<uint16_t>(bits, out, layout.width,
                                 [](unsigned p) { return qRgb(widen(p >> 10), widen(p >> 5), widen(p)); });
    case 16:
        // Vantor never sets the sixth bit of green. Counting it would give its white and greys a purple cast.
        return convert<uint16_t>(bits, out, layout.width,
                                 [](unsigned p) { return qRgb(widen(p >> 11), widen(p >> 6), widen(p)); });
    default: return convert<uint32_t>(bits, out, layout.width, [](uint32_t p) { return p | 0xFF000000; });
    }
}

// As large as fits, in the middle, with its proportions kept.
QRect PictureWidget::picture_area() const {
    const QSize scaled = QSize(layout.width, layout.height).scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled};
}

void PictureWidget::update_rows(int first, int last) {
    const QRect area = picture_area();
    const double scale = double(area.height()) / layout.height;
    const QRectF rows(area.x(), area.y() + first * scale, area.width(), (last - first + 1) * scale);
    update(rows.toAlignedRect().adjusted(0, -1, 0, 1));
}

void PictureWidget::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const QRect area = picture_area();
    for (const QRect &border : event->region() - area) painter.fillRect(border, Qt::black);

    // Without the hint for smooth scaling, Qt keeps every pixel sharp and its colour exact.
    const std::lock_guard guard(picture_mutex);
    painter.drawImage(area, picture);
}

bool PictureWidget::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: take_key(*static_cast<QKeyEvent *>(event)); return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // Qt has these three in the same bits as the host.
        set_buttons(static_cast<QMouseEvent *>(event)->buttons() &
                    (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton));
        return true;
    case QEvent::FocusOut:
        // The releases will go to whoever has the focus then.
        keyboard.release_all();
        set_buttons(0);
        break;
    default: break;
    }
    return QWidget::event(event);
}

// A repeat that comes without a release is a press of a held key, which the keyboard ignores.
void PictureWidget::take_key(const QKeyEvent &event) {
    const int key = int(event.nativeScanCode()) - SCAN_CODE_OFFSET;
    if (event.isAutoRepeat() && !releases_are_real) return;
    if (event.type() == QEvent::KeyRelease) return keyboard.release(key);
    keyboard.press(key, event.nativeModifiers() & NATIVE_CAPS_LOCK);
}

void PictureWidget::set_buttons(uint32_t now) {
    if (now != buttons) buttons_changed(now, std::exchange(buttons, now));
}
