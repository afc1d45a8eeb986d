// The Mac's side of the serial ports. A request runs on a host thread, which raises an interrupt when it is done; the
// interrupt queues a deferred task, and that completes the request.
#include "serial.h"

#include <cstdio>
#include <iterator>

#include "mac_memory.h"
#include "macos_defs.h"
#include "macos_util.h"

namespace {

// Each port's configuration word, as copied from parameter RAM.
constexpr uint32_t SPPortA = 0x01FC, SPPortB = 0x01FE;

constexpr uint16_t kSERDJF = 0x6A66;
constexpr uint16_t kSERDVersion = 9;
constexpr uint16_t kSERDVersionAndDate = 0x8000;
constexpr uint16_t DRIVER_YEAR = 0x1997, DRIVER_MONTH_AND_DAY = 0x0616;

// Drivers come in pairs, input before output: 0 and 1 belong to the first port, 2 and 3 to the
// second.
bool is_output(uint32_t driver) { return driver & 1; }

// The number is unsigned, so one bound check catches every number outside the table. The result
// may also be null for a port that does not exist.
SERDPort *port_of(uint32_t driver) {
    return driver / 2 < std::size(the_serd_port) ? the_serd_port[driver / 2].get() : nullptr;
}

SERDPort *open_port_of(uint32_t driver) {
    SERDPort *const port = port_of(driver);
    return port && port->is_open ? port : nullptr;
}

// Each direction has one pair of flags and one deferred task, so it can carry only one request at
// a time.
OSErr refuse_second_request(const char *direction) {
    std::printf("FATAL: SerialPrime%s() called while request is pending\n", direction);
    return readErr;
}

}  // namespace

// Opening the output driver opens the whole port. The input driver reports success without doing
// anything, and its other calls get notOpenErr until the output side is open.
OSErr SerialOpen(uint32_t /*pb*/, uint32_t /*dce*/, uint32_t driver) {
    SERDPort *const port = port_of(driver);
    if (!port) return openErr;
    if (!is_output(driver) || port->is_open) return noErr;

    // SerialReset leaves these flags as they were, so they are cleared before the host side
    // starts; an old done flag could otherwise complete a new request.
    port->read_pending = port->read_done = port->write_pending = port->write_done = false;
    port->cum_errs = 0;
    if (const OSErr error = port->open(mac_wget(driver / 2 == 0 ? SPPortA : SPPortB))) return error;

    // Both tasks share one block, input first. SerialClose relies on that layout to free them
    // together.
    const uint32_t tasks = NewPtrSysClear(2 * DONE_TASK_SIZE);
    if (!tasks) {
        // The host side is already open by now and has to be undone.
        port->close();
        return openErr;
    }
    port->input_dt = build_done_task(tasks);
    port->output_dt = build_done_task(tasks + DONE_TASK_SIZE);
    // Set last, because SerialInterrupt uses the tasks of any port that is marked open.
    port->is_open = true;
    return noErr;
}

OSErr SerialPrime(uint32_t pb, uint32_t dce, uint32_t driver) {
    SERDPort *const port = open_port_of(driver);
    if (!port) return notOpenErr;
    if (is_output(driver)) return port->write_pending ? refuse_second_request("Out") : port->prime_out(pb, dce);
    return port->read_pending ? refuse_second_request("In") : port->prime_in(pb, dce);
}

OSErr SerialControl(uint32_t pb, uint32_t dce, uint32_t driver) {
    SERDPort *const port = open_port_of(driver);
    if (!port) return notOpenErr;

    switch (const uint16_t code = mac_wget(pb + csCode)) {
    // Only the direction of the driver that was called is stopped; the other one carries on.
    case killCode: is_output(driver) ? port->kill_out() : port->kill_in(); return noErr;
    case kSERDJF: return noErr;
    default: return port->control(pb, dce, code);
    }
}

OSErr SerialStatus(uint32_t pb, uint32_t dce, uint32_t driver) {
    SERDPort *const port = open_port_of(driver);
    if (!port) return notOpenErr;

    switch (const uint16_t code = mac_wget(pb + csCode)) {
    // The date goes behind the version, at offsets 4 and 6 of the parameters, and the next case
    // adds the version byte at offset 0.
    case kSERDVersionAndDate:
        mac_wput(pb + csParam + 4, DRIVER_YEAR);
        mac_wput(pb + csParam + 6, DRIVER_MONTH_AND_DAY);
        [[fallthrough]];
    case kSERDVersion: mac_bput(pb + csParam, SERIAL_VERSION); return noErr;
    default: return port->status(pb, dce, code);
    }
}

OSErr SerialClose(uint32_t /*pb*/, uint32_t /*dce*/, uint32_t driver) {
    SERDPort *const port = open_port_of(driver);
    // Closing the input driver changes nothing, since the output driver owns the port.
    if (!port || !is_output(driver)) return noErr;

    // Closed before any 68k code runs: an interrupt there may well start another request.
    port->is_open = false;
    const OSErr result = port->close();
    // This frees the output task too, as both lie in the block that begins here.
    DisposePtr(port->input_dt);
    return result;
}

void SerialInterrupt() {
    for (const auto &port : the_serd_port) {
        if (!port || !port->is_open) continue;
        if (port->read_pending && port->read_done) {
            // The results are delivered before the task is queued, because the task reports the
            // request as complete. The flags are clear by the time it runs, so a completion
            // routine can start the next request without being refused.
            port->deliver_in();
            EnqueueMac(port->input_dt, lowmem::DTQueue);
            port->read_pending = port->read_done = false;
        }
        if (port->write_pending && port->write_done) {
            port->deliver_out();
            EnqueueMac(port->output_dt, lowmem::DTQueue);
            port->write_pending = port->write_done = false;
        }
    }
}

void SerialReset() {
    for (const auto &port : the_serd_port) {
        if (!port || !port->is_open) continue;
        // Unlike SerialClose, this does not free the tasks: the Mac's heap does not survive a
        // reset.
        port->is_open = false;
        port->close();
    }
}
