// Views that arrange other views. They grow with the desktop's font, and do not own their children.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

class BGroupView : public BView {
public:
    // A column has a margin, and a row has none.
    enum class Direction { column, row };

    explicit BGroupView(Direction direction);

    // Before the window has this view.
    void AddChild(BView &child);
    // Spare room goes here.
    void AddGlue();
    // In lines of text, so that a shape drawn for one font suits them all.
    void SetMinimumWidth(int line_heights);

private:
    void AttachedToWindow(const BMessenger &window) override;

    std::vector<BView *> children;
};

class BTabView : public BView {
public:
    BTabView();

    // Before the window has this view.
    void AddTab(const std::string &label, BView &pane);

private:
    void AttachedToWindow(const BMessenger &window) override;

    std::vector<BView *> panes;
};
