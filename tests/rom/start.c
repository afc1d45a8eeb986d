// From reset to the checks, and what comes after them.
#include "internal.h"

#define CHECK(name) Result check_##name(void);
#include "check_list.h"
#undef CHECK

static const struct {
    const char *name;
    Result (*run)(void);
} checks[] = {
#define CHECK(name) {#name, check_##name},
#include "check_list.h"
};

enum { CHECK_COUNT = sizeof checks / sizeof *checks, NAME_COLUMNS = 18 };
_Static_assert(CHECK_COUNT <= (int)MAX_CHECKS, "parameter RAM has no room for so many results");

// From the linker script
typedef void (*const Hook)(void);
extern Hook startup_hooks[], startup_hooks_end[], idle_hooks[], idle_hooks_end[];
extern char data_start[], data_end[], data_image[], heap_start[];

ResetState reset_state;
static uint32_t signature;

// The clock chip's routine returns through A5.
static uint8_t clock_chip(uint8_t address, uint8_t read_bit, uint8_t value) {
    static const uint16_t rts = 0x4E75;
    // The data byte travels in D2 both ways, and A5 points at a lone RTS that leads back to
    // call().
    Registers r = {.d[2] = value, .a[5] = (uint32_t)&rts};
    // The low byte holds the top three address bits, the high byte the lower five. Writing address
    // 0xA5 gives 0x143D, and reading it 0x14BD.
    r.d[1] = 0x38 | read_bit | address >> 5 | (address & 0x1F) << 10;

    // The trap dispatcher would overwrite D1, and restore D2.
    Registers find = {.d[0] = 0xA053};
    // 0xA346 shares the table entry of 0xA046, and its clear bit 10 makes get_trap_address look
    // 0xA053 up in the OS table.
    trap(0xA346, &find);
    call(find.a[0], &r);
    return r.d[2];
}

uint8_t pram_read(uint8_t address) { return clock_chip(address, 0x80, 0); }

void pram_write(uint8_t address, uint8_t value) {
    if (marked()) clock_chip(address, 0, value);
}

static uint32_t pram_get(uint8_t address, int size) {
    uint32_t value = 0;
    while (size--) value = value << 8 | pram_read(address++);
    return value;
}

// Stores the most significant byte first, as pram_get expects. `size` has already dropped when the
// shift is computed, so four bytes shift by 24, 16, 8 and 0.
static void pram_put(uint8_t address, int size, uint32_t value) {
    while (size--) pram_write(address++, value >> 8 * size);
}

bool marked(void) { return signature == SIGNATURE_MARK; }
// SIGNATURE_LOOK lets a run read its arguments and picks, while pram_write still drops whatever it
// is given.
static bool steered(void) { return marked() || signature == SIGNATURE_LOOK; }

uint32_t argument(int index) { return steered() ? pram_get(PRAM_ARGUMENTS + 4 * index, 4) : 0; }
void report(int index, uint32_t value) { pram_put(PRAM_REPORTS + 4 * index, 4, value); }

void shut_down(void) {
    trap(0xA05B, &(Registers){});
    __builtin_trap();
}

static void run_hooks(Hook *hook, Hook *end) {
    for (; hook != end; hook++) (*hook)();
}

static void show_result(Result result) {
    if (result == PASSED) {
        print(GREEN, "passed\n");
    } else if (result == SKIPPED) {
        print(GREY, "skipped\n");
    } else {
        print(RED, "FAILED at line ");
        print_number(RED, result & ~FAILED);
        print(RED, "\n");
    }
}

static void run_checks(void) {
    for (int i = 0; i < CHECK_COUNT; i++) {
        // Two bytes per check, in the order of check_list.h, so reordering that list moves the
        // results.
        const uint8_t slot = PRAM_RESULTS + 2 * i;
        if (steered() && pram_get(slot, 2) == NOT_PICKED) continue;
        // Printed before the run, so that a check that hangs is still named on the screen.
        print(INK, checks[i].name);
        for (int column = strlen(checks[i].name); column < NAME_COLUMNS; column++) print(INK, " ");
        const Result result = checks[i].run();
        pram_put(slot, 2, result);
        show_result(result);
    }
}

static void start_drivers(void) {
    install_driver(SONY, rom_sony_driver);
    open_driver(".Sony");
    call((Routine)rom_install_drivers, &(Registers){.a[0] = (uint32_t) & (ParamBlock){}});
    call((Routine)rom_serd + 12, &(Registers){});
    start_slot_drivers();
}

_Noreturn void start(const ResetState *state) {
    memcpy(data_start, data_image, data_end - data_start);
    // Has to come before reset_state is set, since that variable lies in the cleared range.
    memset(data_end, 0, heap_start - data_end);
    reset_state = *state;

    call((Routine)rom_init_chips, &(Registers){});
    start_heap();
    start_traps();
    start_memory_manager();
    start_interrupts();
    start_device_manager();
    // Reading parameter RAM goes through a trap, so this must follow start_traps. Until here
    // `signature` is zero.
    signature = pram_get(PRAM_SIGNATURE, 4);
    run_hooks(startup_hooks, startup_hooks_end);
    start_drivers();
    start_console();

    LONG_AT(0x0CFC) = 'WLSC';  // WarmStart: from now on the host delivers ticks and input
    // 0x2000 keeps supervisor mode and lowers the interrupt mask to 0.
    restore_interrupts(0x2000);
    give_drivers_time();

    print(INK, "Vantor test ROM\n");
    print(GREY, "To run Mac OS, choose a Macintosh ROM in the settings.\n\n");
    run_checks();
    // A nonzero PRAM_STAY_UP byte keeps a steered run alive; an unsteered one idles forever.
    if (steered() && !pram_read(PRAM_STAY_UP)) shut_down();
    for (;; idle()) run_hooks(idle_hooks, idle_hooks_end);
}
