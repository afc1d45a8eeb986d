/*
 * Shows a modal message box on the window server's thread while the caller waits, and turns the
 * clicked button into its index. Open boxes are listed so that EndAll can close them, and a flag
 * keeps later ones from opening.
 */
#include "platform/alert.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <vector>

#include "platform/window_server.h"

namespace {

std::vector<QMessageBox *> boxes_up;  // on the window server's thread
std::atomic<bool> ended = false;

// Escaping comes first, so markup in the text shows as typed; "A\nB\nC" becomes a bold A above
// B<br>C.
QString as_html(const QString &text, int heading_size) {
    const QString escaped = text.toHtmlEscaped();
    return QString("<b style='font-size: %1pt'>%2</b><br>%3")
        .arg(QString::number(heading_size), escaped.section('\n', 0, 0),
             escaped.section('\n', 1).replace('\n', "<br>"));
}

}  // namespace

int BAlert::Go() const {
    if (ended || !display_available()) return -1;

    int choice = -1;
    on_window_thread([&] {
        // EndAll may have run since the first test, and a box opened now would miss its closing.
        if (ended) return;
        const QString message = QString::fromStdString(text);
        QMessageBox box;
        box.setWindowTitle(title.empty() ? QCoreApplication::applicationName() : QString::fromStdString(title));
        box.setIcon(kind == Kind::stop ? QMessageBox::Critical : QMessageBox::Information);
        box.setTextFormat(heading_size ? Qt::RichText : Qt::PlainText);
        box.setText(heading_size ? as_html(message, heading_size) : message);

        QList<QAbstractButton *> added;
        for (const std::string &label : buttons) {
            added.append(box.addButton(QString::fromStdString(label), QMessageBox::AcceptRole));
        }
        box.setEscapeButton(added.last());
        boxes_up.push_back(&box);
        box.exec();
        std::erase(boxes_up, &box);
        // A box closed by EndAll has no clicked button, so this gives -1.
        choice = added.indexOf(box.clickedButton());
    });
    return choice;
}

void BAlert::EndAll() {
    ended = true;
    post_to_window_thread([] {
        for (QMessageBox *box : boxes_up) box->done(-1);
    });
}
