/*
 * Gives each window a queue and a thread that serves it, while the Qt widgets are made, changed
 * and deleted through on_window_thread. Frame turns Qt's events into messages, and handle_messages
 * takes them out one at a time and hands them to a view or the window. When the loop ends, the
 * thread deletes the window and marks the queue, which releases those who wait in QuitAndWait.
 * Messengers share the queue, so it can outlive its window.
 */
#include "platform/window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <list>

#include "platform/window_server.h"

// The one condition variable announces both new messages and the window's end, so a sender has to
// wake all who wait on it.
struct WindowQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<BMessage> messages;
    bool window_gone = false;

    BMessage next() {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return !messages.empty(); });
        const BMessage message = messages.front();
        messages.pop_front();
        return message;
    }
};

namespace {

constexpr int WINDOW_PRIORITY = 15;

// The thread keeps a reference to its entry, which a list never moves. As the last member, the
// thread is destroyed and joined first, while the flag that it sets still exists.
struct WindowThread {
    BMessenger window;
    std::atomic<bool> finished = false;
    Thread thread;
};

std::mutex threads_mutex;
std::list<WindowThread> threads;

// The queue that the calling thread serves.
thread_local const WindowQueue *own_queue;

class Frame : public QWidget {
public:
    Frame(BMessenger window, uint32_t flags) : window(std::move(window)), closable(!(flags & B_NOT_CLOSABLE)) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
        setWindowFlag(Qt::WindowCloseButtonHint, closable);
        setWindowFlag(Qt::WindowMaximizeButtonHint, !(flags & B_NOT_ZOOMABLE));

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (flags & B_NOT_RESIZABLE) column->setSizeConstraint(QLayout::SetFixedSize);
    }

private:
    void closeEvent(QCloseEvent *event) override {
        // Qt must not close the widget by itself: the window's own thread decides, and hides it
        // once its loop has ended.
        event->ignore();
        if (closable) window.SendMessage({B_QUIT_REQUESTED});
    }

    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::ActivationChange)
            window.SendMessage({.what = B_WINDOW_ACTIVATED, .active = isActiveWindow()});
        QWidget::changeEvent(event);
    }

    const BMessenger window;
    const bool closable;
};

}  // namespace

void BMessenger::SendMessage(const BMessage &message) const {
    if (!queue) return;
    const std::lock_guard guard(queue->mutex);
    if (queue->window_gone) return;
    queue->messages.push_back(message);
    queue->changed.notify_all();
}

void BMessenger::QuitAndWait() const {
    SendMessage({B_QUIT_REQUESTED});
    // A window's own thread would wait here for itself without end, so it just leaves the message
    // in its queue.
    if (!queue || queue.get() == own_queue) return;
    std::unique_lock guard(queue->mutex);
    queue->changed.wait(guard, [&] { return queue->window_gone; });
}

BView::BView(const std::function<QWidget *()> &create) {
    on_window_thread([&] {
        widget = create();
        // A parent widget that goes first takes this one with it.
        QObject::connect(widget, &QObject::destroyed, [this] { widget = nullptr; });
    });
}

BView::~BView() {
    // The pointer is null if a parent has already deleted the widget, and then this does nothing.
    on_window_thread([&] { delete widget; });
}

BWindow::BWindow(const std::string &title, uint32_t flags) : queue(std::make_shared<WindowQueue>()) {
    on_window_thread([&] { frame = new Frame(Messenger(), flags); });
    SetTitle(title);
}

BWindow::~BWindow() {
    on_window_thread([&] { delete frame; });
}

void BWindow::AddChild(BView &view) {
    on_window_thread([&] {
        frame->layout()->addWidget(view.widget);
        view.AttachedToWindow(Messenger());
    });
}

void BWindow::Show() {
    on_window_thread([&] {
        frame->show();
        frame->activateWindow();
    });
    // The thread starts with the first Show; later ones just bring the window back up.
    if (!std::exchange(started, true)) start_thread();
}

void BWindow::MoveTo(int x, int y) {
    on_window_thread([&] { frame->move(x, y); });
}

void BWindow::SetTitle(const std::string &title) {
    on_window_thread([&] { frame->setWindowTitle(QString::fromStdString(title)); });
}

void BWindow::DiscardMessages(uint32_t what) {
    const std::lock_guard guard(queue->mutex);
    std::erase_if(queue->messages, [&](const BMessage &message) { return message.what == what; });
}

void BWindow::MessageReceived(const BMessage &message) {
    if (message.what == B_QUIT_REQUESTED) Quit();
    if (message.what == B_WINDOW_ACTIVATED) WindowActivated(message.active);
}

void BWindow::start_thread() {
    const std::lock_guard threads_guard(threads_mutex);
    // Removing an entry joins its thread, which takes no time to speak of, as the flag is the last
    // thing that it sets.
    threads.remove_if([](const WindowThread &entry) { return entry.finished.load(); });

    auto &entry = threads.emplace_back(Messenger());
    entry.thread = Thread("Window", WINDOW_PRIORITY, [this, &entry, queue = queue] {
        own_queue = queue.get();
        handle_messages();
        on_window_thread([&] { frame->hide(); });
        // Members are gone from here on, so the code below uses the captured copy of the queue.
        // The mark follows the deletion so that QuitAndWait returns after the destructor has run.
        delete this;

        const std::lock_guard guard(queue->mutex);
        queue->window_gone = true;
        queue->changed.notify_all();
        entry.finished = true;
    });
}

void BWindow::handle_messages() {
    while (running) {
        const BMessage message = queue->next();
        // Taken after the wait for a message, so that an idle window does not hold it, and kept
        // through both filter and handler.
        lock.acquire();
        if (!filter || filter(message) == B_DISPATCH_MESSAGE) {
            message.view ? message.view->MessageReceived(message) : MessageReceived(message);
        }
        lock.release();
    }
}

void quit_all_windows() {
    // The list is emptied under the mutex but waited on without it, since a window that is still
    // closing may show another, and start_thread needs the mutex. The threads are joined when this
    // list goes.
    std::list<WindowThread> remaining;
    {
        const std::lock_guard guard(threads_mutex);
        remaining.swap(threads);
    }
    for (const auto &entry : remaining) entry.window.QuitAndWait();
}
