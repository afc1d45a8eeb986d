// What the bitmap view and the full screen share: a picture that stays up, and a keyboard that reports every key.
#pragma once

#include <QImage>
#include <QWidget>
#include <mutex>

#include "platform/keyboard.h"
#include "platform/pixels.h"
#include "platform/window.h"

class PictureWidget : public QWidget {
public:
    explicit PictureWidget(const PixelLayout &layout);

    // From any thread. Only the rows that have changed are converted and painted.
    void show_pixels(const uint8_t *bits, const ColorTable &colors);

    void attach(const BMessenger &window);

protected:
    bool event(QEvent *event) override;
    // `now` and `before` differ.
    virtual void buttons_changed(uint32_t now, uint32_t before) = 0;

    BMessenger target;

private:
    void paintEvent(QPaintEvent *event) override;
    void convert_row(int y);
    void update_rows(int first, int last);
    void take_key(const QKeyEvent &event);
    void set_buttons(uint32_t now);
    QRect picture_area() const;

    const PixelLayout layout;
    Keyboard keyboard;
    const bool releases_are_real;
    uint32_t buttons = 0;

    std::mutex picture_mutex;
    std::vector<uint8_t> shown_bits;
    std::array<QRgb, 256> shown_colors{};
    QImage picture;
};
