// One direction of a port: the request that is out, and the thread that carries it out.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "macos_defs.h"
#include "platform/byte_port.h"
#include "platform/thread.h"

// The thread works on a copy of the data and never touches Mac memory: a request can wait for hours, and a buffer in
// the frame buffer may be gone by then. The methods are for the "MacOS" thread.
class SerialChannel {
public:
    SerialChannel(BytePort &device, BytePort::Direction direction, bool &pending, std::atomic<bool> &done);
    // Abandons the request.
    ~SerialChannel();

    OSErr prime(uint32_t pb, uint32_t dce, uint32_t deferred_task);
    void deliver();
    void kill();

private:
    void serve_requests();
    bool read_request();
    bool write_request();
    void stop_request();

    BytePort &device;
    const BytePort::Direction direction;
    bool &pending;
    std::atomic<bool> &done;
    std::atomic<bool> io_killed = false;

    // The thread's, from the message that starts the request until it sets `done`.
    struct {
        uint32_t pb, deferred_task, buffer, length;
        std::vector<uint8_t> data;
        OSErr result;
    } request{};

    Thread thread;
};
