/*
 * Expands the rows of defs68k into table68k, which holds one record for each opcode. A row's text
 * is parsed once into a Form; then every combination of its variable bits becomes a Fields, is
 * decoded against that Form and is stored under its opcode, unless the encoding is not valid for
 * the row. do_merges afterwards links opcodes that differ only in register numbers or quick values
 * to one canonical opcode, so read_table68k has to run before it. A row that cannot be parsed
 * aborts the program.
 */
#include "ortu_cpu/readcpu.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

std::span<opcode_info> table68k;

namespace {

// The order must be that of amodes, because a position found here is cast to the enum and
// mode_name indexes with it. Row texts name modes by exactly four characters, so only the first
// twelve can be matched.
constexpr std::string_view MODE_NAMES[] = {"Dreg",    "Areg",    "Aind",    "Aipi",     "Apdi",      "Ad16",
                                           "Ad8r",    "absw",    "absl",    "PC16",     "PC8r",      "Immd",
                                           "ImmByte", "ImmWord", "ImmLong", "ImmQuick", "NoOperand", "BadMode"};

// The fields that can be an immediate, in the order of src_type, and how many values a merge tries for each.
constexpr std::string_view QUICK_FIELDS = " iJjkK p";
// Entry 0 stands for the eight register numbers. The counts in use are powers of two, so that
// count - 1 is the mask of the field; no letter leads to entry 6.
constexpr int MERGED_VALUES[] = {8, 256, 16, 8, 8, 64, 0, 4};

constexpr int FIRST_BIT_MNEMONIC = 21, LAST_BIT_MNEMONIC = 24;  // BTST to BSET

[[noreturn]] void malformed(std::string_view text) {
    std::fprintf(stderr, "Malformed instruction definition: %s\n", std::string(text).c_str());
    std::abort();
}

// A miss aborts, so callers can use the result without a check.
size_t index_in(const auto &choices, auto wanted, std::string_view context) {
    const auto found = std::ranges::find(choices, wanted);
    if (found == std::end(choices)) malformed(context);
    return found - std::begin(choices);
}

// One opcode of a row, taken apart.
class Fields {
public:
    struct Field {
        uint8_t value = 0;
        int8_t position = -1;  // of its lowest bit
        bool present() const { return position >= 0; }
    };

    Fields(const opcode_def &def, uint32_t variable_bits) : opcode(def.pattern) {
        // Runs from bit 15 down and skips the fixed bits. The first variable bit met takes the
        // highest bit of variable_bits and the first entry of variable_kinds.
        for (int position = 15, taken = 0; position >= 0; --position) {
            if (def.fixed_mask >> position & 1) continue;
            Field &field = (*this)[FIELD_LETTERS[def.variable_kinds[taken++]]];
            const uint32_t bit = variable_bits >> (def.variable_count - taken) & 1;
            // Bits are shifted in from the top and the position is overwritten each time, so it
            // ends at the lowest bit: 1, 0, 1 at bits 11 to 9 give value 5 at position 9.
            field = {uint8_t(field.value << 1 | bit), int8_t(position)};
            opcode |= bit << position;
        }
        // A three-bit quick count of 0 means 8. The opcode is already complete, so its bits keep
        // the 0.
        if ((*this)['j'].value == 0) (*this)['j'].value = 8;
        // The capital forms mark fields with stricter rules in valid(). The rest of the decoder
        // reads only the small letters.
        if ((*this)['I'].present()) (*this)['i'] = (*this)['I'];
        if ((*this)['C'].present()) (*this)['c'] = (*this)['C'];
    }

    // Letters only: a character below 'A', such as the digit of an immediate's name, would index
    // before the array.
    Field &operator[](char letter) { return fields[letter - 'A']; }

    // False where the encoding belongs to another row.
    bool valid() {
        const Field branch = (*this)['I'];
        // In a branch these two displacements announce a longer one in the extension words.
        if (branch.present() && (branch.value == 0x00 || branch.value == 0xFF)) return false;
        // Size 3 is no size, and condition 1 in a branch is the encoding of BSR.
        return (*this)['z'].value != 3 && (*this)['C'].value != 1;
    }

