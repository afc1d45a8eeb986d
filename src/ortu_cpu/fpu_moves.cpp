// The FPU instructions that only move data: FMOVE out of a register, FMOVEM, FSAVE and FRESTORE.
#include <bit>
#include <span>

#include "mac_memory.h"
#include "ortu_cpu/fpu.h"
#include "ortu_cpu/fpu_state.h"

namespace fpu {
namespace {

enum Direction { INTO_FPU, OUT_OF_FPU };

constexpr Direction direction_of(uint16_t extension) { return extension & 0x2000 ? OUT_OF_FPU : INTO_FPU; }

// FMOVEM of the control registers.

struct ControlRegister {
    // Mask tested against the extension word; the register takes part in the move if this bit is
    // set there.
    uint16_t list_bit;
    uint32_t (*read)();
    void (*write)(uint32_t value);
};

// In the order of ascending addresses, whatever the addressing mode.
constexpr ControlRegister control_registers[] = {
    {0x1000, [] { return regs.fpcr; }, write_fpcr},
    {0x0800, read_fpsr, write_fpsr},
    {0x0400, [] { return regs.fpiar; }, [](uint32_t value) { regs.fpiar = value; }},
};
constexpr uint16_t CONTROL_LIST = 0x1C00;

void for_each_listed(uint16_t extension, auto action) {
    for (const ControlRegister &control : control_registers)
        if (extension & control.list_bit) action(control);
}

// With Dn or An, which serves every register in the list.
template <Direction direction>
void fpuop_fmovem_control_register(uint32_t opcode, uint16_t extension) {
    // Bit 3 of the opcode is the lowest mode bit, so 0 to 7 pick Dn and 8 to 15 pick An. Moving
    // out with several registers listed leaves the last one in table order: 0x1800 ends with FPSR.
    uint32_t &general = regs.r[opcode & 15];
    for_each_listed(extension, [&](const ControlRegister &control) {
        if (direction == INTO_FPU)
            control.write(general);
        else
            general = control.read();
    });
}

template <Direction direction>
void fpuop_fmovem_control_memory(uint32_t opcode, uint16_t extension) {
    // An immediate has no address to compute: each listed register takes the next long of the
    // instruction stream, in table order.
    if (direction == INTO_FPU && is_immediate(opcode))
        return for_each_listed(extension, [](const ControlRegister &control) { control.write(next_ilong()); });

    uint32_t address;
    // get_fp_ad has already refused the instruction when it returns false, so there is nothing
    // left to do here.
    if (!get_fp_ad(opcode, &address)) return;
    // An moves once, by the whole block, and the loop then climbs from its lowest address. With
    // list 0x1400 and -(An) at 0x1000, two longs make 8 bytes: An becomes 0xFF8, FPCR lies at
    // 0xFF8 and FPIAR at 0xFFC.
    address = step_over(opcode, address, 4 * std::popcount<uint16_t>(extension & CONTROL_LIST));
    for_each_listed(extension, [&](const ControlRegister &control) {
        if (direction == INTO_FPU)
            control.write(mac_lget(address));
        else
            mac_lput(address, control.read());
        address += 4;
    });
}

void fpuop_fmovem_none(uint32_t, uint16_t) {}

// FMOVEM of the data registers.

// The form of the list, not the addressing mode, says which way the move goes through memory.
enum Walk { DOWNWARD, UPWARD };

constexpr uint16_t POSTINCREMENT_FORM = 0x1000;
constexpr uint16_t DYNAMIC_LIST = 0x0800;

// get_fp_ad returns An unmoved in both of these modes, so the address at which the loop ended has
// to be stored here.
void update_an(uint32_t opcode, uint32_t address) {
    if (ea_mode(opcode) == POSTINCREMENT || ea_mode(opcode) == PREDECREMENT) regs.a[ea_register(opcode)] = address;
}

template <Direction direction, Walk walk>
void fpuop_fmovem_data(uint32_t opcode, uint16_t extension) {
    // A dynamic list is the low byte of the Dn named in bits 4 to 6; a static one is the low byte
    // of the extension itself.
    const uint8_t list = extension & DYNAMIC_LIST ? regs.d[(extension >> 4) & 7] : extension;
    uint32_t address;
    if (!get_fp_ad(opcode, &address)) return;

    for (int bit = 7; bit >= 0; --bit) {
        if (!(list & 1 << bit)) continue;
        // Bit 7 stands for FP7 going down and for FP0 going up. Either way the lower-numbered
        // register gets the lower address, so a list saved downward can be loaded upward with its
        // bits mirrored: 0x81 stays 0x81, 0x03 becomes 0xC0.
        extended &fp = fp_reg[walk == DOWNWARD ? bit : 7 - bit];
        if (walk == DOWNWARD) address -= EXTENDED_SIZE;
        // The bits are loaded as they stand, without the normalizing that read_operand does, and
        // the status is left alone.
        if (direction == INTO_FPU)
            fp = x87::from_bits(read_extended(address));
        else
            write_extended(address, x87::to_bits(fp));
        if (walk == UPWARD) address += EXTENDED_SIZE;
    }
    update_an(opcode, address);
}

// State frames. No instruction is ever left half done, so the FPU is always idle and a frame holds nothing.

constexpr uint32_t idle_frame_68040[] = {0x41000000};
// The size code 0x18 counts the 24 bytes after the first long, so the seven longs, 28 bytes, must
// agree with frame_size.
constexpr uint32_t idle_frame_68881[] = {0x1F180000, 0, 0, 0, 0, 0, 0x70000000};

// The bytes of a frame, by the size code in its first long.
uint32_t frame_size(uint32_t header) {
    const uint8_t code = header >> 16;
    if (is_integral_68040_fpu) return code == 0x30 || code == 0x60 ? code : 4;
    return code == 0x18 || code == 0x38 || code == 0xB4 ? 4 + code : 4;
}

}  // namespace

void fpuop_fmove_2_ea(uint32_t opcode, uint16_t extension) {
    const Instruction instruction;
    if (!put_fp_value(&named_register(extension), opcode, extension)) fpuop_illg(opcode, extension);
}

// The rows follow the values of Direction, and the columns part Dn and An from all other modes,
// immediates included.
Routine fmovem_control_routine(Mode mode, uint16_t extension) {
    constexpr Routine routines[2][2] = {
        {fpuop_fmovem_control_register<INTO_FPU>, fpuop_fmovem_control_memory<INTO_FPU>},
        {fpuop_fmovem_control_register<OUT_OF_FPU>, fpuop_fmovem_control_memory<OUT_OF_FPU>},
    };
    if (!(extension & CONTROL_LIST)) return fpuop_fmovem_none;
    return routines[direction_of(extension)][mode > AREG];
}

Routine fmovem_data_routine(uint16_t extension) {
    constexpr Routine routines[2][2] = {
        {fpuop_fmovem_data<INTO_FPU, DOWNWARD>, fpuop_fmovem_data<INTO_FPU, UPWARD>},
        {fpuop_fmovem_data<OUT_OF_FPU, DOWNWARD>, fpuop_fmovem_data<OUT_OF_FPU, UPWARD>},
    };
    return routines[direction_of(extension)][extension & POSTINCREMENT_FORM ? UPWARD : DOWNWARD];
}

}  // namespace fpu

using namespace fpu;

void fsave_opp(uint32_t opcode) {
    uint32_t address;
    if (!get_fp_ad(opcode, &address)) return;

    using Frame = std::span<const uint32_t>;
    const Frame frame = is_integral_68040_fpu ? Frame(idle_frame_68040) : Frame(idle_frame_68881);
    // For -(An) this is already the frame's lowest address, so the header is written first in
    // every mode.
    address = step_over(opcode, address, frame.size_bytes());
    for (const uint32_t value : frame) {
        mac_lput(address, value);
        address += 4;
    }
}

void frestore_opp(uint32_t opcode) {
    uint32_t address;
    if (!get_fp_ad(opcode, &address)) return;

    // The header is read before An moves, because it decides how far to step.
    const uint32_t header = mac_lget(ea_mode(opcode) == PREDECREMENT ? address - 4 : address);
    // A null frame is known by its zero top byte alone, and takes 4 bytes whatever its size code.
    // Any other frame is just stepped over, and the FPU's state stays as it is.
    const bool null_frame = header >> 24 == 0;
    if (null_frame) reset_state();
    step_over(opcode, address, null_frame ? 4 : frame_size(header));
}
