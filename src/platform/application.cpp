/*
 * Runs a message loop fed by a locked queue: posted messages are taken in order and handled one at
 * a time, and a quit request ends the loop only if QuitRequested agrees.
 */
#include "platform/application.h"

#include "platform/window_server.h"

BApplication::BApplication(std::string signature) : signature(std::move(signature)) { be_app = this; }

BApplication::~BApplication() { be_app = nullptr; }

void BApplication::Run() {
    serve_windows_while([this] {
        ReadyToRun();
        while (running) {
            const BMessage message = next_message();
            if (message.what != B_QUIT_REQUESTED) {
                MessageReceived(message);
            } else if (QuitRequested()) {
                Quit();
            }
        }
    });
}

void BApplication::PostMessage(const BMessage &message) {
    const std::lock_guard lock(mutex);
    queue.push_back(message);
    posted.notify_one();
}

void BApplication::MessageReceived(const BMessage &message) {
    if (message.what == B_ABOUT_REQUESTED) AboutRequested();
}

// The loop tests this plain flag between messages, so the message in hand is finished first.
void BApplication::Quit() { running = false; }

BMessage BApplication::next_message() {
    std::unique_lock lock(mutex);
    // The condition also covers a message posted before the wait began.
    posted.wait(lock, [this] { return !queue.empty(); });
    BMessage message = std::move(queue.front());
    queue.pop_front();
    return message;
}