    uint32_t opcode;

private:
    std::array<Field, 'z' - 'A' + 1> fields;
};

// An operand of a row's text, such as "s[!Areg,Immd]".
struct OperandForm {
    std::string_view name;
    // One bit for each amodes value; without a bracketed list every mode is allowed.
    uint32_t allowed_modes = ~0u;
    // The mode to record in place of the one that the opcode encodes.
    std::optional<amodes> taken_as;
};

struct Operand {
    amodes mode;
    Fields::Field reg = {255, -1};
    uint8_t type = 0;
};

// Takes one operand, and the comma behind it, off the front of the text.
OperandForm parse_operand(std::string_view &text) {
    const auto take = [&](size_t count) {
        // substr clamps the count, so npos takes all that is left, and the prefix removed is the
        // piece really taken.
        const std::string_view taken = text.substr(0, count);
        text.remove_prefix(taken.size());
        return taken;
    };
    // Consumes the character only if it is there. The take is made for its side effect, as its
    // result cannot be empty at that point.
    const auto accept = [&](char c) { return text.starts_with(c) && !take(1).empty(); };
    const auto take_mode = [&] { return amodes(index_in(MODE_NAMES, take(4), text)); };

    OperandForm form = {take(text.find_first_of("[,"))};
    if (accept('[')) {
        const bool excluded = accept('!');
        uint32_t listed = 1 << take_mode();
        if (accept('-')) form.taken_as = take_mode();
        while (accept(',')) listed |= 1 << take_mode();
        if (!accept(']')) malformed(text);
        // For "s[!Areg,Immd]" bits 1 and 11 are listed, 0x802, and the complement 0xFFFFF7FD
        // allows everything else.
        form.allowed_modes = excluded ? ~listed : listed;
    }
    accept(',');
    return form;
}

std::optional<Operand> effective_address(const OperandForm &form, Fields::Field mode_field, Fields::Field reg) {
    constexpr amodes MODE_7[] = {absw, absl, PC16, PC8r, Immd, BadMode, BadMode, BadMode};
    // Modes 0 to 6 stand for themselves. Mode 7 lets the register field choose, so register 4
    // means Immd and 5 to 7 mean nothing.
    const amodes mode = mode_field.value < 7 ? amodes(mode_field.value) : MODE_7[reg.value];
    if (mode == BadMode || !(form.allowed_modes >> mode & 1)) return std::nullopt;
    // A plain destination can be neither relative to the program counter nor immediate, even if
    // the row's list does not say so.
    if (form.name == "d" && mode >= PC16) return std::nullopt;
    // Here the register bits selected the mode, so they must not be varied when opcodes are
    // merged.
    if (mode > Ad8r) reg.position = -1;
    // The substitute comes in only after the checks above, which are made on the encoded mode.
    return Operand{form.taken_as.value_or(mode), reg};
}

Operand immediate(std::string_view name, Fields &fields) {
    switch (name[1]) {
    case '0': return {ImmByte};
    case '1': return {ImmWord};
    case '2': return {ImmLong};
    case 'z': return {Immd};
    }
    // The letter's place in QUICK_FIELDS becomes the type, which later selects the count in
    // MERGED_VALUES. The quick value itself travels in the register field.
    const uint8_t type = index_in(QUICK_FIELDS, name[1], name);
    return {ImmQuick, fields[name[1]], type};
}

std::optional<Operand> decode_operand(const OperandForm &form, Fields &fields) {
    const std::string_view name = form.name;
    switch (name[0]) {
    case 's': return effective_address(form, fields['s'], fields['S']);
    case 'd': return effective_address(form, fields['d'], fields['D']);
    case '#': return immediate(name, fields);
    case 'L': return Operand{absl};
    case 'D': return Operand{Dreg, fields[name[1]]};
    // The second character names the register field, and a final P or p chooses postincrement or
    // predecrement.
    case 'A': return Operand{name.ends_with('P') ? Aipi : name.ends_with('p') ? Apdi : Areg, fields[name[1]]};
    }
    malformed(name);
}

// A row's text, taken apart.
struct Form {
    uint8_t mnemonic[2];  // by direction
    // Applies to a row whose mnemonic has no size suffix.
    char size = 'L';
    std::optional<OperandForm> source, destination;

