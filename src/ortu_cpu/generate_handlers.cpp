// A build tool: runs the decoder, names one instance of a template in instructions/ for each canonical opcode, and
// lists the instances by processor model. Usage: generate_handlers FOLDER
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "ortu_cpu/readcpu.h"

namespace {

// $z is the size, $s the source, $d the destination and $c the condition.
struct Meaning {
    const char *header;
    const char *call;
    const char *call_on_68000 = nullptr;  // where that differs
};

const std::map<std::string_view, Meaning> MEANINGS = {
    {"ADD", {"arithmetic", "add<$z, $s, $d>(word)"}},
    {"ADDA", {"arithmetic", "adda<$z, $s, $d>(word)"}},
    {"ADDX", {"arithmetic", "addx<$z, $s, $d>(word)"}},
    {"SUB", {"arithmetic", "sub<$z, $s, $d>(word)"}},
    {"SUBA", {"arithmetic", "suba<$z, $s, $d>(word)"}},
    {"SUBX", {"arithmetic", "subx<$z, $s, $d>(word)"}},
    {"NEG", {"arithmetic", "neg<$z, $s>(word)"}},
    {"NEGX", {"arithmetic", "negx<$z, $s>(word)"}},
    {"CMP", {"arithmetic", "cmp<$z, $s, $d>(word)"}},
    {"CMPM", {"arithmetic", "cmp<$z, $s, $d>(word)"}},
    {"CMPA", {"arithmetic", "cmpa<$z, $s, $d>(word)"}},
    {"CAS", {"arithmetic", "cas<$z, $d>(word)"}},
    {"CAS2", {"arithmetic", "cas2<$z>()"}},
    {"CHK", {"arithmetic", "chk<$z, $s, $d>(word)"}},
    {"CHK2", {"arithmetic", "chk2_cmp2<$z, $d>(word)"}},
    {"MULU", {"arithmetic", "mulu<$s, $d>(word)"}},
    {"MULS", {"arithmetic", "muls<$s, $d>(word)"}},
    {"MULL", {"arithmetic", "mul_long<$d>(word)"}},
    {"DIVU", {"arithmetic", "div_word<uint16_t, uint32_t, $s, $d>(word)"}},
    {"DIVS", {"arithmetic", "div_word<int16_t, int32_t, $s, $d>(word)"}},
    {"DIVL", {"arithmetic", "div_long<$d>(word)"}},

    {"ABCD", {"decimal", "abcd<$s, $d>(word)"}},
    {"SBCD", {"decimal", "sbcd<$s, $d>(word)"}},
    {"NBCD", {"decimal", "nbcd<$s>(word)"}},
    {"PACK", {"decimal", "pack<$s, $d>(word)"}},
    {"UNPK", {"decimal", "unpk<$s, $d>(word)"}},

    {"AND", {"logic", "logic<And, $z, $s, $d>(word)"}},
    {"OR", {"logic", "logic<Or, $z, $s, $d>(word)"}},
    {"EOR", {"logic", "logic<Eor, $z, $s, $d>(word)"}},
    {"NOT", {"logic", "invert<$z, $s>(word)"}},
    {"CLR", {"logic", "clr<$z, $s>(word)"}},
    {"TST", {"logic", "tst<$z, $s>(word)"}},
    {"TAS", {"logic", "tas<$s>(word)"}},
    {"BTST", {"logic", "btst<$z, $s, $d>(word)"}},
    {"BCHG", {"logic", "change_bit<Eor, $z, $s, $d>(word)"}},
    {"BCLR", {"logic", "change_bit<AndNot, $z, $s, $d>(word)"}},
    {"BSET", {"logic", "change_bit<Or, $z, $s, $d>(word)"}},

    {"MOVE", {"moves", "move<$z, $s, $d>(word)"}},
    {"MOVEA", {"moves", "movea<$z, $s, $d>(word)"}},
    {"MVMEL", {"moves", "movem_to_registers<$z, $d>(word)"}},
    {"MVMLE", {"moves", "movem_to_memory<$z, $d>(word)"}},
    {"MVPMR", {"moves", "movep_to_register<$z, $s, $d>(word)"}},
    {"MVPRM", {"moves", "movep_to_memory<$z, $s, $d>(word)"}},
    {"MOVES", {"moves", "moves<$z, $d>(word)"}},
    {"MOVE16", {"moves", "move16<$s, $d>(word)"}},
    {"LEA", {"moves", "lea<$s, $d>(word)"}},
    {"PEA", {"moves", "pea<$s>(word)"}},
    {"LINK", {"moves", "link_frame<$s, $d>(word)"}},
    {"UNLK", {"moves", "unlink_frame<$s>(word)"}},
    {"EXG", {"moves", "exg<$s, $d>(word)"}},
    {"EXT", {"moves", "ext<$z, $s>(word)"}},
    {"SWAP", {"moves", "swap_halves<$s>(word)"}},

    {"ASL", {"shifts", "shift<Asl, $z, $s, $d>(word)"}},
    {"ASR", {"shifts", "shift<Asr, $z, $s, $d>(word)"}},
    {"LSL", {"shifts", "shift<Lsl, $z, $s, $d>(word)"}},
    {"LSR", {"shifts", "shift<Lsr, $z, $s, $d>(word)"}},
    {"ROL", {"shifts", "shift<Rol, $z, $s, $d>(word)"}},
    {"ROR", {"shifts", "shift<Ror, $z, $s, $d>(word)"}},
    {"ROXL", {"shifts", "shift<Roxl, $z, $s, $d>(word)"}},
    {"ROXR", {"shifts", "shift<Roxr, $z, $s, $d>(word)"}},
    {"ASLW", {"shifts", "shift_memory<Asl, $s>(word)"}},
    {"ASRW", {"shifts", "shift_memory<Asr, $s>(word)"}},
    {"LSLW", {"shifts", "shift_memory<Lsl, $s>(word)"}},
    {"LSRW", {"shifts", "shift_memory<Lsr, $s>(word)"}},
    {"ROLW", {"shifts", "shift_memory<Rol, $s>(word)"}},
    {"RORW", {"shifts", "shift_memory<Ror, $s>(word)"}},
    {"ROXLW", {"shifts", "shift_memory<Roxl, $s>(word)"}},
    {"ROXRW", {"shifts", "shift_memory<Roxr, $s>(word)"}},

    {"BFTST", {"bit_fields", "bftst<$d>(word)"}},
    {"BFEXTU", {"bit_fields", "bfextu<$d>(word)"}},
    {"BFEXTS", {"bit_fields", "bfexts<$d>(word)"}},
    {"BFFFO", {"bit_fields", "bfffo<$d>(word)"}},
    {"BFCHG", {"bit_fields", "bfchg<$d>(word)"}},
    {"BFCLR", {"bit_fields", "bfclr<$d>(word)"}},
    {"BFSET", {"bit_fields", "bfset<$d>(word)"}},
    {"BFINS", {"bit_fields", "bfins<$d>(word)"}},

    {"Bcc", {"flow", "bcc<$c, $s>(word)"}},
    {"BSR", {"flow", "bsr<$s>(word)"}},
    {"DBcc", {"flow", "dbcc<$c, $s>(word)"}},
    {"Scc", {"flow", "scc<$c, $s>(word)"}},
    {"JMP", {"flow", "jmp<$s>(word)"}},
    {"JSR", {"flow", "jsr<$s>(word)"}},
    {"RTS", {"flow", "rts()"}},
    {"RTD", {"flow", "rtd()"}},
    {"NOP", {"flow", "nop()"}},
    {"TRAP", {"flow", "trap(word)"}},
    {"TRAPV", {"flow", "trapcc<Condition::VS, NoOperand>()"}},
    {"TRAPcc", {"flow", "trapcc<$c, $s>()"}},
    {"BKPT", {"flow", "unimplemented(word)"}},
    {"CALLM", {"flow", "unimplemented(word)"}},
    {"RTM", {"flow", "unimplemented(word)"}},

    {"ANDSR", {"system", "logic_to_sr<And, $z>()"}},
    {"ORSR", {"system", "logic_to_sr<Or, $z>()"}},
    {"EORSR", {"system", "logic_to_sr<Eor, $z>()"}},
    {"MV2SR", {"system", "move_to_sr<$z, $s>(word)"}},
    {"MVSR2", {"system", "move_from_sr<$z, $s>(word)"}},
    {"MVR2USP", {"system", "move_to_usp<$s>(word)"}},
    {"MVUSP2R", {"system", "move_from_usp<$s>(word)"}},
    {"MOVE2C", {"system", "movec<m68k_move2c>()"}},
    {"MOVEC2", {"system", "movec<m68k_movec2>()"}},
    {"RTR", {"system", "rtr()"}},
    {"RTE", {"system", "rte()", "rte_68000()"}},
    {"STOP", {"system", "stop()"}},

    // There are no devices to reset and no caches to empty.
    {"RESET", {"flow", "nop()"}},
    {"CINVL", {"flow", "nop()"}},
    {"CINVP", {"flow", "nop()"}},
    {"CINVA", {"flow", "nop()"}},
    {"CPUSHL", {"flow", "nop()"}},
    {"CPUSHP", {"flow", "nop()"}},
    {"CPUSHA", {"flow", "nop()"}},

    {"FPP", {"coprocessor", "fpu_with_extension<fpp_opp>(word)"}},
    {"FScc", {"coprocessor", "fpu_with_extension<fscc_opp>(word)"}},
    {"FDBcc", {"coprocessor", "fpu_with_extension<fdbcc_opp>(word)"}},
    {"FBcc", {"coprocessor", "fbcc<$d>(word)"}},
    {"FTRAPcc", {"coprocessor", "ftrapcc<$s>(word)"}},
    {"FSAVE", {"coprocessor", "fpu_state<fsave_opp>(word)"}},
    {"FRESTORE", {"coprocessor", "fpu_state<frestore_opp>(word)"}},
};

// Before the 68020, a displacement byte of 0xFF announces no long: it is -1.
constexpr const char *ODD_BRANCH_CALL = "bcc_to_odd_address<$c>(word)";
// Before the 68020, MOVEM to -(An) stores An as it was before the instruction.
constexpr const char *MOVEM_68000_CALL = "movem_to_memory<$z, $d, AsItWas>(word)";

constexpr const char *SIZE_NAMES[] = {"Byte", "Word", "Long"};
constexpr int UPPER_FIELD_POSITION = 9;

// The last part of a handler's name.
enum Variant { GENERAL = 0, BEFORE_68020 = 3, ONLY_68000 = 4 };

bool is_indexed(amodes mode) { return mode == Ad8r || mode == PC8r; }
bool is_long_branch(const opcode_info &info) { return info.name() == "Bcc" && info.src_mode == ImmLong; }
bool is_movem_predecrement(const opcode_info &info) { return info.name() == "MVMLE" && info.dst_mode == Apdi; }

Variant variant_for(const opcode_info &info, int level) {
    const bool changed_by_68010 = info.priv_level == PRIVILEGED_FROM_68010 || MEANINGS.at(info.name()).call_on_68000;
    const bool changed_by_68020 =
        is_indexed(info.src_mode) || is_indexed(info.dst_mode) || is_long_branch(info) || is_movem_predecrement(info);
    if (changed_by_68010 && level < LEVEL_68010) return ONLY_68000;
    if (changed_by_68020 && level < LEVEL_68020) return BEFORE_68020;
    return GENERAL;
}

std::string operand(amodes mode, int position, Variant variant) {
    std::string text(mode_name(mode));
    if (position == UPPER_FIELD_POSITION) text = "upper(" + text + ")";
    if (is_indexed(mode) && variant != GENERAL) text = "brief(" + text + ")";
    return text;
}

std::string body(const opcode_info &info, Variant variant) {
    const Meaning &meaning = MEANINGS.at(info.name());
    std::string call = meaning.call;
    if (variant == ONLY_68000 && meaning.call_on_68000) call = meaning.call_on_68000;
    if (variant == BEFORE_68020 && is_long_branch(info)) call = ODD_BRANCH_CALL;
    if (variant == BEFORE_68020 && is_movem_predecrement(info)) call = MOVEM_68000_CALL;

    const std::pair<const char *, std::string> substitutions[] = {
        {"$z", SIZE_NAMES[info.size]},
        {"$s", operand(info.src_mode, info.src_pos, variant)},
        {"$d", operand(info.dst_mode, info.dst_pos, variant)},
        {"$c", "Condition(" + std::to_string(info.cond) + ")"},
    };
    for (const auto &[mark, text] : substitutions)
        if (const size_t at = call.find(mark); at != call.npos) call.replace(at, 2, text);

    const bool privileged = info.priv_level >= (variant == ONLY_68000 ? PRIVILEGED : PRIVILEGED_FROM_68010);
    return (privileged ? "if (privilege_granted()) " : "") + call + ";";
}

std::string hex(uint32_t number) { return (std::ostringstream() << std::hex << number).str(); }

// The handlers of one opcode line make one source file.
struct SourceFile {
    std::set<std::string> headers;
    std::string handlers;
};

std::array<SourceFile, 16> lines;
std::array<std::string, LEVEL_COUNT> lists;
std::string declarations;

void generate(uint32_t opcode, const opcode_info &info) {
    SourceFile &file = lines[opcode >> 12];
    file.headers.insert(MEANINGS.at(info.name()).header);
    std::set<Variant> defined;
    for (int level = LEVEL_68040; level >= info.cpu_level; --level) {
        const Variant variant = variant_for(info, level);
        const std::string name = "op_" + hex(opcode) + "_" + std::to_string(variant);
        lists[level] += "    {" + name + ", 0, 0x" + hex(opcode) + "},\n";
        if (!defined.insert(variant).second) continue;
        const std::string code = body(info, variant);
        const std::string parameter = code.ends_with("(word);") ? "uint32_t word" : "uint32_t";
        declarations += "void " + name + "(uint32_t);\n";
        file.handlers += "[[gnu::flatten]] void " + name + "(" + parameter + ") { " + code + " }\n";
    }
}

void write(const std::filesystem::path &path, const std::string &text) {
    std::ofstream file;
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.open(path);
    file << "// Made by generate_handlers. Do not edit.\n" << text;
    file.close();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("Usage: generate_handlers FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];

    read_table68k();
    do_merges();
    for (uint32_t opcode = 0; opcode < OPCODE_COUNT; ++opcode)
        if (table68k[opcode].mnemonic != 0 && table68k[opcode].canonical == -1) generate(opcode, table68k[opcode]);

    for (uint32_t line = 0; line < lines.size(); ++line) {
        if (lines[line].handlers.empty()) continue;
        std::string text;
        for (const std::string &header : lines[line].headers)
            text += "#include \"ortu_cpu/instructions/" + header + ".h\"\n";
        write(folder / ("cpuemu_" + hex(line) + ".cpp"), text + "\n" + lines[line].handlers);
    }

    std::string text = "#include \"ortu_cpu/cpustbl.h\"\n\n" + declarations;
    for (int level = LEVEL_68040; level >= LEVEL_68000; --level)
        text += "\nconst HandlerEntry op_smalltbl_" + std::to_string(LEVEL_68040 - level) + "[] = {\n" + lists[level] +
                "    {},\n};\n";
    write(folder / "cpustbl.cpp", text);
}
