// The serial drivers: ".AIn" (0) and ".AOut" (1) share the modem port, ".BIn" (2) and ".BOut" (3) the printer port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// What Prime answers for a request that will complete later.
constexpr int16_t REQUEST_PENDING = 1;

// Behind a deferred task and its code: what that code hands to IODone.
constexpr uint32_t serdtResult = 30, serdtDCE = 34;

// One port of the host. Its threads set the two done flags; everything else belongs to the "MacOS" thread.
class SERDPort {
public:
    virtual ~SERDPort() = default;

    virtual int16_t open(uint16_t config) = 0;
    virtual int16_t prime_in(uint32_t pb, uint32_t dce) = 0;
    virtual int16_t prime_out(uint32_t pb, uint32_t dce) = 0;
    virtual int16_t control(uint32_t pb, uint32_t dce, uint16_t code) = 0;
    virtual int16_t status(uint32_t pb, uint32_t dce, uint16_t code) = 0;
    virtual int16_t close() = 0;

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

int16_t SerialOpen(uint32_t pb, uint32_t dce, uint32_t port);
int16_t SerialPrime(uint32_t pb, uint32_t dce, uint32_t port);
int16_t SerialControl(uint32_t pb, uint32_t dce, uint32_t port);
int16_t SerialStatus(uint32_t pb, uint32_t dce, uint32_t port);
int16_t SerialClose(uint32_t pb, uint32_t dce, uint32_t port);

void SerialInterrupt();
// The Mac restarts without closing its drivers, and their deferred tasks go with its heap.
void SerialReset();

// Supplied by the host.
void SerialInit();
void SerialExit();
