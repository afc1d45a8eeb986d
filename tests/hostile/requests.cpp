// Requests that each driver knows, so that the wrong values in them get past its first check.
#include <algorithm>

#include "cdrom.h"
#include "disk.h"
#include "ether.h"
#include "hostile/hostile_mac.h"
#include "interrupts.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "scsi.h"
#include "sony.h"
#include "support/hex.h"
#include "support/scripted_drive.h"

namespace hostile {
namespace {

constexpr uint32_t accRun = 65;

// Registers beyond the two lists keep their wild values, so a handler can't count on a zero there.
// Nothing checks the lengths, so a list must fit its register array.
void call_with(uint16_t opcode, std::initializer_list<uint32_t> d, std::initializer_list<uint32_t> a) {
    M68kRegisters r = wild_registers();
    std::ranges::transform(d, r.d, mostly);
    std::ranges::transform(a, r.a, mostly);
    call(opcode, r);
}

// The parameter block goes in a0, a fresh 52-byte device control entry in a1 and the unit in d0,
// which the serial driver's requests use.
void call_driver(uint16_t opcode, uint32_t pb, uint32_t unit = 0) { call_with(opcode, {unit}, {pb, record(52)}); }

// Offsets in `parameters` count from csParam, not from the start of the block: word_at(6, ...)
// lands at csParam + 6.
uint32_t control_block(uint32_t code, std::initializer_list<Field> parameters = {}) {
    const uint32_t pb = record(50, {word_at(csCode, code)});
    fill(pb + csParam, parameters);
    return pb;
}

// 0xA002 is the trap word of Read and 0xA003 that of Write, which tells a Prime call its
// direction. The buffer is made as long as the request.
uint32_t transfer_block(uint32_t length) {
    return record(
        54, {word_at(ioTrap, pick({0xA002, 0xA003})), long_at(ioBuffer, buffer(length)), long_at(ioReqCount, length)});
}

// Drives

uint32_t drive_parameters(uint32_t code) {
    const uint32_t first = one_in(4) ? pick({512, 2048, 0x0300, bits()}) : below(6);
    const uint32_t second = pick({0, 1, below(0x14), bits() & 0x373737, buffer(400), buffer(400), wild()});
    // The four fields lie side by side from csParam on: a word at 0, a long at 2, a word at 6 and
    // a byte at 8.
    const uint32_t pb = control_block(
        code, {word_at(0, first), long_at(2, second), word_at(6, pick({0, 1, 400})), byte_at(8, below(20))});
    constexpr char gestalt_selectors[][5] = {"boot", "devt", "ejec", "flus", "intf", "purg", "sync", "vers", "wide"};
    // The selector overwrites `first` and the upper half of `second`. This fill starts at the
    // block itself, so csParam has to be added here.
    if (code == 43) fill(pb, {long_at(csParam, fourcc(gestalt_selectors[below(std::size(gestalt_selectors))]))});
    if (code == 105) fill(pb, {long_at(csParam, below(3))});
    return pb;
}

// Prime, Control and Status follow Open.
void drive_request(uint16_t open, int16_t driver, uint32_t control_code, uint32_t status_code) {
    // Returns the block it was given, so it can wrap the argument of a call.
    const auto on_a_drive = [&](uint32_t pb) { return fill(pb, {word_at(ioVRefNum, drive_of(driver))}); };
    if (one_in(200)) return call_driver(open, record(50));
    // The open, prime, control and status opcodes of a driver must be consecutive for these sums
    // to hold. Leaving the two rare cases aside, a third of the requests are Control, two ninths
    // Status and four ninths Prime.
    if (one_in(400)) return call_driver(open + 2, control_block(accRun));
    if (one_in(3)) return call_driver(open + 2, on_a_drive(drive_parameters(control_code)));
    if (one_in(3)) return call_driver(open + 3, on_a_drive(drive_parameters(status_code)));

    // Even a wild value stays a multiple of 512 after the product wraps at 32 bits. below(140)
    // reaches past the end of a disk of 128 blocks, and 4 * below(36) gives multiples of 2048
    // bytes.
    const uint32_t position = 512 * pick({0, 2, below(140), 4 * below(36), wild()});
    // 0x0101 asks for a 64-bit position, which is taken from ioWPosOffset; its upper half is wild
    // one time in four. With plain 1, the position comes from dCtlPosition, so the same number
    // goes into both places.
    const uint32_t pb = fill(transfer_block(512 * pick({1, 4, below(8), below(140)})),
                             {word_at(ioPosMode, pick({1, 1, 0x0101})), long_at(ioWPosOffset, one_in(4) ? wild() : 0),
                              long_at(ioWPosOffset + 4, position)});
    call_with(open + 1, {}, {on_a_drive(pb), record(52, {long_at(dCtlPosition, position)})});
}

void floppy_request() {
    drive_request(EOP_SONY_OPEN, SonyRefNum, pick({1, 5, 6, between(6, 9), 21, 22, 23, 0x5343}),
                  pick({6, 8, 10, 0x4456, 0x5343}));
}

void disk_request() { drive_request(EOP_DISK_OPEN, DiskRefNum, pick({1, 5, 6, 7, 21, 22, 23, 24}), pick({8, 43})); }

void cd_request() {
    // `general` is drawn once and fills two of the five slots below, so two in five control codes
    // come from this list and three in five from 100 to 112.
    const uint32_t general = pick({1, 5, 6, 7, 21, 23, 70, 76, 79, 80, 81, 113, 114, 126});
    drive_request(EOP_CDROM_OPEN, CDROMRefNum, pick({general, general, 100, between(100, 112), between(100, 112)}),
                  pick({6, 8, 43, 70, 95, 96, 98, 120, 121}));
}

uint32_t transfer_instructions() {
    // An instruction is ten bytes: an opcode word and two long parameters. The rare table below
    // moves 0x80000 bytes, then loops back by 10 from offset 10 to offset 0, up to 600 times,
    // which asks for 314,572,800 bytes.
    enum : uint32_t { scInc = 1, scNoInc, scAdd, scMove, scLoop, scNop, scStop, scComp, SIZE = 10 };
    // More than any adapter takes in one command.
    if (one_in(200))
        return record(3 * SIZE, {word_at(0, scNoInc), long_at(6, 0x80000), word_at(SIZE, scLoop),
                                 long_at(SIZE + 2, -SIZE), long_at(SIZE + 6, 600), word_at(2 * SIZE, scStop)});
    // The extra instruction at the end is the scStop. With a count of 0 the table is that alone,
    // and the loop below never asks for below(0).
    const uint32_t count = below(5), tib = record(SIZE * (count + 1), {word_at(SIZE * count, scStop)});
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t opcode = one_in(2) ? between(scInc, scNoInc) : between(scInc, scComp);
        uint32_t second = below(pick({20, 600, 600, 70000})), first = buffer(second);
        // The address points into this same table, so an scAdd can change instructions that are
        // still to run.
        if (opcode == scAdd || opcode == scMove) first = tib + below(SIZE * count);
        // Loops go back by 0 to i instructions, so they never leave the front of the table: for i
        // = 2 the offset is 0, -10 or -20. The count is at least 1.
        if (opcode == scLoop) first = -SIZE * below(i + 1), second = 1 + below(pick({4, 4, 2000}));
        fill(tib + SIZE * i, {word_at(0, opcode), long_at(2, first), long_at(6, second)});
    }
    return tib;
}

// Mostly the call that the bus is waiting for.
void scsi_request() {
    enum : uint32_t { GET = 1, SELECT, COMMAND, COMPLETE, READ, WRITE };
    // The bus keeps its phase between requests, so successive calls can walk from GET through
    // SELECT and COMMAND to a transfer.
    const uint32_t phase = SCSIStat();
    uint32_t selector = phase == 0 ? GET : phase == 0x40 ? SELECT : phase == 0x6A ? COMMAND : between(COMPLETE, WRITE);
    if (one_in(8)) selector = below(15);

    const M68kRegisters r = wild_registers();
    // The selector lies at 4 and the arguments from 6 on. Pascal pushes arguments in order, so the
    // last one is lowest: for COMMAND the length comes first, then the pointer.
    const uint32_t arguments = fill(r.a[7], {word_at(4, selector)}) + 6;
    if (selector == SELECT) {
        // ID 3 is the one that the settings connect to the scripted scanner, through "scsi3".
        fill(arguments, {word_at(0, one_in(8) ? below(9) : 3)});
    } else if (selector == COMMAND) {
        // Twelve bytes cover the longest length given below, though the opcodes are all of SCSI's
        // six-byte commands.
        const uint32_t command = record(12, {byte_at(0, pick({3, 8, 10})), byte_at(1, one_in(8) ? bits() : 0)});
        fill(arguments, {word_at(0, pick({6, 10, 12})), long_at(2, command)});
    } else {
        // One layout serves all other selectors: READ and WRITE take the instructions from the
        // first long, and COMPLETE takes its two result pointers from the others.
        fill(arguments, {long_at(0, transfer_instructions()), long_at(4, buffer(2)), long_at(8, buffer(2))});
    }
    call(EOP_SCSI_DISPATCH, r);
}

// Display and sound

uint32_t gamma_table() {
    // The table is sized for all its entries: width 8 and three channels without formula data make
    // 12 + 768 = 780 bytes. One time in eight the header claims half as many entries, such as 128
    // for 256.
    const uint32_t width = below(9), channels = pick({1, 3}), formula = pick({0, 0, below(300)});
    return record(12 + formula + (channels << width),
                  {word_at(4, formula), word_at(6, channels), word_at(8, 1 << width >> one_in(8)), word_at(10, width)});
}

uint32_t video_parameters(uint32_t code) {
    const uint32_t id = 0x80 + one_in(2), depth = 0x80 + one_in(8), count = below(257);
    switch (code) {
    case 3:
    case 8:
        // `count` is zero-based, hence room for count + 1 entries of eight bytes. For a count of
        // 10, a start of 245 ends at the last entry, 255, while 246 ends one past it. A start of
        // 0xFFFF means that each entry names its own index.
        return record(8, {long_at(0, buffer(8 * count + 8)), word_at(4, pick({0, 0xFFFF, 255 - count, 256 - count})),
                          word_at(6, count)});
    case 4: return record(4, {long_at(0, one_in(4) ? 0 : gamma_table())});
    case 13:
    case 17:
    case 18:
    case 28: return record(26, {long_at(0, pick({id, id, 0, 1, -1u, -2u})), word_at(4, depth), long_at(6, buffer(42))});
    default: return record(12, {word_at(0, one_in(8) ? 0x100 : depth), long_at(2, id)});
    }
}

void video_request() {
    constexpr uint32_t cscGrayPage = 5;
    if (one_in(200)) return call_driver(EOP_VIDEO_OPEN, record(50));
    const bool control = one_in(2);
    uint32_t code =
        control ? pick({2, 3, 3, 4, 4, 6, 7, 8, 9, 10, 10, 16}) : pick({between(2, 14), between(12, 18), 3, 28});
    if (one_in(100)) code = cscGrayPage;
    // For video, csParam holds a pointer to the parameters rather than the parameters themselves.
    // The code is needed twice, so that their layout suits the call.
    call_driver(control ? EOP_VIDEO_CONTROL : EOP_VIDEO_STATUS,
                control_block(code, {long_at(0, video_parameters(code))}));
}

void component_call(uint32_t what) {
    constexpr char selectors[][5] = {"chan", "chav", "srat", "srav", "ssiz", "ssav", "hwbs", "hmut",
                                     "hvol", "smut", "svol", "pmut", "pvol", "hdst", "none"};
    // Some selectors take a pointer and others a plain value, so both occur. 44100u << 16 is a
    // sample rate in 16.16 fixed point.
    const uint32_t value = pick({buffer(6), buffer(6), 2, 16, 44100u << 16, wild()});
    const uint32_t selector = fourcc(selectors[below(std::size(selectors))]);
    call_with(EOP_AUDIO_DISPATCH, {},
              {0, 0, 0, record(16, {word_at(2, what), long_at(4, value), long_at(8, selector)})});
}

void sound_request() {
    if (one_in(10)) return call_driver(between(EOP_SOUNDIN_OPEN, EOP_SOUNDIN_CLOSE), control_block(below(3)));
    component_call(pick({-between(1, 5), -2u, 1, between(0x101, 0x108), between(0x101, 0x108), 0x103, 0x104}));
}

// Ports

void serial_request() {
    const uint32_t unit = below(4);
    if (one_in(10)) return call_driver(pick({EOP_SERIAL_OPEN, EOP_SERIAL_OPEN, EOP_SERIAL_CLOSE}), record(50), unit);
    if (one_in(3)) return call_driver(EOP_SERIAL_PRIME, transfer_block(below(pick({4, 20, 20, 100000}))), unit);
    if (one_in(4)) return call_driver(EOP_SERIAL_STATUS, control_block(pick({2, 8, 9, 0x8000})), unit);
    const uint32_t code = pick({killCode, 8, between(8, 20), between(8, 31), pick({115, 230, 0x4A46, 0x6A66})});
    // The low ten bits hold the baud rate divisor: 0, 10 and 380 stand for 57600, 9600 and 300
    // baud. The upper six, which set the framing, stay random.
    const uint32_t setting = pick({bits(), (bits() & 0xFC00) | pick({0, 10, 380})});
    call_driver(EOP_SERIAL_CONTROL, control_block(code, {word_at(0, setting), word_at(6, below(2))}), unit);
}

uint32_t write_data_structure() {
    const char *const destinations[] = {"515A7F000001", "515A7F000001", "515AC0000207", "FFFFFFFFFFFF", "020000000002"};
    // Six bytes of destination and eight wild ones make up the 14 that the first entry announces.
    const uint32_t pieces = below(4), header = record_of(from_hex(any_of(destinations)) + wild_bytes(8));
    // Entries are a length word and a pointer, six bytes in all. Beyond the header's entry and the
    // pieces, two bytes remain for the length word that ends the list.
    const uint32_t wds = record(6 * pieces + 8, {word_at(0, 14), long_at(2, header)});
    for (uint32_t entry = wds + 6; entry <= wds + 6 * pieces; entry += 6) {
        // 1498 to 1504 lies on both sides of Ethernet's limit of 1500 bytes, and up to three
        // pieces add up.
        const uint32_t length = pick({below(100), below(1600), between(1498, 1504), between(1568, 1572)});
        fill(entry, {word_at(0, length), long_at(2, buffer(length))});
    }
    return wds;
}

void ether_request() {
    constexpr uint32_t ATTACH = 247, WRITE = 249;
    if (one_in(100)) return call_driver(EOP_ETHER_OPEN, record(50));
    const uint32_t code = pick({killCode, ATTACH, WRITE, WRITE, between(245, 253), between(245, 253)});
    // The protocol types 0x0800 and 100 below also occur in the frames that the peer sends, so an
    // attached handler gets some to deal with.
    const uint32_t pointer = code == ATTACH ? PROTOCOL_HANDLER : code == WRITE ? write_data_structure() : buffer(18);
    call_driver(EOP_ETHER_CONTROL,
                control_block(code, {word_at(0, pick({0, 0x0800, 100})), long_at(2, pointer), word_at(6, below(30))}));
}

// The rest

void interrupt() {
    // The cause must be pending before the call, or the handler would find nothing to do.
    SetInterruptFlag(some_interrupt_causes());
    call_with(EOP_INTERRUPT, {}, {});
}

void timer_request() {
    if (one_in(200))
        for (int task = 0; task < 70; task++) call_with(EOP_INS_TIME, {}, {record(22)});
    // Tasks lie at fixed places, 22 bytes apart, so that later requests meet the same ones again
    // and can prime, remove or reinstall them. The first four are favoured.
    const uint32_t task = fill(CONTROL_BLOCKS + 0x1000 + 22 * below(pick({4, 400, 400})), {long_at(6, ANY_ROUTINE)});
    // A negative time counts microseconds, a positive one milliseconds. 0xA458 is the extended
    // form of the trap 0xA058.
    call_with(pick({EOP_INS_TIME, EOP_INS_TIME, EOP_RMV_TIME, EOP_PRIME_TIME, EOP_PRIME_TIME}),
              {pick({0, -below(100), wild()}), pick({0xA058, 0xA458})}, {task});
}

void clock_chip_request() {
    const uint32_t address = pick({0x08, 0x8A, 0xE1, below(256)});
    // The address is split: its top three bits go to the bottom and its low five to bit 10 and up.
    // 0xE1 becomes 0x38 | 7 | 0x400 = 0x43F. Adding 0x80 makes it a read.
    const uint32_t extended = 0x38 | address >> 5 | (address & 0x1F) << 10;
    call_with(EOP_CLOCK_CHIP, {0, pick({extended, extended | 0x80, below(256)}), pick({0, bits()})}, {});
}

void adb_request() {
    const uint32_t data = record(9, {byte_at(0, 2), byte_at(1, bits()), byte_at(2, pick({0, 1, 4, 0xFE}))});
    // The device address is in the upper four bits of the command; 2 is the keyboard and 3 the
    // mouse. a0 points to a block whose first long points to the data, which starts with its
    // length.
    call_with(EOP_ADB_OP, {pick({2, 3, bits()}) << 4 | below(16)}, {record(4, {long_at(0, data)})});
}

void put_scrap() {
    const uint32_t length = below(300);
    const M68kRegisters r = wild_registers();
    fill(r.a[7], {long_at(4, buffer(length)), long_at(8, fourcc("TEXT")), long_at(12, length)});
    call(EOP_PUT_SCRAP, r);
}

// Resources that get patched, which often end before the patch does.
void load_resource() {
    constexpr struct {
        char type[5];
        int16_t id;
        const char *code;
    } resources[] = {
        {"boot", 3, "2200 E489 9081 2240"},
        {"PTCH", 630, "303C 0058 A247"},
        {"lpch", 24, "7059 A247"},
        {"lpch", 31, "0C6F 000E 0004 660C"},
        {"ptch", 26, "4083 3610"},
        {"ptch", 34, "2278 01D4 1011 0200 0030"},
        {"gpch", 750, "205F 225F 0C38 0004 012F"},
        {"ltlk", 0, ""},
        {"thng", -16563, ""},
        {"sift", -16563, ""},
    };
    const auto resource = any_of(resources);
    // Up to seven bytes in front shift the pattern, so it also turns up at odd offsets, and as few
    // as none follow it.
    const std::string bytes = wild_bytes(below(8)) + from_hex(resource.code) + wild_bytes(below(60));
    const uint32_t data = record_of(bytes);
    // The size goes where the Memory Manager's block header would be, eight bytes before the data.
    fill(data - 8, {long_at(0, bytes.size())});
    call_with(EOP_CHECK_LOAD, {0, fourcc(resource.type)},
              {record(4, {long_at(0, data)}), 0, record(2, {word_at(0, resource.id)})});
}

// Any call at all, with nothing plausible about it. A reset is rare, since little works until the next start-up.
void noise() { call(between(one_in(10) ? EOP_SHUTDOWN : EOP_CLOCK_CHIP, EOP_DEBUG_UTIL + 1), wild_registers()); }

// An entry's share is the number of times it is listed: files get 4 of 21, CDs and noise 2 each.
constexpr void (*REQUESTS[])() = {
    floppy_request, disk_request,       cd_request,    cd_request,    scsi_request,   file_request,  file_request,
    file_request,   file_request,       video_request, sound_request, serial_request, ether_request, timer_request,
    adb_request,    clock_chip_request, put_scrap,     load_resource, interrupt,      noise,         noise,
};

// Outlives the call, so that nested_request can enter the same driver again while it is still
// busy.
void (*current_request)() = noise;

}  // namespace

