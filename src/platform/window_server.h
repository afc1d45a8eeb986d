// Qt keeps the process's main thread and plays the window server. Other threads hand their calls over to it.
#pragma once

#include <functional>

// Runs `program` on a new thread and serves windows until it returns. Call it on the main thread.
void serve_windows_while(const std::function<void()> &program);

// Connects to the display on first use. Without one it prints a line, once, and no window may be made.
bool display_available();

// For the layer's own classes, once display_available() has said yes.
// Runs `job` on the window server's thread and waits for it; on that thread it is a plain call.
void on_window_thread(const std::function<void()> &job);
// Queues `job` there and returns at once.
void post_to_window_thread(std::function<void()> job);
