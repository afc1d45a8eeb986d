// What PrintROMInfo shows of a ROM.
#include <cstdio>
#include <string>

#include "machine.h"
#include "rom_image.h"

namespace {

struct Model {
    int gestalt_type;
    const char *name;
};

// clang-format off
constexpr Model MODELS[] = {
    {2, "Mac XL"},               {3, "Mac 512Ke"},            {4, "Mac Plus"},           {5, "Mac SE"},
    {6, "Mac II"},               {7, "Mac IIx"},              {8, "Mac IIcx"},           {9, "Mac SE/30"},
    {10, "Mac Portable"},        {11, "Mac IIci"},            {13, "Mac IIfx"},          {17, "Mac Classic"},
    {18, "Mac IIsi"},            {19, "Mac LC"},              {20, "Quadra 900"},        {21, "PowerBook 170"},
    {22, "Quadra 700"},          {23, "Mac Classic II"},      {24, "PowerBook 100"},     {25, "PowerBook 140"},
    {26, "Quadra 950"},          {27, "Mac LC III"},          {29, "PowerBook Duo 210"}, {30, "Centris 650"},
    {32, "PowerBook Duo 230"},   {33, "PowerBook 180"},       {34, "PowerBook 160"},     {35, "Quadra 800"},
    {36, "Quadra 650"},          {37, "Mac LC II"},           {38, "PowerBook Duo 250"}, {44, "Mac IIvi"},
    {45, "Performa 600"},        {48, "Mac IIvx"},            {49, "Color Classic"},     {50, "PowerBook 165c"},
    {52, "Centris 610"},         {53, "Quadra 610"},          {54, "PowerBook 145"},     {56, "Mac LC 520"},
    {60, "Quadra 660AV"},        {62, "Mac LC III+"},         {71, "PowerBook 180c"},    {72, "PowerBook 520"},
    {77, "PowerBook Duo 270c"},  {78, "Quadra 840AV"},        {80, "Performa 550"},      {83, "Color Classic II"},
    {84, "PowerBook 165"},       {85, "PowerBook 190"},       {88, "Mac TV"},            {89, "Mac LC 475"},
    {92, "Mac LC 575"},          {94, "Quadra 605"},          {98, "Quadra 630"},        {99, "Mac LC 580"},
    {102, "PowerBook Duo 280"},  {103, "PowerBook Duo 280c"}, {115, "PowerBook 150"},
};
// clang-format on

const char *model_name(int machine_id) {
    const auto model = std::ranges::find(MODELS, machine_id + 6, &Model::gestalt_type);
    return model == std::end(MODELS) ? "unknown" : model->name;
}

void list_resources() {
    // The first walk only makes sure that the chain ends.
    walk_rom_resources(first_rom_resource(), [](uint32_t) { return false; });

    std::printf("ROM Resources:\n");
    std::printf("Offset\t Type\tID\tSize\tName\n");
    walk_rom_resources(first_rom_resource(), [](uint32_t entry) {
        const uint32_t data = rom_long(entry + rsrcData);
        const auto type = rom_bytes(entry + rsrcType, 4);
        const auto name = rom_bytes(entry + rsrcName, 1 + rom_bytes(entry + rsrcName, 1)[0]).subspan(1);
        std::printf("%08x %c%c%c%c\t%d\t%d\t%s\n", data, type[0], type[1], type[2], type[3],
                    int16_t(rom_word(entry + rsrcID)), rom_long(data - 8),
                    std::string(name.begin(), name.end()).c_str());
        return false;
    });
}

// The table is a run of longs, each the distance from itself to a record nearby. 0 when this long is none of them.
uint32_t record_named_by(uint32_t slot) {
    const uint32_t distance = rom_long(slot);
    return distance != 0 && distance < 0x4000 && distance % 2 == 0 ? slot + distance : 0;
}

// Nothing in the header leads to the table, so go back from the one record that we can recognise.
uint32_t find_machine_table() {
    const uint32_t record = find_machine_description();
    uint32_t slot = record;
    while (slot && record_named_by(slot) != record) slot--;
    while (slot > 4 && record_named_by(slot - 4)) slot -= 4;
    return slot;
}

void list_machines() {
    const uint32_t table = find_machine_table();
    if (!table) return;
    std::printf("Universal Table at %08x:\n", table);
    std::printf("Offset\t ID\tHWCfg\tROM85\tModel\n");
    for (uint32_t slot = table; const uint32_t record = record_named_by(slot); slot += 4) {
        const uint8_t id = rom_bytes(record + univMachineID, 1)[0];
        std::printf("%08x %02x\t%04x\t%04x\t%s\n", record, id, rom_word(record + univHWConfig),
                    rom_word(record + univROM85), model_name(id));
    }
}

}  // namespace

void print_rom_info() {
    std::printf("\nROM Info:\n");
    std::printf("Checksum    : %08x\n", rom_long(romChecksum));
    std::printf("Version     : %04x\n", rom_word(romVersion));
    std::printf("Sub Version : %04x\n", rom_word(romSubVersion));
    std::printf("Resource Map: %08x\n", rom_long(romResourceMap));
    std::printf("Trap Tables : %08x\n\n", rom_long(romTrapTable));
    if (ROMVersion != ROM_VERSION_32) return;
    list_resources();
    list_machines();
}
