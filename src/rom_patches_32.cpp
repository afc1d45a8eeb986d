// The 32-bit-clean ROM exists in many variants, so most places are found by their bytes. The order of the steps
// matters: each search sees what the steps before it wrote.
#include <cstdio>

#include "m68k_stubs.h"
#include "mac_memory.h"
#include "machine.h"
#include "macos_defs.h"
#include "prefs.h"
#include "rom_drivers.h"
#include "rom_image.h"
#include "rom_patches.h"
#include "slot_rom.h"

namespace {

// clang-format off
constexpr Pattern clear_globs_dat    = "429A 360A 66FA";                 // clr.l (a2)+; move.w a2,d3; bne.s
constexpr Pattern init_mmu_dat       = "0C47 0003 6200 FE";              // cmpi.w #3,d7; bhi.w
constexpr Pattern init_mmu_large_dat = "0C47 0004 6200 FD";              // cmpi.w #4,d7; bhi.w
constexpr Pattern init_mmu2_dat      = "0806 000D 67";                   // btst #13,d6; beq.s
constexpr Pattern init_mmu3_dat      = "0C2E 0001 FFE6 660C 4CED 0387 FFE8";       // cmpi.b #1,-26(a6); bne.s; movem.l
constexpr Pattern read_xpram_dat     = "264E 41F9 50F0 0000 0890 0002";            // lea $50F00000,a0; bclr #2,(a0)
constexpr Pattern read_xpram2_dat    = "264E 0892 0002 EA59 0201 0007 0001 00B8";  // bclr #2,(a2); ror.w #5,d1; ...
constexpr Pattern read_xpram3_dat    = "48E7 E060 0201 0070 0C01 0020";  // movem.l; andi.b #$70,d1; cmpi.b #$20,d1
constexpr Pattern clk_no_mem_dat     = "40C2 007C 0700 4842";            // move sr,d2; ori.w #$0700,sr; swap d2
constexpr Pattern init_scc_dat       = "0838 0001 0DD1 6704";            // btst #1,$0DD1; beq.s
constexpr Pattern via_address_dat    = "50F1 A101";                      // the operand of an absolute access
constexpr Pattern init_asc_dat       = "2668 0030 1200 EB01";            // movea.l $30(a0),a3; move.b d0,d1; asl.b
constexpr Pattern model_id_dat       = "207C 5FFF FFFC 7207 C290";       // movea.l #$5FFFFFFC,a0; moveq; and.l (a0),d1
constexpr Pattern model_id2_dat      = "45F9 5FFF FFFC 2012";            // lea $5FFFFFFC,a2; move.l (a2),d0
constexpr Pattern nubus_dat          = "45FA 000A 42A7 1011";            // lea 10(pc),a2; clr.l -(sp); move.b (a1),d0
constexpr Pattern lea_dat            = "41F9";                           // lea (long),a0
constexpr Pattern fix_memsize2_dat   = "2230 81E2 0DDC FFBA D2B0 81E2 0DDC FFEC 21C1 1EF8";  // ...; move.l d1,$1EF8
constexpr Pattern frame_base_dat     = "2278 0DD8 D3E9 0008";            // movea.l $0DD8,a1; adda.l 8(a1),a1
constexpr Pattern via2_dat           = "2078 0CEC 117C 0090";            // movea.l $0CEC,a0; move.b #$90,d16(a0)
constexpr Pattern via2b_dat          = "2078 0CEC 117C 0090 0013 4E75";  // likewise, to $13(a0); rts
constexpr Pattern ptest2_dat         = "0C38 0004 012F 6D54 48E7 F860";  // cmpi.b #4,$012F; blt.s; movem.l
constexpr Pattern memdisp_dat        = "303C A89F A746 303C A05C A247";  // makes trap A05C the unimplemented trap
constexpr Pattern edisk_dat          = "D5FC 0001 0000 B5FC 00E0 0000";  // adda.l #$10000,a2; cmpa.l #$E00000,a2
// clang-format on

constexpr uint32_t SMALL_ROM_SIZE = 0x80000, WHOLE_ROM = 0x100000;

bool is_large() { return ROMSize > SMALL_ROM_SIZE; }

uint32_t must_exist(uint32_t offset) {
    if (!offset) throw UnusableROM{};
    return offset;
}

// One row of the table: edits at a fixed place or where a pattern is found, or a routine that works them out.
struct Step {
    Pattern pattern;
    uint32_t from = 0, to = 0;
    Edits edits;
    bool is_required = false;
    bool large_only = false;
    void (*routine)() = nullptr;
};

constexpr Step fixed(const Edits &edits) { return {.edits = edits}; }
constexpr Step computed(void (*routine)()) { return {.routine = routine}; }
constexpr Step optional(const Pattern &pattern, uint32_t from, uint32_t to, const Edits &edits) {
    return {pattern, from, to, edits};
}
constexpr Step required(const Pattern &pattern, uint32_t from, uint32_t to, const Edits &edits) {
    return {pattern, from, to, edits, true};
}
constexpr Step large_only(Step step) {
    step.large_only = true;
    return step;
}

void apply(const Step &step) {
    if (step.large_only && !is_large()) return;
    if (step.routine) return step.routine();

    uint32_t place = 0;
    if (step.pattern.size()) {
        place = search_rom(step.pattern, step.from, step.to);
        if (!place && !step.is_required) return;
        must_exist(place);
    }
    for (const auto &[at, words] : step.edits) rom_put(place + at, words);
}

// Where a trap's code lies, or 0 after a warning.
uint32_t trap_code(uint16_t trap) {
    const uint32_t offset = find_rom_trap(trap);
    if (!offset) std::printf("WARNING: This ROM has no code for trap %04x\n", trap);
    return offset;
}

void replace_trap(uint16_t trap, const Words &stub) {
    if (const uint32_t offset = trap_code(trap)) rom_put(offset, stub);
}

void describe_machine() {
    constexpr uint8_t SLOT_WITH_ROM = 3, SLOT_DISABLED = 8, NO_FPU = 4;

    UniversalInfo = must_exist(find_machine_description());
    const auto slots = rom_bytes(UniversalInfo + rom_long(UniversalInfo + univNuBusInfo), 16);
    std::ranges::fill(slots, SLOT_DISABLED);
    slots[0] = SLOT_WITH_ROM;
    rom_bytes(UniversalInfo + univMachineID, 1)[0] = PrefsFindInt32("modelid");
    if (FPUType == 0) rom_bytes(UniversalInfo + univFPUConfig, 1)[0] = NO_FPU;
}

void enter_reset() { rom_put(0x8C, Words{EOP_RESET} + jump_to(ROMBaseMac + 0xBA)); }

void report_cpu_type() { rom_put(0x7C0, {uint16_t(0x7E00 + CPUType), RTS}); }  // moveq #CPUType,d7

void skip_mmu_setup() {
    constexpr uint8_t BRA_S = 0x60;
    const uint32_t from = is_large() ? 0x80000 : 0x4000;
    const uint32_t to = is_large() ? 0x90000 : 0x50000;

    apply(required(is_large() ? init_mmu_large_dat : init_mmu_dat, from, to, {{0, nops(4)}, {10, {MOVEQ_0_D0, NOP}}}));
    if (const uint32_t place = search_rom(init_mmu2_dat, from, to)) rom_bytes(place + 4, 1)[0] = BRA_S;
    apply(required(init_mmu3_dat, from, to, {{6, nops(1)}}));
}

void replace_clock_chip() {
    uint32_t place = trap_code(trap::ClkNoMem);
    if (!place) return;
    // In some ROMs the trap only returns, and the routine that the start-up code uses lies elsewhere.
    if (rom_word(place) == JMP_A5) place = must_exist(search_rom(clk_no_mem_dat, 0xB0000, 0xB8000));
    rom_put(place, {EOP_CLOCK_CHIP, JMP_A5});
}

void add_slot_rom() {
    if (!InstallSlotROM()) throw UnusableROM{};
}

void drop_second_far_call() {
    constexpr uint16_t BSR_W = 0x6100;
    uint32_t place = search_rom(lea_dat, 0x230, 0x234);
    if (!place && rom_word(0x230) == BSR_W) place = 0x230;
    rom_put(must_exist(place), nops(5));
}

void skip_adb_hardware() {
    if (rom_word(0xA8A8) != 0) return apply(fixed({{0xA8A8, nops(3)}, {0xA662, nops(5)}, {0xA670, nops(2)}}));
    // The 1 MB variant has this code beyond the end of a smaller image.
    if (is_large()) apply(fixed({{0xB2C6A, nops(3)}, {0xB2D2E, nops(12)}, {0xB2D4A, nops(2)}}));
}

// The RAM disk driver's scan for disks in ROM ends at once: cmpa.l #0,a2.
void stop_rom_disk_scan() {
    if (const uint32_t driver = find_rom_resource(fourcc("DRVR"), 51))
        apply(optional(edisk_dat, driver, driver + 0x10000, {{8, {0, 0}}}));
}

void replace_drivers_and_traps() {
    place_driver_area(must_exist(find_rom_resource(fourcc("DRVR"), 4)));
    place_serial_area(must_exist(find_rom_resource(fourcc("SERD"), 0)));
    replace_trap(trap::ADBOp, adbop_patch);
    replace_trap(trap::InsTime, ins_time_stub);
    replace_trap(trap::RmvTime, rmv_time_stub);
    place_prime_time(trap_code(trap::PrimeTime));
    replace_trap(trap::SCSIDispatch, scsi_stub);
    hook_resource_loading(0x1B8F4);
    replace_trap(trap::PowerOff, {EOP_SHUTDOWN});
    hook_put_scrap(trap_code(trap::PutScrap));
}

// A ROM that can do without an FPU carries the floating-point package twice.
void check_floating_point_package() {
    must_exist(find_rom_resource(fourcc("PACK"), 4));
    if (FPUType == 0 && !find_rom_resource(fourcc("PACK"), 4, true))
        std::printf("WARNING: This ROM seems to require an FPU\n");
}

// clang-format off

// The ROM would time loops against the hardware to find these four.
constexpr Words set_timing_constants = {
    0x31FC, 10000, 0x0D00,  // move.w  #10000,$0D00
    0x31FC, 10000, 0x0D02,  // move.w  #10000,$0D02
    0x31FC, 10000, 0x0B24,  // move.w  #10000,$0B24
    0x31FC, 10000, 0x0CEA,  // move.w  #10000,$0CEA
    RTS,
};

constexpr Words size_memory = {
    0x2038, 0x010C,         // move.l  BufPtr,d0
    0xD0B8, 0x02A6,         // add.l   SysZone,d0
    0xE288,                 // lsr.l   #1,d0
    0x0880, 0x0000,         // bclr    #0,d0
    0x0440, 0x0400,         // subi.w  #$400,d0
    0x2040,                 // movea.l d0,a0
    EOP_MEMORY_SIZE,
    RTS,
};

constexpr Step STEPS[] = {
    // What machine this is comes from the settings, not from probing
    computed(describe_machine),
    computed(enter_reset),
    fixed({{0xC2, nops(17)}}),
    computed(report_cpu_type),

    // The clearing loop runs once, and leaves the boot globals alone
    optional(clear_globs_dat, 0xA00, 0xB00, {{2, nops(2)}}),
    computed(skip_mmu_setup),

    // Parameter RAM and the clock
    optional(read_xpram_dat, 0x40000, 0x50000, {{0, {EOP_XPRAM_READ_D1, JMP_A6}}}),
    optional(read_xpram2_dat, 0x40000, 0x50000, {{0, {EOP_XPRAM_READ_D1, JMP_A6}}}),
    large_only(optional(read_xpram3_dat, 0x80000, 0x90000, {{0, {EOP_XPRAM_READ_D0, RTS}}})),
    computed(replace_clock_chip),

    fixed({{0x10E, {EOP_BOOT_GLOBALS, NOP}}}),

    // No serial, disk, sound or interface chip is there to be set up or timed
    required(init_scc_dat, 0xA00, 0xA80, {{0, {RTS}}}),
    optional(via_address_dat, 0x4234, 0x4235, {{-2, nops(5)}}),
    fixed({{0x9C0, {RTS}}, {0x9A0, {RTS}}}),
    optional(init_asc_dat, 0x4000, 0x5000, {{0, {JMP_A6}}}),
    fixed({{0x190, nops(2)}}),
    fixed({{0x9F4C, {RTS}}}),
    fixed({{0x800, set_timing_constants}}),
    fixed({{0xB0E2, {0x4CDF, 0x1F3F, RTS}}}),                                    // movem.l (sp)+,d0-d5/a0-a4

    // Nor is the model ID register
    optional(model_id_dat, 0x40000, 0x50000, {{8, nops(4)}}),
    optional(model_id2_dat, 0x4000, 0x5000, {{6, {MOVEQ_0_D0, 0xB040, JMP_A6}}}),  // cmp.w d0,d0

    // Our declaration ROM, and no probing of the slots
    computed(add_slot_rom),
    optional(nubus_dat, 0x5000, 0x6000, {{6, nops(3)}}),

    // Two calls of the start-up code go
    required(lea_dat, 0x226, 0x22A, {{0, nops(5)}}),
    computed(drop_second_far_call),

    // The size of memory comes from the host, and stays
    fixed({{0x490, size_memory}}),
    optional(fix_memsize2_dat, 0x4C000, 0x4C080, {{16, nops(2)}}),

    fixed({{0x1142, Words{EOP_INSTALL_DRIVERS} + nops(4)}, {0x1150, nops(1)}}),
    computed(skip_adb_hardware),
    required(lea_dat, 0x2EE, 0x2F2, {{0, nops(5)}}),

    // The frame buffer's address is taken as the declaration ROM gives it
    fixed({{0x5B78, {NOP, NOP, 0x2401, 0x605E}}}),                               // move.l d1,d2; bra.s $5BDE
    large_only(optional(frame_base_dat, 0x8C000, 0x8D000, {{0, {0x2401, RTS}}})),  // move.l d1,d2

    // No writes to the second interface chip
    required(via2_dat, 0xA000, 0xA400, {{4, {RTS}}}),
    optional(via2b_dat, 0x40000, 0x44000, {{4, {RTS}}}),

    // Cache flushes that would ask the MMU, and the trap that would lose its code without one
    large_only(optional(bmove_dat, 0x87000, 0x87800, {block_move_edit})),
    large_only(optional(ptest2_dat, 0, WHOLE_ROM, {{8, {NOP, 0xF4F8, NOP, MOVEQ_0_D0, RTS}}})),  // cpusha bc
    optional(memdisp_dat, 0x4F100, 0x4F180, {{10, nops(1)}}),

    computed(stop_rom_disk_scan),
    computed(replace_drivers_and_traps),
    computed(check_floating_point_package),

    // Every level-1 interrupt takes the way of the 60 Hz tick
    fixed({{0x9BC4, Words{0x7002} + nops(4)}}),                                  // moveq #2,d0
    fixed({{0xA29A, interrupt_glue}}),
};

// clang-format on

}  // namespace

void patch_rom_32() {
    for (const Step &step : STEPS) apply(step);
}
