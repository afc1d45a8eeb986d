// The Mac's side of SCSI. No bus is emulated: the calls gather a command, and SCSIComplete has the host perform it.
#include "scsi.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "alerts.h"
#include "mac_memory.h"
#include "main.h"

namespace {

// Within a transaction the phases advance one step at a time, in this order, and a call that comes
// in the wrong phase is refused. Their values index fake_status, so a new phase needs an entry
// there at the same place.
enum class Phase { bus_free, arbitrated, selected, command_accepted };

// The bus signals that SCSIStat reports in each phase.
constexpr int16_t fake_status[] = {0, 0x40, 0x6A, 0x6E};

// Transfer instruction block
enum : uint16_t { scInc = 1, scNoInc, scAdd, scMove, scLoop, scNop, scStop, scComp };
// Byte offsets within one instruction: a word of opcode, then two longs, ten bytes in all.
constexpr uint32_t scOpcode = 0, scParam1 = 2, scParam2 = 6, INSTRUCTION_SIZE = 10;

// Enough to move some 250 MB block by block. A program that has not stopped by then never will.
constexpr int MAX_STEPS = 1 << 20;
constexpr size_t MAX_TRANSFERS = 1024;

enum Selector {
    scsiReset = 0,
    scsiGet = 1,
    scsiSelect = 2,
    scsiCmd = 3,
    scsiComplete = 4,
    scsiRead = 5,
    scsiWrite = 6,
    scsiRBlind = 8,
    scsiWBlind = 9,
    scsiStat = 10,
    scsiSelAtn = 11,
    scsiMsgIn = 12,
    scsiMsgOut = 13,
    scsiMgrBusy = 14,
};

// What the Mac has said since it got the bus.
struct Transaction {
    Phase phase = Phase::bus_free;
    int target_id = SCSI_TARGETS;
    // Only SCSIRead sets this. A command without data therefore goes to the host as a write with
    // an empty list.
    bool reading = false;
    // Part of the data was refused, so the command must not reach the device.
    bool spoiled = false;
    std::vector<ScsiTransfer> sg_list;
    // This stays the sum of all sg_len in sg_list; add_transfer refuses whatever would overflow
    // it.
    uint32_t sg_total_length = 0;
} bus;

// A read stores into Mac memory and a write fetches from it, so bus.reading must be right before
// the first transfer is checked.
bool is_sound(ScsiTransfer transfer) {
    return bus.reading ? mac_writable(transfer.sg_ptr, transfer.sg_len).has_value()
                       : mac_readable(transfer.sg_ptr, transfer.sg_len).has_value();
}

// The mark outlives the failing call: it stays until SCSIGet or SCSIReset replaces the whole
// transaction, and SCSIComplete sends nothing while it is set.
OSErr spoil() {
    bus.spoiled = true;
    return scBadParmsErr;
}

// This also frees the bus, so the Mac has to begin again with SCSIGet.
OSErr no_device() {
    bus.phase = Phase::bus_free;
    return scCommErr;
}

// Joins a transfer to the one before it when their addresses touch: {0x1000, 512} and then
// {0x1200, 512} become {0x1000, 1024}. The joined range has to pass is_sound as a whole; otherwise
// the caller keeps two entries.
bool extend_last_transfer(ScsiTransfer next) {
    if (bus.sg_list.empty()) return false;
    ScsiTransfer &last = bus.sg_list.back();
    if (last.sg_ptr + last.sg_len != next.sg_ptr || !is_sound({last.sg_ptr, last.sg_len + next.sg_len})) return false;
    last.sg_len += next.sg_len;
    return true;
}

OSErr add_transfer(ScsiTransfer transfer) {
    // The subtraction cannot wrap, as a sum could. With a total of 0xFFFFFF00, 0xFF more bytes
    // fit, and a transfer of 0x100 is refused.
    if (!is_sound(transfer) || transfer.sg_len > UINT32_MAX - bus.sg_total_length) return spoil();
    if (!extend_last_transfer(transfer)) {
        if (bus.sg_list.size() == MAX_TRANSFERS) {
            ErrorAlert(STR_SCSI_TABLE_FULL);
            return memFullErr;
        }
        bus.sg_list.push_back(transfer);
    }
    bus.sg_total_length += transfer.sg_len;
    return noErr;
}

// Interprets the Mac's transfer program without moving any data: buffers are only added to
// sg_list. The program's own changes to Mac memory, such as advanced pointers and loop counts, do
// take place here. Success needs an scStop.
OSErr exec_tib(uint32_t address) {
    for (int step = 0; step < MAX_STEPS; step++) {
        const uint16_t opcode = mac_wget(address + scOpcode);
        const uint32_t param1 = mac_lget(address + scParam1), param2 = mac_lget(address + scParam2);
        uint32_t next = address + INSTRUCTION_SIZE;
        switch (opcode) {
        case scInc:
        case scNoInc:
            if (OSErr error = add_transfer({param1, param2})) return error;
            // The advanced pointer is written into the instruction itself, so the next round of a
            // loop goes on behind this block: 0x1000 with a length of 512 becomes 0x1200.
            if (opcode == scInc) mac_lput(address + scParam1, param1 + param2);
            break;
        case scAdd: mac_lput(param1, mac_lget(param1) + param2); break;
        case scMove: mac_lput(param2, mac_lget(param1)); break;
        case scLoop:
            // The count lives in the instruction. From 3 it goes to 2, 1 and 0, jumping back
            // twice, so the body runs three times. The jump is relative to this instruction, and
            // unsigned wrapping makes backward jumps work: 0xFFFFFFF6 goes back ten bytes.
            mac_lput(address + scParam2, param2 - 1);
            if (param2 != 1) next = address + param1;
            break;
        case scNop: break;
        case scStop: return noErr;
        case scComp: std::printf("WARNING: Unimplemented scComp opcode\n"); return scCompareErr;
        default: std::printf("FATAL: Unrecognized TIB opcode %d\n", opcode); return scBadParmsErr;
        }
        address = next;
    }
    // The list holds only part of what an endless program asked for, so it must not be carried
    // out.
    return spoil();
}

}  // namespace