void start_up() {
    if (!one_in(4)) patience = 1000;
    call_with(EOP_RESET, {}, {});
    forget_mac_os();
    prepare_mac_os();
    // The low ten bits of 0xCC0A are 10, which is 9600 baud.
    fill(0x01FC, {word_at(0, 0xCC0A), word_at(2, 0xCC0A)});  // the serial ports' settings

    // The drivers are installed before they are opened, and opened before the accRun calls below.
    for (const uint16_t opcode : {EOP_INSTALL_DRIVERS, EOP_INSTALL_SERD, EOP_SONY_OPEN, EOP_DISK_OPEN, EOP_CDROM_OPEN,
                                  EOP_VIDEO_OPEN, EOP_ETHER_OPEN})
        call_with(opcode, {}, {record(50), record(52)});
    for (const uint16_t opcode : {EOP_SONY_CONTROL, EOP_DISK_CONTROL, EOP_CDROM_CONTROL})
        call_driver(opcode, control_block(accRun));
    for (const uint32_t unit : {1, 3}) call_driver(EOP_SERIAL_OPEN, record(50), unit);
    for (const uint32_t what : {-1, 1}) component_call(what);
}

void some_requests() {
    // One kind is kept for the whole run of up to eight, since a driver's state, such as the SCSI
    // phase, builds up over several calls.
    current_request = any_of(REQUESTS);
    for (int count = between(1, 8); count--;) current_request();
    if (one_in(4)) interrupt();
}

void nested_request() {
    if (one_in(50)) return start_up();
    (one_in(2) ? current_request : any_of(REQUESTS))();
}

}  // namespace hostile
