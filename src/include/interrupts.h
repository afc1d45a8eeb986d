// How host threads tell the Mac that they have news.
#pragma once

#include <atomic>
#include <cstdint>

enum : uint32_t {
    IRQSRC_60HZ = 0x01,
    IRQSRC_1HZ = 0x02,
    IRQSRC_SERIAL = 0x04,
    IRQSRC_ETHER = 0x08,
    IRQSRC_AUDIO = 0x10,
    IRQSRC_ADB = 0x40,
    IRQSRC_NMI = 0x80,
};

inline std::atomic<uint32_t> InterruptFlags;

inline void SetInterruptFlag(uint32_t causes) { InterruptFlags |= causes; }
inline void ClearInterruptFlag(uint32_t causes) { InterruptFlags &= ~causes; }

// The interrupt level that the host asks for.
inline int intlev() { return InterruptFlags != 0; }

// Makes the processor look at intlev. Any thread may call it.
void TriggerInterrupt();
// This Mac has no interrupt switch.
inline void TriggerNMI() {}

// The cause goes first, so that the processor finds it when it looks.
inline void raise_interrupt(uint32_t cause) {
    SetInterruptFlag(cause);
    TriggerInterrupt();
}
