/*
 * Lays short hand-made resources in emulated Mac memory, runs CheckLoad over them and compares the
 * bytes afterwards. PATCHED supplies a type, an id and the bytes before and after, and load() runs
 * a row with whatever size the caller claims. Other tests call CheckLoad at the edges of writable
 * memory, or go through EmulOp, where the address and size first have to be found from a handle.
 */
#include "rsrc_patches.h"

#include <gtest/gtest.h>

#include "emul_op.h"
#include "ortu_cpu/areas.h"
#include "support/hex.h"
#include "support/test_mac.h"

namespace {

struct Case {
    uint32_t type;
    int16_t id;
    std::string before, after;  // `after` ends with the last byte that changes
};

// clang-format off
const Case PATCHED[] = {
    {fourcc("boot"), 3,      "1111 2200 E489 9081 2240 11", "1111 2200 E489 9081 7108"},
    {fourcc("PTCH"), 630,    "1111 303C 0058 A247 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111",
                             "1111 303C 0058 4E71 1111 1111 1111 1111 4E71 1111 1111 1111 1111 4E71"},
    {fourcc("PTCH"), 630,    "1111 7058 A247 1111 1111 1111 1111 1111 1111 1111 1111",
                             "1111 7058 4E71 1111 1111 1111 4E71 1111 1111 1111 4E71"},
    {fourcc("ptch"), 26,     "11 4083 3610 11", "11 0043 3610"},
    {fourcc("ptch"), 34,     "1111 2278 01D4 1011 0200 0030 1111 1111 1111",
                             "1111 2278 01D4 1011 0200 0030 1111 1111 4E71"},
    {fourcc("ptch"), 34,     "1111 21C0 05F0 21C0 05F0 11", "1111 4E71 4E71"},
    {fourcc("gpch"), 750,    "1111 205F 225F 0C38 0004 012F 11", "1111 205F 225F 712F 7000 4E75"},
    {fourcc("lpch"), 24,     "1111 7059 A247 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111 1111",
                             "1111 7059 4E71 1111 1111 1111 4E71 1111 1111 1111 1111 1111 1111 1111 4E71"},
    {fourcc("lpch"), 31,     "1111 2078 01D4 08D0 0007 4E75 0C6F 000E 0004 660C 11",
                             "1111 4E75 01D4 08D0 0007 4E75 7128 2E49 4ED0"},
    {fourcc("thng"), -16563, "1111 1111 1111 1111 1111 1111 1111 1111", "1111 1111 1111 1111 1111 1111 8000 0C00"},
    {fourcc("sift"), -16563, std::string(64, '1'),
                             "4E56 0000 48E7 8018 266E 000C 286E 0008 712C 2D40 0010 4CDF 1801 4E5E 4E74 0008"},
    {fourcc("inst"), -19069, "1111 303C A193 A247 11", "1111 303C A193 4E71"},
    {fourcc("DRVR"), -20066, "1111 2878 01D8 48C7 200C D087 2040 1C10 11", "1111 2878 01D8 48C7 200C D087 2040 7A00"},
    {fourcc("ltlk"), 0,      "1111 1111 1111", "4ED0 7000 4E75"},
};
// clang-format on

// On the classic Mac, so that the ROM's address differs from the one that 'ptch' 26 holds.
class ResourcePatches : public testing::Test {
protected:
    // The bytes after a load that claims `size` of them.
    std::string load(uint32_t type, int16_t id, const std::string &bytes, uint32_t size) {
        const uint32_t data = mac.place(bytes);
        CheckLoad(type, id, data, size);
        return mac.bytes(data, bytes.size());
    }

