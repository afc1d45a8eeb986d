#include "platform/file_panel.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/window_server.h"

namespace {

// Opening a folder shows its contents, so choosing one needs a button of its own.
void add_folder_button(QFileDialog &panel, const QString &verb, const std::function<void(const QString &)> &answer) {
    auto *button = panel.findChild<QDialogButtonBox *>()->addButton("", QDialogButtonBox::ActionRole);
    button->setAutoDefault(false);
    const auto relabel = [button, verb](const QString &folder) {
        const QString name = QDir(folder).isRoot() ? "/" : QDir(folder).dirName();
        const QString shown =
            button->fontMetrics().elidedText(name, Qt::ElideRight, 6 * button->fontMetrics().height());
        button->setText(QString("%1 “%2”").arg(verb, QString(shown).replace("&", "&&")));
    };
    relabel(panel.directory().path());
    QObject::connect(&panel, &QFileDialog::directoryEntered, relabel);
    QObject::connect(button, &QPushButton::clicked, [&panel, answer] {
        answer(panel.directory().absolutePath());
        panel.reject();
    });
}

}  // namespace

BFilePanel::BFilePanel(Mode mode, const std::string &title, const std::string &button, BMessenger target, uint32_t what)
    : BView([&] {
          // The desktop's own panel has no room for our controls.
          auto *panel = new QFileDialog(nullptr, QString::fromStdString(title), QDir::homePath());
          panel->setOption(QFileDialog::DontUseNativeDialog);
          panel->setAcceptMode(mode == Mode::open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
          panel->setFileMode(mode == Mode::open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
          panel->setLabelText(QFileDialog::Accept, QString::fromStdString(button));
          // Any file will do, so there are no types to choose from. A control can take that row.
          for (const char *name : {"fileTypeLabel", "fileTypeCombo"}) panel->findChild<QWidget *>(name)->hide();
          // Completions pop up whenever a folder has been read, even after the panel has closed, and take the keys.
          panel->findChild<QLineEdit *>("fileNameEdit")->setCompleter(nullptr);

          const auto answer = [target, what](const QString &path) {
              target.SendMessage({.what = what, .refs = {path.toStdString()}});
          };
          QObject::connect(panel, &QFileDialog::fileSelected, answer);
          if (mode == Mode::open) add_folder_button(*panel, QString::fromStdString(button), answer);
          return panel;
      }) {}

void BFilePanel::AddChild(BView &control) {
    on_window_thread([&] {
        auto *grid = static_cast<QGridLayout *>(widget->layout());
        grid->addWidget(control.widget, grid->rowCount() - 1, 0, 1, 2);
        const int label_width = widget->findChild<QLabel *>("fileNameLabel")->sizeHint().width();
        control.widget->findChild<QLabel *>()->setMinimumWidth(label_width);
        QWidget::setTabOrder(widget->findChild<QLineEdit *>("fileNameEdit"), control.widget->focusProxy());
    });
}

void BFilePanel::Show(const BView &owner) {
    on_window_thread([&] {
        widget->setParent(owner.widget->window(), widget->windowFlags());
        static_cast<QFileDialog *>(widget)->open();
    });
}
