// A serial port. Its settings outlast Close, and take effect at once while it is open.
#pragma once

#include <functional>
#include <utility>

#include "platform/byte_port.h"

enum data_rate {
    B_50_BPS = 1,
    B_75_BPS,
    B_110_BPS,
    B_134_BPS,
    B_150_BPS,
    B_200_BPS,
    B_300_BPS,
    B_600_BPS,
    B_1200_BPS,
    B_1800_BPS,
    B_2400_BPS,
    B_4800_BPS,
    B_9600_BPS,
    B_19200_BPS,
    B_38400_BPS,
    B_57600_BPS,
    B_115200_BPS,
    B_230400_BPS,
    B_31250_BPS,
};

uint32_t bits_per_second(data_rate rate);

class BSerialPort : public BytePort {
public:
    enum class StopBits { one, two };
    enum class Parity { none, odd, even };
    enum class DataBits { seven, eight };

    struct FlowControl {
        bool hardware;         // RTS and CTS
        bool software_output;  // obey XON and XOFF
        bool software_input;   // send them

        bool operator==(const FlowControl &) const = default;
    };

    struct ModemLines {
        bool cts, dsr, ri, dcd;
    };

    // Every control call of every port goes through here, so that a test can put a scripted device behind it.
    static std::function<int(int fd, unsigned long request, void *argument)> control_call;

    // "serial1" and up for the built-in ports, then the paths of USB adapters. None of them is opened.
    static std::vector<std::string> DeviceNames();

    // By one of those names, or the path of any terminal.
    bool Open(const std::string &name) override;
    // Leaves DTR as it is, and drops what has not been sent.
    void Close() override;

    // False, with the old rate kept, if the device cannot do it.
    bool SetDataRate(data_rate value);
    void SetStopBits(StopBits value) { change(stop_bits, value); }
    void SetParityMode(Parity value) { change(parity, value); }
    void SetDataBits(DataBits value) { change(data_bits, value); }
    void SetFlowControl(FlowControl value) { change(flow_control, value); }

    void SetDTR(bool asserted);
    void SetRTS(bool asserted);
    // A device without modem lines, such as a pseudo-terminal, counts as connected and ready.
    ModemLines Lines() const;

    uint32_t NumCharsAvailable() const;
    // Drops the bytes that wait in this direction.
    void Clear(Direction direction);
    // Waits for what has been written to go out, but not for a line that has stalled.
    void Drain();

private:
    // Setting up a port afresh can garble the characters that are under way.
    template <typename Setting>
    void change(Setting &setting, Setting value) {
        if (std::exchange(setting, value) != value) apply_settings();
    }

    bool control(unsigned long request, void *argument) const;
    bool apply_settings();
    void set_line(int line, bool asserted);
    int query(unsigned long request, int otherwise = 0) const;

    data_rate rate = B_9600_BPS;
    StopBits stop_bits = StopBits::one;
    Parity parity = Parity::none;
    DataBits data_bits = DataBits::eight;
    FlowControl flow_control{};
};