OSErr SCSIReset() {
    bus = {};
    return noErr;
}

OSErr SCSIGet() {
    if (bus.phase != Phase::bus_free) return scMgrBusyErr;
    // SCSIComplete leaves the old list, total and spoiled mark behind; they are dropped here.
    bus = {.phase = Phase::arbitrated};
    return noErr;
}

OSErr SCSISelect(int target) {
    if (bus.phase != Phase::arbitrated) return scSequenceErr;
    if (!scsi_is_target_present(target)) return no_device();
    bus.target_id = target;
    bus.phase = Phase::selected;
    return noErr;
}

OSErr SCSICmd(uint32_t length, uint32_t command) {
    if (bus.phase != Phase::selected) return scPhaseErr;
    if (length != 6 && length != 10 && length != 12) return scBadParmsErr;
    const auto bytes = mac_readable(command, length);
    if (!bytes) return scBadParmsErr;
    // The logical unit sits in the top three bits of the second command byte: 0x40 gives 2. The
    // length check above guarantees that this byte exists.
    const int lun = (*bytes)[1] >> 5;
    if (!scsi_set_command(bus.target_id, lun, *bytes)) return no_device();
    bus.phase = Phase::command_accepted;
    return noErr;
}

OSErr SCSIRead(uint32_t tib) {
    // The phase does not change here, so several reads may follow one command, each adding to the
    // same list.
    if (bus.phase != Phase::command_accepted) return scPhaseErr;
    bus.reading = true;
    return exec_tib(tib);
}

OSErr SCSIWrite(uint32_t tib) {
    if (bus.phase != Phase::command_accepted) return scPhaseErr;
    const OSErr result = exec_tib(tib);
    // Half of a write is worse than none.
    if (result != noErr) bus.spoiled = true;
    return result;
}

OSErr SCSIComplete(uint32_t timeout, uint32_t message, uint32_t status) {
    mac_wput(message, 0);
    if (bus.phase != Phase::command_accepted) return scPhaseErr;
    // The bus is freed before the outcome is known, so a failed command cannot leave it busy.
    bus.phase = Phase::bus_free;

    uint16_t scsi_status = 0;
    OSErr result = scBadParmsErr;
    // The ranges are checked again at the moment of use, since the Mac has run code after they
    // were gathered. An empty list passes, which lets commands without data through.
    if (!bus.spoiled && std::ranges::all_of(bus.sg_list, is_sound))
        result = scsi_send_cmd(bus.sg_total_length, bus.reading, bus.sg_list, scsi_status, timeout) ? noErr : scCommErr;
    mac_wput(status, scsi_status);
    return result;
}

int16_t SCSIStat() { return fake_status[int(bus.phase)]; }
int16_t SCSIMgrBusy() { return bus.phase != Phase::bus_free; }

// A Pascal call: the last argument lies lowest, and the result goes above the first.
void SCSIDispatch(M68kRegisters *r) {
    const uint32_t return_address = mac_lget(r->a[7]);
    const uint16_t selector = mac_wget(r->a[7] + 4);
    // Past the return address and the selector, s points to the last argument. For scsiCmd the
    // length is at s, the command pointer at s + 2 and the result at s + 6.
    const uint32_t s = r->a[7] += 6;

    const auto finish = [&](uint32_t argument_size, int16_t result) {
        mac_wput(s + argument_size, uint16_t(result));
        r->a[0] = return_address;
        r->a[1] = s + argument_size;
    };
    switch (selector) {
    case scsiReset: return finish(0, SCSIReset());
    case scsiGet: return finish(0, SCSIGet());
    case scsiSelect:
    case scsiSelAtn: return finish(2, SCSISelect(mac_wget(s) & 0xFF));
    case scsiCmd: return finish(6, SCSICmd(mac_wget(s), mac_lget(s + 2)));
    case scsiComplete: return finish(12, SCSIComplete(mac_lget(s), mac_lget(s + 4), mac_lget(s + 8)));
    case scsiRead:
    case scsiRBlind: return finish(4, SCSIRead(mac_lget(s)));
    case scsiWrite:
    case scsiWBlind: return finish(4, SCSIWrite(mac_lget(s)));
    case scsiStat: return finish(0, SCSIStat());
    // Messages are not passed on. Their arguments are dropped and the call succeeds.
    case scsiMsgIn: return finish(4, noErr);
    case scsiMsgOut: return finish(2, noErr);
    case scsiMgrBusy: return finish(0, SCSIMgrBusy());
    default: std::printf("FATAL: SCSIDispatch(%d): illegal selector\n", selector); QuitEmulator();
    }
}
