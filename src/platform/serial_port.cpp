/*
 * Lists, opens and sets up serial ports through ioctl calls on termios2. The settings live in
 * members, and apply_settings writes them to the device as a whole, on Open and after a change.
 * The calls pass through control, which fails while no descriptor is open, so a setter on a closed
 * port just stores its value for the next Open.
 */
#include "platform/serial_port.h"

// The kernel's own termios, since the C library's cannot name MIDI's rate.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>

#include <cmath>
#include <utility>

#include "platform/device_names.h"
#include "platform/host_names.h"
#include "platform/thread.h"

namespace {

struct Rate {
    uint32_t bits_per_second;
    tcflag_t code;
};

// In the order of data_rate.
constexpr Rate rates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {31250, BOTHER},
};

// How far the rate that a device settles on may be off, before the far end would misread its characters.
constexpr double RATE_TOLERANCE = 0.03;

constexpr cc_t XON = 0x11, XOFF = 0x13;

// Both are in microseconds: a look every 10 ms, and a stall after one second.
constexpr bigtime_t DRAIN_STEP = 10'000;
constexpr bigtime_t STALLED_AFTER = 1'000'000;

// Linux makes a number of ttyS nodes in any case. Type 0 marks those without a chip behind them.
bool is_vacant(const std::string &node) { return machine_attribute("/sys/class/tty/" + node + "/type") == "0"; }

}  // namespace

// The enum starts at 1 and the table at 0, so B_9600_BPS, which is 13, reads entry 12. The rate
// must be one of the enumerators, as the index is not checked.
uint32_t bits_per_second(data_rate rate) { return rates[rate - B_50_BPS].bits_per_second; }

std::function<int(int, unsigned long, void *)> BSerialPort::control_call =
    [](int fd, unsigned long request, void *argument) { return ioctl(fd, request, argument); };

std::vector<std::string> BSerialPort::DeviceNames() {
    std::vector<std::string> names;
    for (const unsigned number : node_numbers("ttyS"))
        if (!is_vacant("ttyS" + std::to_string(number))) names.push_back("serial" + std::to_string(number + 1));
    for (const std::string adapter : {"ttyUSB", "ttyACM"})
        for (const unsigned number : node_numbers(adapter))
            names.push_back(device_directory() / (adapter + std::to_string(number)));
    return names;
}

bool BSerialPort::Open(const std::string &name) {
    std::filesystem::path path = name;
    // Names count from 1 and nodes from 0: "serial1" opens ttyS0. A name without such a number is
    // taken as a path.
    if (const auto number = number_in(name, "serial"))
        path = device_directory() / ("ttyS" + std::to_string(*number - 1));
    if (open_device(path, O_RDWR) && apply_settings()) return true;
    BytePort::Close();
    return false;
}

void BSerialPort::Close() {
    // Linux would wait half a minute for a line that has stalled.
    if (query(TIOCOUTQ) > 0) Clear(OUTPUT);
    BytePort::Close();
}

bool BSerialPort::control(unsigned long request, void *argument) const {
    return fd && control_call(fd.get(), request, argument) == 0;
}

// Reads the present settings first, so that the fields not assigned here go back as they were.
bool BSerialPort::apply_settings() {
    termios2 settings;
    if (!control(TCGETS2, &settings)) return false;

    // Raw bytes, whatever the carrier says. Without HUPCL, closing leaves DTR alone.
    settings.c_iflag = (flow_control.software_output ? IXON : 0) | (flow_control.software_input ? IXOFF : 0);
    settings.c_oflag = settings.c_lflag = 0;
    settings.c_cflag = CREAD | CLOCAL | rates[rate - B_50_BPS].code | (data_bits == DataBits::seven ? CS7 : CS8);
    if (stop_bits == StopBits::two) settings.c_cflag |= CSTOPB;
    if (parity != Parity::none) settings.c_cflag |= PARENB;
    if (parity == Parity::odd) settings.c_cflag |= PARODD;
    if (flow_control.hardware) settings.c_cflag |= CRTSCTS;
    // The kernel takes the rate from these fields when the code is BOTHER, as for 31250; the other
    // codes name their rate themselves.
    settings.c_ispeed = settings.c_ospeed = bits_per_second(rate);
    // A blocking read returns as soon as one byte is there, with no timer.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    settings.c_cc[VSTART] = XON;
    settings.c_cc[VSTOP] = XOFF;
    return control(TCSETS2, &settings);
}

bool BSerialPort::SetDataRate(data_rate value) {
    // Stored before the device is asked, because apply_settings reads the member.
    const data_rate previous = std::exchange(rate, value);
    if (!fd || rate == previous) return true;

    // A driver does not refuse a rate: it picks another.
    termios2 actual;
    // The rate read back decides: 38400 in place of 31250 is off by 0.23 and fails, while 57692
    // for 57600 is off by 0.002 and passes.
    if (apply_settings() && control(TCGETS2, &actual) &&
        std::abs(double(actual.c_ospeed) / bits_per_second(rate) - 1) <= RATE_TOLERANCE)
        return true;
    // Puts the old rate back in the member and, as it differs, in the device too.
    change(rate, previous);
    return false;
}

void BSerialPort::set_line(int line, bool asserted) { control(asserted ? TIOCMBIS : TIOCMBIC, &line); }
void BSerialPort::SetDTR(bool asserted) { set_line(TIOCM_DTR, asserted); }
void BSerialPort::SetRTS(bool asserted) { set_line(TIOCM_RTS, asserted); }

int BSerialPort::query(unsigned long request, int otherwise) const {
    int answer;
    return control(request, &answer) ? answer : otherwise;
}

BSerialPort::ModemLines BSerialPort::Lines() const {
    // The fallback leaves out TIOCM_RI, so a device that cannot answer never seems to ring. A
    // closed port gets the same answer.
    const int lines = query(TIOCMGET, TIOCM_CTS | TIOCM_DSR | TIOCM_CD);
    return {.cts = bool(lines & TIOCM_CTS),
            .dsr = bool(lines & TIOCM_DSR),
            .ri = bool(lines & TIOCM_RI),
            .dcd = bool(lines & TIOCM_CD)};
}

uint32_t BSerialPort::NumCharsAvailable() const { return query(TIOCINQ); }

void BSerialPort::Clear(Direction direction) {
    // TCFLSH takes its argument by value, so the number itself travels in the pointer.
    control(TCFLSH, reinterpret_cast<void *>(intptr_t{direction == INPUT ? TCIFLUSH : TCOFLUSH}));
}

// The second runs from the last time the count fell, not from the start, so a long but moving
// transmission is waited out. A failed query answers 0 and ends the loop.
void BSerialPort::Drain() {
    bigtime_t last_progress = system_time();
    for (int waiting = query(TIOCOUTQ); waiting > 0 && system_time() - last_progress < STALLED_AFTER;) {
        snooze(DRAIN_STEP);
        const int before = std::exchange(waiting, query(TIOCOUTQ));
        if (waiting < before) last_progress = system_time();
    }
}