    TestMac mac{ROM_VERSION_CLASSIC, 1 << 20};
};

TEST_F(ResourcePatches, ChangeTheListedResourcesOnly) {
    for (const auto &[type, id, before, after] : PATCHED) {
        const std::string bytes = from_hex(before);
        // Bytes past the end of `after` must be untouched: the 'boot' row has 11 bytes before and
        // 10 after, so its last 0x11 comes from the original.
        EXPECT_EQ(load(type, id, bytes, bytes.size()), from_hex(after) + bytes.substr(from_hex(after).size()))
            << before;
        EXPECT_EQ(load(type, id + 1, bytes, bytes.size()), bytes) << before;
        EXPECT_EQ(load(type + 1, id, bytes, bytes.size()), bytes) << before;
    }
}

TEST_F(ResourcePatches, AreMadeWholeOrNotAtAll) {
    for (const auto &[type, id, before, after] : PATCHED) {
        if (id == 31 || before.ends_with("05F0 11")) continue;  // these hold a second match further in
        const std::string bytes = from_hex(before);
        // All the bytes are in memory, but the size hides the last one. In the first 'PTCH' row
        // the final word to change sits at offsets 26 and 27, so a size of 27 must also save the
        // A247 at offset 6.
        EXPECT_EQ(load(type, id, bytes, bytes.size() - 1), bytes) << before;
        EXPECT_EQ(load(type, id, bytes, 0), bytes) << before;
    }
}

TEST_F(ResourcePatches, TakeAMatchAtTheVeryStartForNone) {
    // The pattern stands at offsets 0 and 8. The match at 0 counts as none, and the copy at 8 is
    // not patched in its place.
    const std::string bytes = from_hex("2200 E489 9081 2240 2200 E489 9081 2240 1111");
    EXPECT_EQ(load(fourcc("boot"), 3, bytes, bytes.size()), bytes);
}

TEST_F(ResourcePatches, StopWhereWritableMemoryDoes) {
    // The 'ltlk' patch writes 6 bytes. Five bytes before the end of RAM it does not fit and
    // nothing changes; six before the end it just does, although the claimed size runs far past
    // memory.
    CheckLoad(fourcc("ltlk"), 0, RAMSize - 5, 0xFFFFFF);
    EXPECT_EQ(mac.bytes(RAMSize - 5, 5), from_hex("00 0000 0000"));
    CheckLoad(fourcc("ltlk"), 0, RAMSize - 6, 0xFFFFFF);
    EXPECT_EQ(mac.bytes(RAMSize - 6, 6), from_hex("4ED0 7000 4E75"));

    CheckLoad(fourcc("ltlk"), 0, ROMBaseMac, 6);
    EXPECT_EQ(mac_wget(ROMBaseMac), 0);
}

TEST_F(ResourcePatches, TakeTheSizeFromTheHeapBlockWithoutItsTagByte) {
    // The size is the low three bytes of the long that lies 8 bytes before the data. With the 0x80
    // counted in, the second header would claim far more than 6 bytes and its block would be
    // patched.
    for (const auto &[header, first_word] : {std::pair{"80000006 00000000", 0x4ED0}, {"80000005 00000000", 0x1111}}) {
        const uint32_t data = mac.place(from_hex(header) + from_hex("1111 1111 1111")) + 8;
        M68kRegisters r{.d = {0, fourcc("ltlk")}, .a = {mac.allocate(4), 0, mac.allocate(2)}};
        mac_lput(r.a[0], data);
        EmulOp(EOP_CHECK_LOAD, &r);
        EXPECT_EQ(mac_wget(data), first_word);
    }
}

TEST_F(ResourcePatches, LeaveAnEmptyHandleAlone) {
    // Low memory that a stray handle would lead to: a pointer at 0 to a block that holds an 'ltlk' resource.
    const std::string block = from_hex("80000006 00000000 1111 1111 1111");
    const uint32_t data = mac.place(block) + 8;
    mac_lput(0, data);
    const std::string low_memory = mac.bytes(0, 16);
    // Nothing is stored through this handle: it is a real address that holds a null pointer, and a
    // block header would be looked for 8 bytes below that.
    const uint32_t purged = mac.allocate(4);

    // With this set, a stray access shows up as output. The flag is not part of the fixture, so
    // the test has to clear it again.
    illegal_mem = true;
    for (const uint32_t handle : {0u, purged}) {
        M68kRegisters r{.d = {0, fourcc("ltlk")}, .a = {handle, 0, mac.allocate(2)}};
        EXPECT_EQ(output_of([&] { EmulOp(EOP_CHECK_LOAD, &r); }), "") << "no block header read below address 0";
        EXPECT_EQ(mac.bytes(data, 6), block.substr(8)) << handle;
        EXPECT_EQ(mac.bytes(0, 16), low_memory) << handle;
    }
    illegal_mem = false;
}

}  // namespace
