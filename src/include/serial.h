// The serial drivers: ".AIn" (0) and ".AOut" (1) share the modem port, ".BIn" (2) and ".BOut" (3) the printer port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "macos_defs.h"

// What Prime answers for a request that will complete later.
constexpr OSErr REQUEST_PENDING = 1;

constexpr uint8_t SERIAL_VERSION = 9;

// One port of the host. Its threads set the two done flags; everything else belongs to the "MacOS" thread.
class SERDPort {
public:
    virtual ~SERDPort() = default;

    virtual OSErr open(uint16_t config) = 0;
    virtual OSErr prime_in(uint32_t pb, uint32_t dce) = 0;
    virtual OSErr prime_out(uint32_t pb, uint32_t dce) = 0;
    virtual OSErr control(uint32_t pb, uint32_t dce, uint16_t code) = 0;
    virtual OSErr status(uint32_t pb, uint32_t dce, uint16_t code) = 0;
    virtual OSErr close() = 0;

    // Puts the outcome of a request that is done into Mac memory.
    virtual void deliver_in() = 0;
    virtual void deliver_out() = 0;
    // Ends a request that has not reached IODone, with abortErr and without a deferred task.
    virtual void kill_in() = 0;
    virtual void kill_out() = 0;

    bool is_open = false;
    uint8_t cum_errs = 0;

    bool read_pending = false;
    std::atomic<bool> read_done = false;
    uint32_t input_dt = 0;

    bool write_pending = false;
    std::atomic<bool> write_done = false;
    uint32_t output_dt = 0;
};

inline std::unique_ptr<SERDPort> the_serd_port[2];

OSErr SerialOpen(uint32_t pb, uint32_t dce, uint32_t port);
OSErr SerialPrime(uint32_t pb, uint32_t dce, uint32_t port);
OSErr SerialControl(uint32_t pb, uint32_t dce, uint32_t port);
OSErr SerialStatus(uint32_t pb, uint32_t dce, uint32_t port);
OSErr SerialClose(uint32_t pb, uint32_t dce, uint32_t port);

void SerialInterrupt();
// The Mac restarts without closing its drivers, and their deferred tasks go with its heap.
void SerialReset();

// Supplied by the host.
void SerialInit();
void SerialExit();
