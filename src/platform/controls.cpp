#include "platform/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <algorithm>

#include "platform/internal/form.h"
#include "platform/window_server.h"

namespace {

// Offers the events of `watched` to a function, which returns true for those it has dealt with.
class EventFilter : public QObject {
public:
    EventFilter(QObject &watched, QObject &owner, std::function<bool(QEvent &)> take)
        : QObject(&owner), take(std::move(take)) {
        watched.installEventFilter(this);
    }

private:
    bool eventFilter(QObject *, QEvent *event) override { return take(*event); }

    const std::function<bool(QEvent &)> take;
};

bool is_press_of(const QEvent &event, std::initializer_list<int> keys) {
    return event.type() == QEvent::KeyPress && std::ranges::count(keys, static_cast<const QKeyEvent &>(event).key());
}

std::vector<std::string> dropped_files(const QDropEvent &drop) {
    std::vector<std::string> paths;
    for (const QUrl &url : drop.mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

// The widget of this type that a control is, or holds.
template <typename Widget>
Widget &part(QWidget *control) {
    auto *whole = qobject_cast<Widget *>(control);
    return whole ? *whole : *control->findChild<Widget *>();
}

// Asks on the window server's thread.
template <typename Question>
auto ask(Question question) {
    decltype(question()) answer;
    on_window_thread([&] { answer = question(); });
    return answer;
}

QWidget *labelled(const std::string &label, QWidget *field, bool half_width = false) {
    auto *control = new QWidget;
    auto *row = new QHBoxLayout(control);
    row->setContentsMargins({});
    auto *caption = new FieldLabel(QString::fromStdString(label));
    row->addWidget(caption);
    row->addWidget(field, 1);
    if (half_width) row->addStretch(2);
    field->setAccessibleName(caption->text());
    control->setFocusProxy(field);
    return control;
}

}  // namespace

BControl::BControl(const std::string &name, uint32_t what, const std::function<QWidget *()> &create)
    : BView(create), what(what) {
    on_window_thread([&] { widget->setObjectName(name.c_str()); });
}

void BControl::SetEnabled(bool enabled) {
    on_window_thread([&] { widget->setEnabled(enabled); });
}

void BControl::SetHidden(bool hidden) {
    on_window_thread([&] { widget->setHidden(hidden); });
}

void BControl::MakeFocus() {
    on_window_thread([&] { widget->setFocus(); });
}

void BControl::accept_drops(QWidget &receiver) {
    receiver.setAcceptDrops(true);
    new EventFilter(receiver, receiver, [this](QEvent &event) {
        const QEvent::Type type = event.type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
        auto &drop = static_cast<QDropEvent &>(event);
        const std::vector<std::string> files = dropped_files(drop);
        if (files.empty()) return false;

        // Never a move: the sender would delete the file.
        drop.setDropAction(Qt::CopyAction);
        drop.accept();
        if (type == QEvent::Drop) target.SendMessage({.what = B_SIMPLE_DATA, .refs = files, .view = this});
        return true;
    });
}

BButton::BButton(const std::string &name, const std::string &label, uint32_t what)
    : BControl(name, what, [&] { return new QPushButton(QString::fromStdString(label)); }) {}

void BButton::AttachedToWindow(const BMessenger &window) {
    BControl::AttachedToWindow(window);
    auto &button = part<QPushButton>(widget);
    QObject::connect(&button, &QPushButton::clicked, [this] { Invoke(); });
    // Any other button answers to Return only while it has the focus.
    button.setAutoDefault(!is_default);
    if (!is_default) return;

    button.setDefault(true);
    new EventFilter(*button.window(), button, [this](QEvent &event) {
        if (!is_press_of(event, {Qt::Key_Return, Qt::Key_Enter})) return false;
        Invoke();
        return true;
    });
}

BCheckBox::BCheckBox(const std::string &name, const std::string &label, uint32_t what, bool on)
    : BControl(name, what, [&] { return new QCheckBox(QString::fromStdString(label)); }) {
    on_window_thread([&] {
        auto &box = part<QCheckBox>(widget);
        box.setChecked(on);
        QObject::connect(&box, &QCheckBox::toggled, [this] { Invoke(); });
    });
}

bool BCheckBox::Value() const {
    return ask([&] { return part<QCheckBox>(widget).isChecked(); });
}

BTextControl::BTextControl(const std::string &name, const std::string &label, const std::string &text, Input input)
    : BControl(name, 0, [&] { return labelled(label, new QLineEdit, input == Input::digits); }) {
    on_window_thread([&] {
        auto &field = part<QLineEdit>(widget);
        const QRegularExpression allowed(input == Input::digits ? "[0-9]*" : "[^\\x00-\\x1F]*");
        field.setValidator(new QRegularExpressionValidator(allowed, &field));
        if (input == Input::text) accept_drops(field);
    });
    SetText(text);
}

std::string BTextControl::Text() const {
    return ask([&] {
        const auto &field = part<QLineEdit>(widget);
        return field.isModified() ? field.text().toStdString() : given_text;
    });
}

void BTextControl::SetText(const std::string &text) {
    on_window_thread([&] {
        given_text = text;
        part<QLineEdit>(widget).setText(QString::fromStdString(text));
    });
}

BMenuField::BMenuField(const std::string &name, const std::string &label)
    : BControl(name, 0, [&] { return labelled(label, new QComboBox); }) {
    SetRadioMode(true);
}

void BMenuField::AttachedToWindow(const BMessenger &window) {
    auto &pop_up = part<QComboBox>(widget);
    int marked = -1;
    for (const BMenuItem &item : Items()) {
        if (item.IsMarked()) marked = pop_up.count();
        pop_up.addItem(QString::fromStdString(item.label));
    }
    pop_up.setMaxVisibleItems(pop_up.count());
    pop_up.setCurrentIndex(marked);
    QObject::connect(&pop_up, &QComboBox::activated, [this, window](int index) { Items()[index].Invoke(window); });
}

BSlider::BSlider(const std::string &name, const std::string &label, uint32_t what, int32_t minimum, int32_t maximum,
                 int32_t value)
    : BControl(name, what, [&] {
          auto *bar = new QSlider(Qt::Horizontal);
          bar->setRange(minimum, maximum);
          bar->setPageStep(8);
          bar->setValue(value);
          bar->setAccessibleName(QString::fromStdString(label));

          auto *control = new QWidget;
          auto *grid = new QGridLayout(control);
          grid->setContentsMargins({});
          grid->setVerticalSpacing(0);
          grid->addWidget(new QLabel(bar->accessibleName()), 0, 0);
          grid->addWidget(bar, 1, 0, 1, 2);
          return control;
      }) {}

void BSlider::AttachedToWindow(const BMessenger &window) {
    BControl::AttachedToWindow(window);
    auto &bar = part<QSlider>(widget);
    const auto in_words = [this](int value) { return QString::fromStdString(UpdateText(value)); };

    auto *grid = static_cast<QGridLayout *>(widget->layout());
    auto *status = new QLabel(in_words(bar.value()));
    grid->addWidget(status, 0, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(in_words(bar.minimum())), 2, 0);
    grid->addWidget(new QLabel(in_words(bar.maximum())), 2, 1, Qt::AlignRight);
    QObject::connect(&bar, &QSlider::valueChanged, [=, this](int value) {
        status->setText(in_words(value));
        Invoke();
    });
}

int32_t BSlider::Value() const {
    return ask([&] { return part<QSlider>(widget).value(); });
}

void BSlider::SetBarColor(uint8_t red, uint8_t green, uint8_t blue) {
    on_window_thread([&] {
        QPalette palette;
        palette.setColor(QPalette::Highlight, {red, green, blue});
        part<QSlider>(widget).setPalette(palette);
    });
}

BListView::BListView(const std::string &name, uint32_t selection_message, uint32_t invocation_message)
    : BControl(name, invocation_message, [] { return new QListWidget; }) {
    on_window_thread([&] {
        auto &list = part<QListWidget>(widget);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setTextElideMode(Qt::ElideMiddle);
        list.setFixedHeight(8 * list.fontMetrics().height());
        accept_drops(*list.viewport());

        QObject::connect(&list, &QListWidget::itemClicked, [=, this] { target.SendMessage({selection_message}); });
        QObject::connect(&list, &QListWidget::itemDoubleClicked, [this] { Invoke(); });
        new EventFilter(list, list, [this, &list](QEvent &event) {
            if (!list.currentItem() || !is_press_of(event, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}))
                return false;
            list.currentItem()->setSelected(true);
            Invoke();
            return true;
        });
    });
}

void BListView::AddItem(const std::string &text) {
    on_window_thread([&] { part<QListWidget>(widget).addItem(QString::fromStdString(text)); });
}

void BListView::ReplaceItem(int index, const std::string &text) {
    on_window_thread([&] { part<QListWidget>(widget).item(index)->setText(QString::fromStdString(text)); });
}

void BListView::RemoveItem(int index) {
    on_window_thread([&] { delete part<QListWidget>(widget).takeItem(index); });
}

std::optional<int> BListView::CurrentSelection() const {
    return ask([&]() -> std::optional<int> {
        const auto &list = part<QListWidget>(widget);
        if (list.selectedItems().empty()) return {};
        return list.row(list.selectedItems().first());
    });
}

void BListView::Select(int index) {
    on_window_thread([&] { part<QListWidget>(widget).setCurrentRow(index, QItemSelectionModel::ClearAndSelect); });
}
