// A Mac serial port on one of the host's serial or parallel ports.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "host/serial_channel.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "platform/serial_port.h"
#include "prefs.h"
#include "serial.h"

namespace {

enum ControlCode : uint16_t {
    kSERDConfiguration = 8,
    kSERDInputBuffer = 9,
    kSERDSerHShake = 10,
    kSERDClearBreak = 11,
    kSERDSetBreak = 12,
    kSERDBaudRate = 13,
    kSERDHandshake = 14,
    kSERDClockMIDI = 15,
    kSERDMiscOptions = 16,
    kSERDAssertDTR = 17,
    kSERDNegateDTR = 18,
    kSERDSetPEChar = 19,
    kSERDSetPEAltChar = 20,
    kSERDResetChannel = 27,
    kSERDHandshakeRS232 = 28,
    kSERDAssertRTS = 30,
    kSERDNegateRTS = 31,
    kSERD115KBaud = 115,
    kSERD230KBaud = 230,
    kSERDSetHighSpeed = 0x4A46,
};

enum StatusCode : uint16_t { kSERDInputCount = 2, kSERDStatus = 8 };

// Tested in the first byte of csParam for kSERDMiscOptions. When it is set, closing the port
// leaves DTR as it is.
constexpr uint8_t kOptionPreserveDTR = 0x80;

// Handshake record
constexpr uint32_t shkFXOn = 0, shkFCTS = 1, shkFInX = 6, shkFDTR = 7;

// Status record
constexpr uint32_t staCumErrs = 0, staXOffSent = 1, staRdPend = 2, staWrPend = 3, staCtsHold = 4, staXOffHold = 5,
                   staDsrHold = 6, staModemStatus = 7;
// Bits of the staModemStatus byte. With only DSR and CTS up, report_status() stores 0x02 | 0x20 =
// 0x22.
constexpr uint8_t dsrEvent = 0x02, riEvent = 0x04, dcdEvent = 0x08, ctsEvent = 0x20;

// The two-bit fields of the configuration word. The host has no setting for the values left empty.
using StopBits = BSerialPort::StopBits;
using Parity = BSerialPort::Parity;
using DataBits = BSerialPort::DataBits;
// Indexed by bits 15 and 14. The tables for parity and data bits go by bits 13 and 12, and 11 and
// 10. An empty entry makes configure() return false.
constexpr std::optional<StopBits> stop_bits_field[] = {{}, StopBits::one, {}, StopBits::two};
constexpr std::optional<Parity> parity_field[] = {Parity::none, Parity::odd, {}, Parity::even};
constexpr std::optional<DataBits> data_bits_field[] = {{}, DataBits::seven, {}, DataBits::eight};

// Its low ten bits are the serial chip's time constant.
constexpr struct Baud {
    // Each rate is about 115200 / (code + 2): code 10 gives 9600, and 189 gives roughly 600.
    // configure() wants an exact match and does not round.
    uint16_t code;
    data_rate rate;
} baud_field[] = {
    {0, B_57600_BPS}, {1, B_38400_BPS}, {4, B_19200_BPS}, {10, B_9600_BPS}, {22, B_4800_BPS}, {46, B_2400_BPS},
    {62, B_1800_BPS}, {94, B_1200_BPS}, {189, B_600_BPS}, {380, B_300_BPS}, {763, B_150_BPS},
};

// What kSERDBaudRate rounds up to.
constexpr data_rate rising_rates[] = {
    B_50_BPS,   B_75_BPS,   B_110_BPS,  B_134_BPS,  B_150_BPS,   B_200_BPS,   B_300_BPS,   B_600_BPS,   B_1200_BPS,
    B_1800_BPS, B_2400_BPS, B_4800_BPS, B_9600_BPS, B_19200_BPS, B_31250_BPS, B_38400_BPS, B_57600_BPS,
};

// One port with a channel for each direction. The channels exist only between a successful open()
// and release_device(), and the prime, deliver, kill and close methods dereference them unchecked,
// so they may be called only while the port is open.
class BeSERDPort final : public SERDPort {
public:
    // is_parallel must look at the member, since `name` has been moved from by then. This relies
    // on device_name being declared first.
    explicit BeSERDPort(std::string name)
        : device_name(std::move(name)), is_parallel(device_name.find("parallel") != std::string::npos) {}
    ~BeSERDPort() override { release_device(); }

    OSErr open(uint16_t config) override;
    OSErr prime_in(uint32_t pb, uint32_t dce) override { return input_thread->prime(pb, dce, input_dt); }
    OSErr prime_out(uint32_t pb, uint32_t dce) override { return output_thread->prime(pb, dce, output_dt); }
    OSErr control(uint32_t pb, uint32_t dce, uint16_t code) override;
    OSErr status(uint32_t pb, uint32_t dce, uint16_t code) override;
    OSErr close() override;

