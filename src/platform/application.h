// The application object and its message loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/message.h"

class BApplication {
public:
    explicit BApplication(std::string signature);
    virtual ~BApplication();

    // Runs the message loop on a thread of its own until Quit. The caller, which must be the process's main thread,
    // serves the windows meanwhile.
    void Run();

    // From any thread.
    void PostMessage(const BMessage &message);
    void PostMessage(uint32_t what) { PostMessage(BMessage{what}); }

    // These are called on the message loop's thread.
    virtual void MessageReceived(const BMessage &message);
    virtual void Quit();
    virtual bool QuitRequested() { return true; }
    virtual void ReadyToRun() {}
    virtual void AboutRequested() {}

    const std::string signature;

private:
    BMessage next_message();

    std::mutex mutex;
    std::condition_variable posted;
    std::deque<BMessage> queue;
    bool running = true;
};

inline BApplication *be_app;
