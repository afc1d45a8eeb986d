// What the ROM does once its checks are over: echoes the keys, follows the mouse, and shuts down on Esc.
#include "firmware.h"

#define MouseV (*(volatile int16_t *)0x082C)
#define MouseH (*(volatile int16_t *)0x082E)
#define TheCrsr ((uint16_t *)0x0844)
#define ADBBase LONG_AT(0x0CF8)

enum { KEY_DELETE = 0x33, KEY_ESCAPE = 0x35, KEY_SHIFT = 0x38, RELEASED = 0x80 };
enum { LEFT = 252, TOP = 48, ECHO_TOP = TOP + 4 * CELL_HEIGHT, ECHO_COLUMNS = 40, SPOT = 6 };

// By ADB key code, without and with shift. A '\t' is a key that types nothing here.
static const char characters[2][0x33] = {
    "asdfhgzxcv`bqweryt123465=97-80]ou[ip\tlj'k;\\,/nm.\t `",
    "ASDFHGZXCV~BQWERYT!@#$^%+(&_*)}OU{IP\tLJ\"K:|<?NM>\t ~",
};

static volatile uint8_t keys[256], keys_in;
static volatile bool button_down;

// keys_in wraps from 255 to 0 by itself, just where the buffer ends, so the index stays inside.
// Only this routine moves it; attend follows with its own keys_out.
static void keyboard_service(Registers *r) { keys[keys_in++] = BYTE_AT(r->a[0] + 1); }

static int moved(int place, uint8_t packet_byte, int size) {
    // The movement is a signed 7-bit number below the button's bit. The shift drops that bit and
    // puts the sign on top: 0x85 gives 10 and then 5, 0x7F gives -2 and then -1.
    place += (int8_t)(packet_byte << 1) / 2;
    return place < 0 ? 0 : place >= size ? size - 1 : place;
}

static void mouse_service(Registers *r) {
    const uint8_t *packet = (uint8_t *)r->a[0];
    button_down = !(packet[1] & RELEASED);
    MouseV = moved(MouseV, packet[1], screen.height);
    MouseH = moved(MouseH, packet[2], screen.width);
}

static void start_adb(void) {
    ADBBase = (uint32_t)allocate(0x170);
    LONG_AT(ADBBase + 4) = routine_for(keyboard_service);
    LONG_AT(ADBBase + 16) = routine_for(mouse_service);

    // A crosshair with a white rim: 16 rows of image, 16 of mask, and the hot spot.
    for (int y = 0; y < 15; y++) {
        // Bit 8 is column 7, so row 7 and column 7 cross at the hot spot, and the mask is one
        // pixel wider on each side.
        TheCrsr[y] = y == 7 ? 0xFFFE : 0x0100;
        TheCrsr[16 + y] = y >= 6 && y <= 8 ? 0xFFFE : 0x0380;
    }
    TheCrsr[32] = TheCrsr[33] = 7;
}
AT_STARTUP(start_adb);

static void draw_line(int line, const char *text) {
    for (int i = 0; text[i]; i++) draw_character(LEFT + i * CELL_WIDTH, TOP + line * CELL_HEIGHT, text[i], GREY);
}

static void echo(uint8_t code) {
    static bool shifted;
    static int column;
    if (code == KEY_ESCAPE) shut_down();
    // Shift counts on both press and release, unlike the other keys.
    if ((code & ~RELEASED) == KEY_SHIFT) shifted = !(code & RELEASED);
    if (code == KEY_DELETE && column > 0) draw_character(LEFT + --column * CELL_WIDTH, ECHO_TOP, ' ', INK);
    // Delete, shift and every release have codes from 0x33 up, past the table, and end here.
    if (code >= sizeof characters[0] || characters[0][code] == '\t') return;

    if (column == ECHO_COLUMNS) {
        fill_rectangle(LEFT, ECHO_TOP, ECHO_COLUMNS * CELL_WIDTH, CELL_HEIGHT, PAPER);
        column = 0;
    }
    draw_character(LEFT + column++ * CELL_WIDTH, ECHO_TOP, characters[shifted][code], INK);
}

// The spot that follows the mouse, and the pixels that it covers.
static struct {
    int x, y;
    bool down;
    uint8_t under[SPOT][SPOT * 4];
} spot;

static uint8_t *spot_row(int row) {
    return screen.base + (spot.y + row) * screen.row_bytes + spot.x * screen.depth / 8;
}

// Keeps the whole spot on the screen: at a width of 640 its left edge goes no further than 634.
static int inside(int place, int size) { return place < 0 ? 0 : place > size - SPOT ? size - SPOT : place; }

// Puts the saved pixels back, and must run before show_spot changes the position they belong to.
static void hide_spot(void) {
    for (int row = 0; row < SPOT; row++) memcpy(spot_row(row), spot.under[row], SPOT * screen.depth / 8);
}

static void show_spot(void) {
    spot.x = inside(MouseH, screen.width);
    spot.y = inside(MouseV, screen.height);
    spot.down = button_down;
    // Saved before the spot is drawn over them.
    for (int row = 0; row < SPOT; row++) memcpy(spot.under[row], spot_row(row), SPOT * screen.depth / 8);
    fill_rectangle(spot.x, spot.y, SPOT, SPOT, spot.down ? RED : GREEN);
}

static void attend(void) {
    static bool started;
    static uint8_t keys_out;
    if (!started) {
        started = true;
        draw_line(0, "The spot follows the mouse.");
        draw_line(1, "Esc shuts down.");
        draw_line(3, "Type something:");
        show_spot();
    }
    const bool mouse_changed =
        spot.x != inside(MouseH, screen.width) || spot.y != inside(MouseV, screen.height) || spot.down != button_down;
    if (!mouse_changed && keys_out == keys_in) return;

    // The spot goes away first because a letter may land under it, and the old pixels put back
    // later would wipe that letter out.
    hide_spot();
    while (keys_out != keys_in) echo(keys[keys_out++]);
    show_spot();
}
WHILE_IDLE(attend);
