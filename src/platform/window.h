// Windows, each with a thread that handles its messages, and the views that they hold.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/message.h"
#include "platform/semaphore.h"

class QWidget;
struct WindowQueue;

// The address of a window. Any thread may use it, even after the window has gone.
class BMessenger {
public:
    BMessenger() = default;
    explicit BMessenger(std::shared_ptr<WindowQueue> queue) : queue(std::move(queue)) {}

    void SendMessage(const BMessage &message) const;
    // Asks the window to quit and, except on its own thread, waits until it has been deleted.
    void QuitAndWait() const;

private:
    std::shared_ptr<WindowQueue> queue;
};

// A part of a window. To put something new into windows, derive from it inside the layer and give it a widget.
class BView {
public:
    BView(const BView &) = delete;
    virtual ~BView();

    // On the window's thread, for a message addressed to this view.
    virtual void MessageReceived(const BMessage & /*message*/) {}

protected:
    // `create` runs on the window server's thread.
    explicit BView(const std::function<QWidget *()> &create);

    // On the window server's thread, when the view is added.
    virtual void AttachedToWindow(const BMessenger & /*window*/) {}

    QWidget *widget = nullptr;

    friend class BFilePanel;
    friend class BGroupView;
    friend class BTabView;
    friend class BWindow;
};

enum : uint32_t { B_NOT_RESIZABLE = 0x02, B_NOT_CLOSABLE = 0x20, B_NOT_ZOOMABLE = 0x40 };

enum filter_result { B_SKIP_MESSAGE, B_DISPATCH_MESSAGE };

// Make one with `new`, once display_available() has said yes. From Show on it belongs to its own thread, which deletes
// it after Quit.
class BWindow {
public:
    using Filter = std::function<filter_result(const BMessage &)>;

    BWindow(const std::string &title, uint32_t flags);
    BWindow(const BWindow &) = delete;
    virtual ~BWindow();

    // Before Show. Each view goes below the one before, and the window fits itself round them.
    void AddChild(BView &view);
    // Before Show. The filter sees every message first.
    void SetFilter(Filter new_filter) { filter = std::move(new_filter); }

    // From any thread.
    void Show();
    void MoveTo(int x, int y);
    void SetTitle(const std::string &title);
    void PostMessage(const BMessage &message) { Messenger().SendMessage(message); }
    void PostMessage(uint32_t what) { PostMessage(BMessage{what}); }
    void DiscardMessages(uint32_t what);
    BMessenger Messenger() const { return BMessenger(queue); }

    // Keeps the window's thread from handling messages. That thread holds the lock while it does.
    bool LockWithTimeout(bigtime_t timeout) { return lock.acquire(timeout); }
    void Unlock() { lock.release(); }

    // These are called on the window's thread.
    virtual void MessageReceived(const BMessage &message);
    virtual void WindowActivated(bool /*active*/) {}
    virtual void Quit() { running = false; }

protected:
    // For the layer's own classes.
    QWidget *frame = nullptr;

private:
    void start_thread();
    void handle_messages();

    const std::shared_ptr<WindowQueue> queue;
    Semaphore lock{"window", 1};
    Filter filter;
    bool started = false;
    bool running = true;
};

// Quits the windows that are left and waits for every window's thread.
void quit_all_windows();
