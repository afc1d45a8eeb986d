// Menus. Fill one completely before it goes into a window; after that only the marks may change.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "platform/window.h"

class BMenu;

class BMenuItem {
public:
    BMenuItem(BMenu &menu, std::string label, uint32_t what, char shortcut);
    ~BMenuItem();

    bool IsMarked() const { return marked; }
    // In radio mode a new mark takes the old one away.
    void SetMarked(bool mark);

    // Does what choosing the item does: marks it in radio mode, and sends its message with itself as the source.
    void Invoke(const BMessenger &target);

    const std::string label;
    const uint32_t what;  // 0 for a separator or a submenu
    const char shortcut;  // a letter that chooses it with the desktop's shortcut key, or 0

private:
    BMenu &menu;
    std::unique_ptr<BMenu> submenu;
    std::atomic<bool> marked = false;

    friend class BMenu;
};

class BMenu {
public:
    BMenu() = default;
    BMenu(const BMenu &) = delete;

    BMenuItem &AddItem(std::string label, uint32_t what, char shortcut = 0);
    BMenu &AddSubmenu(std::string label);
    void AddSeparatorItem() { AddItem("", 0); }
    void SetRadioMode(bool on) { radio_mode = on; }

    std::deque<BMenuItem> &Items() { return items; }

protected:
    // For the layer's own classes, on the window server's thread: puts the items into a menu or a menu bar.
    void fill_widget(QWidget &widget, const BMessenger &target);

private:
    std::deque<BMenuItem> items;
    bool radio_mode = false;

    friend class BMenuItem;
};

// Its submenus stand in a row.
class BMenuBar : public BMenu, public BView {
public:
    BMenuBar();

    // For a window whose view wants every key. Alt does not lead to the bar, and Esc in a menu does not stop there.
    void NeverTakeFocus();

private:
    void AttachedToWindow(const BMessenger &window) override;
};