    void deliver_in() override { input_thread->deliver(); }
    void deliver_out() override { output_thread->deliver(); }
    void kill_in() override { kill(*input_thread, BytePort::INPUT); }
    void kill_out() override { kill(*output_thread, BytePort::OUTPUT); }

private:
    void release_device();
    void kill(SerialChannel &channel, BytePort::Direction direction);
    bool configure(uint16_t config);
    bool set_nearest_rate(uint32_t address);
    bool set_midi();
    void set_handshake(uint32_t address, bool extended);
    void report_status(uint32_t record);

    const std::string device_name;
    const bool is_parallel;
    // For a parallel port `device` stays closed, and so takes any setting to no effect and reports a ready line.
    BSerialPort device;
    ParallelPort printer;
    // Both hold references to `device` or `printer` and to the pending and done flags, so they
    // have to go before the port is closed. open() also takes a filled input_thread as the sign
    // that the port is in use.
    std::optional<SerialChannel> input_thread, output_thread;
    bool drop_dtr_on_close = true;
};

OSErr BeSERDPort::open(uint16_t config) {
    // The port is still being opened if we are called again from the 68k code that the first open runs.
    if (device_name.empty() || input_thread) return openErr;

    device.SetFlowControl({.hardware = true});
    if (!(is_parallel ? printer.Open(std::filesystem::path("/dev/parallel") / device_name) : device.Open(device_name)))
        return openErr;
    drop_dtr_on_close = true;
    device.SetDTR(true);
    device.SetRTS(true);
    // The result is ignored: a configuration that the host can't match does not make the open
    // fail.
    configure(config);

    BytePort &port = is_parallel ? static_cast<BytePort &>(printer) : device;
    // The channels come last, so a failed open leaves input_thread empty and the port can be tried
    // again.
    input_thread.emplace(port, BytePort::INPUT, read_pending, read_done);
    output_thread.emplace(port, BytePort::OUTPUT, write_pending, write_done);
    return noErr;
}

OSErr BeSERDPort::close() {
    // Of a write that is cut short, the bytes on their way out go too.
    const bool was_writing = write_pending;
    // kill() completes an outstanding request with abortErr, which destroying the channel would
    // not do. It also clears write_pending, so that flag had to be saved first.
    input_thread->kill();
    output_thread->kill();
    if (was_writing) device.Clear(BytePort::OUTPUT);
    release_device();
    return noErr;
}

// Serves both close() and the destructor, so it must also work on a port that was never opened or
// is closed already. The threads end first because they use the port, and DTR drops only after the
// drain, so that the other side still gets the last bytes.
void BeSERDPort::release_device() {
    input_thread.reset();
    output_thread.reset();
    // The Mac has been told that these bytes were written.
    device.Drain();
    if (drop_dtr_on_close) device.SetDTR(false);
    device.Close();
    printer.Close();
}

// The channel is stopped before the buffer is cleared, or a running write could put more bytes in
// behind the clearing. The buffer is cleared even if no request was out.
void BeSERDPort::kill(SerialChannel &channel, BytePort::Direction direction) {
    channel.kill();
    device.Clear(direction);
}

OSErr BeSERDPort::control(uint32_t pb, uint32_t /*dce*/, uint16_t code) {
    const uint32_t param = pb + csParam;
    bool accepted = true;
    switch (code) {
    // These are accepted without doing anything, so the Mac gets noErr for them.
    case kSERDInputBuffer:
    case kSERDClearBreak:
    case kSERDSetBreak:
    case kSERDSetPEChar:
    case kSERDSetPEAltChar: break;
    // A parallel port answers noErr to this without looking at the word, even for values that
    // configure() would refuse.
    case kSERDConfiguration: accepted = is_parallel || configure(mac_wget(param)); break;
    case kSERDBaudRate: accepted = is_parallel || set_nearest_rate(param); break;
    case kSERDClockMIDI: accepted = set_midi(); break;
    case kSERD115KBaud: accepted = device.SetDataRate(B_115200_BPS); break;
    case kSERD230KBaud:
    case kSERDSetHighSpeed: accepted = device.SetDataRate(B_230400_BPS); break;
    case kSERDSerHShake: set_handshake(param, false); break;
    case kSERDHandshake:
    case kSERDHandshakeRS232: set_handshake(param, true); break;
    case kSERDMiscOptions: drop_dtr_on_close = !(mac_bget(param) & kOptionPreserveDTR); break;
    case kSERDAssertDTR: device.SetDTR(true); break;
    case kSERDNegateDTR: device.SetDTR(false); break;
    case kSERDAssertRTS: device.SetRTS(true); break;
    case kSERDNegateRTS: device.SetRTS(false); break;
    case kSERDResetChannel:
        // Only buffered bytes are dropped. Requests that are out stay pending, unlike with
        // kill_in() and kill_out().
        device.Clear(BytePort::INPUT);
        device.Clear(BytePort::OUTPUT);
        break;
    default: std::printf("WARNING: SerialControl(): unimplemented control code %d\n", code); return controlErr;
    }
    return accepted ? noErr : paramErr;
}

OSErr BeSERDPort::status(uint32_t pb, uint32_t /*dce*/, uint16_t code) {
    switch (code) {
    case kSERDInputCount: mac_lput(pb + csParam, device.NumCharsAvailable()); return noErr;
    case kSERDStatus: report_status(pb + csParam); return noErr;
    default: std::printf("WARNING: SerialStatus(): unimplemented status code %d\n", code); return statusErr;
    }
}

// The fields ahead of one that is refused stay applied.
bool BeSERDPort::configure(uint16_t config) {
    // The word has 16 bits, so the index is 0 to 3 and can't leave the table. For example, 0xCC0A
    // splits into 3, 0, 3 and 10: two stop bits, no parity, eight data bits, 9600 bps.
    const auto stop_bits = stop_bits_field[config >> 14];
    if (!stop_bits) return false;
    device.SetStopBits(*stop_bits);

    const auto parity = parity_field[config >> 12 & 3];
    if (!parity) return false;
    device.SetParityMode(*parity);

    const auto data_bits = data_bits_field[config >> 10 & 3];
    if (!data_bits) return false;
    device.SetDataBits(*data_bits);

    const auto baud = std::ranges::find(baud_field, config & 0x3FF, &Baud::code);
    return baud != std::end(baud_field) && device.SetDataRate(baud->rate);
}

bool BeSERDPort::set_nearest_rate(uint32_t address) {
    // Finds the first rate that is not below the wanted one, which needs the table in rising
    // order. 7200 becomes 9600, 0 becomes 50, and anything above 57600 is refused with the Mac's
    // value left alone.
    const auto rate = std::ranges::lower_bound(rising_rates, mac_wget(address), {}, bits_per_second);
    if (rate == std::end(rising_rates)) return false;
    // The Mac reads the rate that was really chosen from the same word in which it passed its
    // wish.
    mac_wput(address, bits_per_second(*rate));
    return device.SetDataRate(*rate);
}

bool BeSERDPort::set_midi() {
    device.SetParityMode(Parity::none);
    device.SetDataBits(DataBits::eight);
    device.SetStopBits(StopBits::one);
    return device.SetDataRate(B_31250_BPS);
}

void BeSERDPort::set_handshake(uint32_t address, bool extended) {
    // The DTR byte counts only in the extended forms. Hardware handshake wins over XOn/XOff: with
    // fCTS set, both software flags are ignored.
    const bool hardware = mac_bget(address + shkFCTS) || (extended && mac_bget(address + shkFDTR));
    device.SetFlowControl({.hardware = hardware,
                           .software_output = !hardware && mac_bget(address + shkFXOn),
                           .software_input = !hardware && mac_bget(address + shkFInX)});
}

void BeSERDPort::report_status(uint32_t record) {
    // The lines are read once, so that the hold fields and the modem byte describe the same
    // moment.
    const auto [cts, dsr, ri, dcd] = device.Lines();
    // Reading the errors clears them, so each is reported to the Mac only once.
    mac_bput(record + staCumErrs, std::exchange(cum_errs, 0));
    mac_bput(record + staXOffSent, false);
    mac_bput(record + staRdPend, read_pending);
    mac_bput(record + staWrPend, write_pending);
    mac_bput(record + staCtsHold, !cts);
    mac_bput(record + staXOffHold, false);
    mac_bput(record + staDsrHold, !dsr);
    mac_bput(record + staModemStatus, dsr * dsrEvent | ri * riEvent | dcd * dcdEvent | cts * ctsEvent);
}

}  // namespace

void SerialInit() {
    // A port without a setting gets an object too, with an empty name, and its open() then returns
    // openErr. No device is opened here.
    the_serd_port[0] = std::make_unique<BeSERDPort>(PrefsFindString("seriala").value_or(""));
    the_serd_port[1] = std::make_unique<BeSERDPort>(PrefsFindString("serialb").value_or(""));
}

void SerialExit() {
    // Destroying a port ends its threads and closes its device, even if the Mac never closed it.
    for (auto &port : the_serd_port) port.reset();
}
