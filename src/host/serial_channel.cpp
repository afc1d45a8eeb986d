/*
 * Carries out one Mac serial request at a time on a thread of its own. prime() notes the request,
 * for output with a copy of the bytes, and sends a message; serve_requests() does the transfer,
 * sets `done` and raises the serial interrupt. deliver() moves what was read into Mac memory and
 * stores count and result. `pending` and `done` are shared with the port by reference, and
 * stop_request() uses them to take a running request back from the thread.
 */
#include "host/serial_channel.h"

#include <algorithm>

#include "interrupts.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "macos_util.h"
#include "serial.h"

namespace {

enum Message : uint32_t { READ = fourcc("read"), WRITE = fourcc("writ"), QUIT = fourcc("quit") };

constexpr size_t CHUNK_SIZE = 2048;
constexpr bigtime_t KILL_STEP = 200;

}  // namespace

SerialChannel::SerialChannel(BytePort &device, BytePort::Direction direction, bool &pending, std::atomic<bool> &done)
    : device(device),
      direction(direction),
      pending(pending),
      done(done),
      thread(direction == BytePort::INPUT ? "Serial Input" : "Serial Output", 10, [this] { serve_requests(); }) {}

SerialChannel::~SerialChannel() {
    stop_request();
    thread.send_data(QUIT);
    thread.wait_for_thread();
}

OSErr SerialChannel::prime(uint32_t pb, uint32_t dce, uint32_t deferred_task) {
    request = {pb, deferred_task, mac_lget(pb + ioBuffer), mac_lget(pb + ioReqCount)};
    mac_lput(pb + ioActCount, 0);
    if (direction == BytePort::INPUT) {
        if (!mac_writable(request.buffer, request.length)) return paramErr;
    } else {
        const auto data = mac_readable(request.buffer, request.length);
        if (!data) return paramErr;
        request.data.assign(data->begin(), data->end());
    }

    mac_lput(deferred_task + doneDCE, dce);
    // The flags must be set before the message goes out. Otherwise a fast thread's `done` could be
    // cleared here, and stop_request() would wait for ever.
    done = false;
    pending = true;
    thread.send_data(direction == BytePort::INPUT ? READ : WRITE);
    return REQUEST_PENDING;
}

void SerialChannel::deliver() {
    if (direction == BytePort::INPUT && request.result == noErr &&
        !mac_blkput(request.buffer, request.data.data(), request.length))
        request.result = paramErr;
    // A failed request reports no bytes, even if some were moved.
    mac_lput(request.pb + ioActCount, request.result == noErr ? request.length : 0);
    mac_lput(request.deferred_task + doneResult, request.result);
}

void SerialChannel::kill() {
    // A time-out can strike between the interrupt and its deferred task, which would then complete the next request.
    if (!pending && !DequeueMac(request.deferred_task, lowmem::DTQueue)) return;
    stop_request();
    mac_wput(request.pb + ioResult, abortErr);
    mac_lput(request.pb + ioActCount, 0);
}

void SerialChannel::stop_request() {
    if (!pending) return;
    // Set ahead of the interrupt, so that the thread finds it once its blocked call returns.
    io_killed = true;
    device.Interrupt(direction);
    while (!done) snooze(KILL_STEP);
    io_killed = done = pending = false;
}

void SerialChannel::serve_requests() {
    for (uint32_t message; (message = receive_data()) != QUIT;) {
        if (message == READ)
            request.result = read_request() ? noErr : readErr;
        else
            request.result = write_request() ? noErr : writErr;
        // Read before `done` is set, because stop_request() clears io_killed once it sees `done`,
        // and a killed request would then raise an interrupt.
        const bool wanted = !io_killed;
        done = true;
        if (wanted) raise_interrupt(IRQSRC_SERIAL);
    }
}

bool SerialChannel::read_request() {
    uint8_t input_buffer[CHUNK_SIZE];
    while (request.data.size() < request.length && !io_killed) {
        // A request for 5000 bytes asks for 2048, 2048 and 904 if no read falls short.
        const auto count = device.Read({input_buffer, std::min(CHUNK_SIZE, request.length - request.data.size())});
        if (!count) return false;
        request.data.insert(request.data.end(), input_buffer, input_buffer + *count);
    }
    return true;
}

bool SerialChannel::write_request() {
    for (std::span rest = request.data; !rest.empty() && !io_killed;) {
        const auto output_buffer = rest.first(std::min(CHUNK_SIZE, rest.size()));
        const auto count = device.Write(output_buffer);
        if (!count) return false;
        rest = rest.subspan(*count);
    }
    return true;
}
