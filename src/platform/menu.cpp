/*
 * Builds Qt menus from a tree of items and sends a message when one is chosen. The items stay the
 * source of truth: Qt's actions refer back to them for their marks and for what to send, so the
 * items must outlive the widgets. Filling happens once, when the bar is attached to its window,
 * and goes down through the submenus.
 */
#include "platform/menu.h"

#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>

#include "platform/window_server.h"

namespace {

// Qt takes a single ampersand as the mark of a mnemonic.
QString plain_label(const std::string &label) { return QString::fromStdString(label).replace("&", "&&"); }

// Qt gets the item's mark afresh each time the menu opens.
void show_mark(QAction &action, const BMenuItem &item, QMenu &menu) {
    QObject::connect(&menu, &QMenu::aboutToShow, &action, [&action, &item] {
        // An unmarked item is not even checkable, so no empty box is drawn beside it.
        action.setCheckable(item.IsMarked());
        action.setChecked(item.IsMarked());
    });
}

// The desktop's style decides whether a menu bar can have the keyboard while none of its menus is open.
struct StyleWithoutBarFocus : QProxyStyle {
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override {
        return hint == SH_MenuBar_AltKeyNavigation ? 0 : QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

BMenuItem::BMenuItem(BMenu &menu, std::string label, uint32_t what, char shortcut)
    : label(std::move(label)), what(what), shortcut(shortcut), menu(menu) {}

// Defined here because BMenu, which the item owns through `submenu`, is still incomplete where the
// header declares the item.
BMenuItem::~BMenuItem() = default;

void BMenuItem::SetMarked(bool mark) {
    if (mark && menu.radio_mode)
        for (auto &item : menu.items) item.marked = false;
    marked = mark;
}

void BMenuItem::Invoke(const BMessenger &target) {
    // The mark is set before the message goes out, so the receiver already finds the new choice.
    if (menu.radio_mode) SetMarked(true);
    target.SendMessage({.what = what, .source = this});
}

BMenuItem &BMenu::AddItem(std::string label, uint32_t what, char shortcut) {
    // A deque does not move its items as it grows at the end, so references handed out earlier
    // stay valid.
    return items.emplace_back(*this, std::move(label), what, shortcut);
}

BMenu &BMenu::AddSubmenu(std::string label) {
    return *(AddItem(std::move(label), 0).submenu = std::make_unique<BMenu>());
}

void BMenu::fill_widget(QWidget &widget, const BMessenger &target) {
    for (auto &item : items) {
        if (item.submenu) {
            auto *submenu = new QMenu(plain_label(item.label), &widget);
            item.submenu->fill_widget(*submenu, target);
            submenu->setEnabled(!submenu->isEmpty());
            widget.addAction(submenu->menuAction());
            continue;
        }
        QAction *action = widget.addAction(plain_label(item.label));
        // A submenu has code 0 as well, but was dealt with above, so 0 means a separator here.
        action->setSeparator(item.what == 0);
        if (item.shortcut) action->setShortcut(Qt::CTRL | Qt::Key(item.shortcut));
        if (auto *menu = qobject_cast<QMenu *>(&widget)) show_mark(*action, item, *menu);
        // The target is copied, but the item is held by reference.
        QObject::connect(action, &QAction::triggered, [&item, target] { item.Invoke(target); });
    }
}

BMenuBar::BMenuBar()
    : BView([] {
          auto *bar = new QMenuBar;
          bar->setNativeMenuBar(false);
          return bar;
      }) {}

void BMenuBar::NeverTakeFocus() {
    on_window_thread([&] {
        auto *style = new StyleWithoutBarFocus;
        // setStyle does not take ownership, so the widget is made the parent and deletes the style
        // with itself.
        style->setParent(widget);
        widget->setStyle(style);
    });
}

void BMenuBar::AttachedToWindow(const BMessenger &window) { fill_widget(*widget, window); }
