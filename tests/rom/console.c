// Text on the Mac's screen.
#include "internal.h"

enum { catDisplay = 3, minorBaseOS = 0x0A, FIRST_MODE = 0x80, mVidParams = 1, cscSetEntries = 3 };
enum { MARGIN = 12 };

// Each component survives being cut to five bits and widened again.
static const uint32_t colours[] = {
    [PAPER] = 0xFFFFFF, [INK] = 0x000000, [GREEN] = 0x009C00, [RED] = 0xFF0000, [GREY] = 0x636363,
};
enum { COLOURS = sizeof colours / sizeof *colours };

Screen screen;
// In pixels, and shared by all printing, so each call goes on where the last one stopped.
static int pen_x = MARGIN, pen_y = MARGIN;

void fill_rectangle(int left, int top, int width, int height, Colour colour) {
    const uint32_t rgb = colours[colour];
    // Keeps the top five bits of each component: the green 0x9C becomes 19, which is 0x0260 in
    // place.
    const uint16_t rgb_555 = (rgb >> 9 & 0x7C00) | (rgb >> 6 & 0x03E0) | (rgb >> 3 & 0x001F);
    const int right = left + width < screen.width ? left + width : screen.width;
    for (int y = top < 0 ? 0 : top; y < top + height && y < screen.height; y++) {
        uint8_t *row = screen.base + y * screen.row_bytes;
        for (int x = left < 0 ? 0 : left; x < right; x++) {
            // At 8 bits a pixel is an index, which shows the right colour only once
            // set_colour_table() has run.
            if (screen.depth == 8) BYTE_AT(row + x) = colour;
            if (screen.depth == 16) WORD_AT(row + 2 * x) = rgb_555;
            if (screen.depth == 32) LONG_AT(row + 4 * x) = rgb;
        }
    }
}

void draw_character(int left, int top, char character, Colour colour) {
    // Anything outside printable ASCII is drawn as a question mark, which keeps the index inside
    // the font.
    const int glyph = (character >= ' ' && character <= '~' ? character : '?') - FIRST_GLYPH;
    // Clears the whole cell first, so that a character can replace another.
    fill_rectangle(left, top, CELL_WIDTH, CELL_HEIGHT, PAPER);
    for (int y = 0; y < GLYPH_HEIGHT; y++) {
        // Glyphs lie side by side in a strip with one column between them.
        const char *dots = font[glyph / GLYPHS_PER_STRIP][y] + glyph % GLYPHS_PER_STRIP * (GLYPH_WIDTH + 1);
        for (int x = 0; x < GLYPH_WIDTH; x++)
            if (dots[x] == '#') fill_rectangle(left + x, top + 2 + y, 1, 1, colour);
    }
}

void print(Colour colour, const char *text) {
    for (; *text; text++) {
        if (*text == '\n') {
            pen_x = MARGIN;
            pen_y += CELL_HEIGHT;
        } else {
            draw_character(pen_x, pen_y, *text, colour);
            pen_x += CELL_WIDTH;
        }
    }
}

void print_number(Colour colour, uint32_t number) {
    // The higher digits are printed first: 305 prints 30, which prints 3. A zero still prints one
    // digit.
    if (number > 9) print_number(colour, number / 10);
    print(colour, (char[]){'0' + number % 10, 0});
}

static void set_colour_table(void) {
    uint16_t table[COLOURS][4] = {};  // an index that goes unread, then red, green and blue
    // Multiplying by 0x101 widens 8 bits to 16, so 0x9C becomes 0x9C9C and 0xFF becomes 0xFFFF.
    for (int i = 0; i < COLOURS; i++)
        for (int component = 1; component <= 3; component++)
            table[i][component] = (colours[i] >> (24 - 8 * component) & 0xFF) * 0x101;

    struct {
        void *table;
        uint16_t start, last;
    } entries = {table, 0, COLOURS - 1};
    // The driver expects a pointer to the record as its parameter, hence the pointer to a pointer.
    control(VIDEO, 0, cscSetEntries, &(void *){&entries}, sizeof(void *));
}

void start_console(void) {
    const SlotList video = slot_resource(catDisplay);
    const uint8_t *mode = slot_find(slot_find(video, FIRST_MODE), mVidParams);
    // The screen then keeps its width and height of 0, and all drawing is clipped away.
    if (!mode) return;
    // The block starts with its own length, so each field lies four bytes further than in a
    // VPBlock: the row bytes at 8 instead of 4, the pixel size at 36 instead of 32.
    screen = (Screen){
        .base = (uint8_t *)LONG_AT(slot_find(video, minorBaseOS)),
        .row_bytes = WORD_AT(mode + 8),
        .height = WORD_AT(mode + 14),
        .width = WORD_AT(mode + 16),
        .depth = WORD_AT(mode + 36),
    };
    if (screen.depth == 8) set_colour_table();
    fill_rectangle(0, 0, screen.width, screen.height, PAPER);
}
