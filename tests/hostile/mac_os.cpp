// The traps and routines that the host calls. Mostly they work; but they also fail, lie, run wild and call the host.
#include <map>
#include <utility>
#include <vector>

#include "hostile/hostile_mac.h"
#include "interrupts.h"
#include "m68k_code.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "macos_util.h"
#include "ortu_cpu/newcpu.h"

namespace hostile {
namespace {

// Two traps of our own make up the routines.
constexpr uint16_t DO_NOTHING = 0xAFFE, READ_FRAME = 0xAFFF;
// INTERRUPT_HANDLER and its neighbours are fixed offsets into this list, so the first two routines
// must stay two words each.
constexpr uint16_t routines[] = {
    DO_NOTHING,    RTS,     // ANY_ROUTINE
    READ_FRAME,    RTS,     // PROTOCOL_HANDLER
    0x2F00,                 // INTERRUPT_HANDLER: move.l d0,-(sp)
    EOP_INTERRUPT, 0x201F,  // move.l (sp)+,d0
    0x4E73,                 // rte
};

constexpr uint32_t UNIT_TABLE = ROUTINES + 0x1000, ADB_DATA = ROUTINES + 0x2000;
constexpr uint32_t LEVEL_1_VECTOR = 0x64, ADBBase = 0x0CF8, dQDrive = 6;

uint32_t next_block;
uint32_t obsession;                               // so many traps in a row call the host
std::map<int16_t, std::vector<uint16_t>> drives;  // by driver

// Nothing is ever freed, so large blocks share one place.
uint32_t allocate(uint32_t size) {
    // The shared place runs up to HEAP, so more than 0x20000 bytes gets a null pointer.
    if (size >= 0x1000) return size <= HEAP - LARGE_BLOCK ? LARGE_BLOCK : 0;
    // Past the end it starts over on top of the oldest blocks. Sizes below 0x1000 then fit.
    if (next_block + size > HEAP_END) next_block = HEAP;
    // An odd size is rounded up, 51 to 52, to keep the next block at an even address.
    const uint32_t block = std::exchange(next_block, next_block + size + size % 2);
    mac_blkfill(block, 0, size);
    return block;
}

uint32_t new_handle(uint32_t size) { return record(4, {long_at(0, allocate(size))}); }

void give_block(uint32_t block) { regs.a[0] = misbehaves() ? pick({0, 0, wild(), buffer(regs.d[0] & 0xFFF)}) : block; }
void new_ptr() { give_block(allocate(regs.d[0])); }
void new_handle_trap() { give_block(new_handle(regs.d[0])); }

void install_driver() {
    regs.a[0] = new_handle(52);
    // A driver's unit is the complement of its number: -5 gives unit 4 and the entry at 16. The
    // cast keeps a wild number within 256 entries.
    fill(UNIT_TABLE, {long_at(4 * uint8_t(~regs.d[0]), regs.a[0])});
}

void add_drive() {
    const uint32_t element = regs.a[0], number = regs.d[0] >> 16;
    // The low word is the driver and the high word the drive: 0x0003FFFB is drive 3 of driver -5.
    drives[regs.d[0]].push_back(number);
    mac_wput(element + dQDrive, number);
    EnqueueMac(element, lowmem::DrvQHdr);
    // A link to itself or back to the head makes a ring, in which a walk to the end never
    // finishes.
    if (misbehaves()) mac_lput(element + qLink, pick({element, mac_lget(lowmem::DrvQHdr + qHead)}));
}

void gestalt() {
    regs.a[0] = mostly(regs.d[0] == fourcc("fs  ") ? 4 : 0x120);
    regs.d[0] = mostly(noErr);
}

void slot_manager() { fill(regs.a[0], {long_at(4, ROMBaseMac + ROMSize - below(pick({16, 0x1000})))}); }

void file_system_utility() { serve_file_system_utility(regs.d[0], regs.a[7]); }

// A7 moves first, so the read goes back 4 to where it stood.
uint32_t pop_long() { return mac_lget((regs.a[7] += 4) - 4); }

void sound_dispatch() {
    const bool opening = regs.d[0] == 0x06140018;
    if (opening) fill(mac_lget(regs.a[7]), {long_at(0, 0x00810001)});
    fill(regs.a[7] += opening ? 12 : 4, {word_at(0, noErr)});
}

// The mixer.
void component_dispatch() {
    constexpr uint32_t GET_SOURCE_DATA = 0x00040004;
    // The high word is the size of the arguments and the low word the call. With D0 at 0 it comes
    // from the stack, else 4 bytes are taken for granted.
    const uint32_t header = regs.d[0] == 0 ? pop_long() : 4 << 16;
    if (header == GET_SOURCE_DATA) {
        const uint32_t frames = pick({4096, below(5000), wild()});
        fill(mac_lget(regs.a[7]), {long_at(0, record(28, {long_at(16, frames), long_at(20, buffer(4 * frames))}))});
    }
    // Removes the arguments and four bytes more: for GET_SOURCE_DATA that is 8, and the result
    // goes where A7 then points.
    fill(regs.a[7] += (header >> 16) + 4, {long_at(0, noErr)});
}

// A4 leads to ReadPacket, and two bytes further to ReadRest.
void read_frame() {
    for (int pieces = below(4); pieces--;) {
        M68kRegisters r = wild_registers();
        r.d[3] = mostly(below(pick({20, 2000})));
        r.a[3] = buffer(r.d[3] & 0xFFFF);
        r.d[1] = mostly(regs.d[1]);
        r.a[0] = mostly(regs.a[0]);
        r.a[4] = regs.a[4];
        Execute68k(regs.a[4] + pick({0, 2}), &r);
    }
}

void succeed() { regs.d[0] = mostly(noErr); }

const std::map<uint16_t, void (*)()> traps = {
    {trap::NewPtrSysClear, new_ptr},
    {trap::NewHandle, new_handle_trap},
    {trap::AddDrive, add_drive},
    {trap::SlotManager, slot_manager},
    {trap::DisposePtr, succeed},
    {trap::DoVBLTask, succeed},
    {trap::PostEvent, succeed},
    {trap::SetToolTrapAddress, succeed},
    {0xA000, succeed},  // Open
    {0xA029, succeed},  // HLock
    {0xA0AC, succeed},  // FSMDispatch
    {0xA247, succeed},  // SetOSTrapAddress
    {0xA260, succeed},  // HFSDispatch
    {0xA1AD, gestalt},
    {0xA43D, install_driver},
    {0xA53D, install_driver},
    {0xA800, sound_dispatch},
    {0xA824, file_system_utility},
    {0xA82A, component_dispatch},
    {READ_FRAME, read_frame},
    {DO_NOTHING, succeed},
};

void keeping_registers(void (*action)()) {
    uint32_t saved[15];
    // These are D0 to A6. A7 is left out, as call restores it by itself.
    std::copy_n(regs.r, std::size(saved), saved);
    action();
    std::ranges::copy(saved, regs.r);
}

// The host is in the middle of a call, and finds the world changed when it goes on.
void interfere() {
    switch (below(8)) {
    case 0: return run_wild(below(20));
    case 1: return raise_interrupt(some_interrupt_causes());
    case 2: regs.r[below(15)] = wild(); return;
    case 3: return mac_lput(wild(), wild());
    case 4: return keeping_registers(repeat_call);
    default: return keeping_registers(nested_request);
    }
}

}  // namespace

void forget_mac_os() {
    next_block = HEAP;
    drives.clear();
    forget_files();
    mac_blkfill(0, 0, ROUTINES);
}

void prepare_mac_os() {
    obsession = one_in(20) ? below(pick({4, 4, 100})) : 0;
    // Put back each turn, since wild code may have written over it.
    mac_put_words(ROUTINES, routines);
    fill(0, {long_at(LEVEL_1_VECTOR, INTERRUPT_HANDLER), long_at(lowmem::WarmStart, fourcc("WLSC")),
             long_at(lowmem::UTableBase, UNIT_TABLE), long_at(ADBBase, ADB_DATA)});
    fill(ADB_DATA, {long_at(4, ANY_ROUTINE), long_at(16, ANY_ROUTINE)});
    if (misbehaves()) mac_lput(below(ROUTINES), wild());
}

bool serve_trap(uint16_t trap) {
    const auto found = traps.find(trap);
    if (found == traps.end()) return false;
    // The trap is stepped over before anything else runs. Whatever code is run from here then
    // returns behind it and does not serve it again.
    m68k_jump(m68k_current_pc() + 2);
    if (obsession) {
        // Counted down before the call, because traps inside the call come here too. That bounds
        // the nesting.
        obsession--;
        keeping_registers(one_in(10) ? nested_request : repeat_call);
    }
    if (misbehaves()) interfere();
    found->second();
    // The first may spoil what the trap reads, this one what it has answered.
    if (misbehaves()) interfere();
    return true;
}

// Each Open numbers the drives anew, so only the last few are good.
uint32_t drive_of(int16_t driver) {
    const auto &numbers = drives[driver];
    // rbegin counts from the latest: with drives 1 to 6 it picks from 3 to 6.
    return numbers.empty() ? 1 : numbers.rbegin()[below(std::min<size_t>(numbers.size(), 4))];
}

}  // namespace hostile