    explicit Form(std::string_view text) {
        const std::string_view head = text.substr(0, text.find(' '));
        const size_t dot = head.find('.');
        if (dot != head.npos) size = head[dot + 1];
        for (const int direction : {0, 1}) {
            std::string name(head.substr(0, dot));
            // An 'f' in the name stands for the direction: R for 0 and L for 1. A name without it
            // yields the same id twice.
            std::ranges::replace(name, 'f', "RL"[direction]);
            const auto row = std::ranges::find(lookuptab, name, &mnemonic_name::name);
            if (row == lookuptab.end()) malformed(text);
            mnemonic[direction] = row->id;
        }
        // With no operands the search gives npos, and the minimum turns that into an empty text.
        text.remove_prefix(std::min(text.find_first_not_of(' ', head.size()), text.size()));
        if (!text.empty()) source = parse_operand(text);
        if (!text.empty()) destination = parse_operand(text);
    }
};

std::optional<opcode_info> decode(const Form &form, Fields &fields) {
    opcode_info info;
    // An absent field has value 0, so a row without a direction uses the first id.
    info.mnemonic = form.mnemonic[fields['f'].value];
    info.cond = fields['c'].value;
    // A size field of 3 has to be rejected by valid() before this point.
    info.size = wordsizes(form.size == 'z' ? fields['z'].value : index_in(std::string_view("BWL"), form.size, "size"));

    const auto usable = [&](const std::optional<Operand> &operand) {
        // Address registers have no byte operations, so such a combination is dropped.
        return operand && !(operand->mode == Areg && info.size == SizeByte);
    };
    if (form.source) {
        const auto operand = decode_operand(*form.source, fields);
        if (!usable(operand)) return std::nullopt;
        info.has_src = true;
        info.src_mode = operand->mode;
        info.src_reg = operand->reg.value;
        info.src_pos = operand->reg.position;
        info.src_type = operand->type;
    }
    if (form.destination) {
        const auto operand = decode_operand(*form.destination, fields);
        if (!usable(operand)) return std::nullopt;
        info.has_dst = true;
        info.dst_mode = operand->mode;
        info.dst_reg = operand->reg.value;
        // Only modes with a real register keep a position; for the others the default stays and no
        // destination bits are merged.
        if (operand->mode <= Ad8r) info.dst_pos = operand->reg.position;
    }
    // Bit instructions work on a long in a data register and on a byte in memory, so the size has
    // to wait for the destination's mode.
    if (info.mnemonic >= FIRST_BIT_MNEMONIC && info.mnemonic <= LAST_BIT_MNEMONIC)
        info.size = info.dst_mode == Dreg ? SizeLong : SizeByte;
    return info;
}

void build_insn(int row) {
    const opcode_def &def = defs68k[row];
    const Form form(def.text);
    for (uint32_t variable_bits = 0; variable_bits < 1u << def.variable_count; ++variable_bits) {
        Fields fields(def, variable_bits);
        auto info = fields.valid() ? decode(form, fields) : std::nullopt;
        if (!info) continue;
        info->cpu_level = def.cpu_level;
        info->priv_level = def.priv_level;
        // Mnemonic 0 marks a free entry. A clash is only reported, and the later row replaces the
        // earlier one.
        if (table68k[fields.opcode].mnemonic != 0)
            std::fprintf(stderr, "Double match: %x: %s\n", fields.opcode, def.text);
        table68k[fields.opcode] = *info;
    }
}

// Register numbers and quick values are left out, since they are what a merge varies. The
// condition needs no test because its bits are the same in all the opcodes tried.
bool same_shape(const opcode_info &a, const opcode_info &b) {
    return a.mnemonic == b.mnemonic && a.size == b.size && a.src_mode == b.src_mode && a.src_pos == b.src_pos &&
           a.src_type == b.src_type && a.dst_mode == b.dst_mode && a.dst_pos == b.dst_pos;
}

void handle_merges(uint32_t opcode) {
    const opcode_info &info = table68k[opcode];
    const uint32_t source_bits = info.src_pos < 0 ? 0 : (MERGED_VALUES[info.src_type] - 1) << info.src_pos;
    const uint32_t destination_bits = info.dst_pos < 0 ? 0 : 7 << info.dst_pos;
    // A source register at bit 0 and a destination register at bit 9 give 0x007 | 0xE00 = 0xE07,
    // so 64 opcodes are tried.
    const uint32_t varied = source_bits | destination_bits;
    uint32_t bits = 0;
    do {
        const uint32_t code = (opcode & ~varied) | bits;
        if (code != opcode && same_shape(table68k[code], info)) table68k[code].canonical = opcode;
        // The borrow skips the bits outside the mask: with 0xE07 the values run 0, 1, up to 7,
        // then 0x200, and return to 0 after 0xE07.
        bits = (bits - varied) & varied;  // the next subset
    } while (bits != 0);
}

}  // namespace

void read_table68k() {
    static std::vector<opcode_info> records;
    // Clears what an earlier call left. The span is taken afterwards, because assign may move the
    // storage.
    records.assign(OPCODE_COUNT, {});
    table68k = records;
    for (size_t row = 0; row < defs68k.size(); ++row) build_insn(row);
}

void do_merges() {
    // Going upwards makes the lowest opcode of a group the canonical one. It keeps -1 itself, and
    // those already linked to it are skipped.
    for (uint32_t opcode = 0; opcode < OPCODE_COUNT; ++opcode)
        if (table68k[opcode].canonical == -1 && table68k[opcode].mnemonic != 0) handle_merges(opcode);
}

std::string_view mode_name(amodes mode) { return MODE_NAMES[mode]; }
