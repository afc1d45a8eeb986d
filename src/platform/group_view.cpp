#include "platform/group_view.h"

#include <QBoxLayout>
#include <QShortcut>
#include <QTabWidget>
#include <algorithm>

#include "platform/internal/form.h"
#include "platform/window_server.h"

namespace {

QBoxLayout &box_of(QWidget *group) { return *static_cast<QBoxLayout *>(group->layout()); }

void line_up_labels(const QWidget &group) {
    std::vector<QLabel *> labels;
    int widest = 0;
    for (QWidget *control : group.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (auto *label = dynamic_cast<FieldLabel *>(control->findChild<QLabel *>({}, Qt::FindDirectChildrenOnly))) {
            labels.push_back(label);
            widest = std::max(widest, label->sizeHint().width());
        }
    }
    for (QLabel *label : labels) label->setMinimumWidth(widest);
}

}  // namespace

BGroupView::BGroupView(Direction direction)
    : BView([direction] {
          auto *group = new QWidget;
          const bool row = direction == Direction::row;
          auto *box = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, group);
          if (row) box->setContentsMargins({});
          return group;
      }) {}

void BGroupView::AddChild(BView &child) {
    children.push_back(&child);
    on_window_thread([&] { box_of(widget).addWidget(child.widget); });
}

void BGroupView::AddGlue() {
    on_window_thread([&] { box_of(widget).addStretch(); });
}

void BGroupView::SetMinimumWidth(int line_heights) {
    on_window_thread([&] { box_of(widget).addStrut(line_heights * widget->fontMetrics().height()); });
}

void BGroupView::AttachedToWindow(const BMessenger &window) {
    for (BView *child : children) child->AttachedToWindow(window);
    line_up_labels(*widget);
}

BTabView::BTabView()
    : BView([] {
          auto *tabs = new QTabWidget;
          tabs->setUsesScrollButtons(false);
          // The tabs hear these keys themselves, but only from controls that pass them on.
          for (const auto &[keys, step] : {std::pair(QKeySequence::NextChild, 1), {QKeySequence::PreviousChild, -1}}) {
              new QShortcut(keys, tabs, [tabs, step] {
                  tabs->setCurrentIndex((tabs->currentIndex() + step + tabs->count()) % tabs->count());
              });
          }
          return tabs;
      }) {}

void BTabView::AddTab(const std::string &label, BView &pane) {
    panes.push_back(&pane);
    on_window_thread([&] { static_cast<QTabWidget *>(widget)->addTab(pane.widget, QString::fromStdString(label)); });
}

void BTabView::AttachedToWindow(const BMessenger &window) {
    for (BView *pane : panes) pane->AttachedToWindow(window);
}
