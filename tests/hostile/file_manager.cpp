// Calls to the shared folder, and the File System Manager that it leans on.
#include <set>
#include <utility>

#include "extfs_defs.h"
#include "extfs_items.h"
#include "hostile/hostile_mac.h"
#include "mac_memory.h"

namespace hostile {
namespace {

using namespace extfs;
using namespace std::string_literals;

constexpr uint32_t VCB = CONTROL_BLOCKS, VOLUME = 0xFFFE, WORKING_DIRECTORY = 0x8053;
constexpr uint32_t FCB_SIZE = 94, FCB_COUNT = 12;

// Reference numbers from 0 to 11 that are given out. They outlast the turn, until release_fcb or
// forget_files drops them.
std::set<uint32_t> open_files;

// The remainder keeps a wild reference inside the table: 14 becomes 2 and gives 0x201BC.
uint32_t fcb_of(uint32_t reference) { return VCB + 0x100 + FCB_SIZE * (reference % FCB_COUNT); }

// below(0) would divide by zero, so an empty set is answered first, with a number that is not in
// it.
uint32_t some_open_file() { return open_files.empty() ? 1 : *std::next(open_files.begin(), below(open_files.size())); }

uint32_t some_directory() { return one_in(2) ? pick({0, ROOT_ID, ROOT_ID, below(4)}) : below(next_cnid() + 2); }

// Half of the names are everyday ones and a quarter are links. Of the rest, one in eight is noise
// of up to 39 bytes, so noise makes up 1 in 32.
std::string some_name() {
    static const std::string everyday[] = {"a", "b", "c", "file", "folder", "inner"};
    // The links in the folder and what they pass through.
    static const std::string links[] = {"link", "down", "back", "via",   "x",      "x2",     "y",
                                        "p",    "q",    "L",    "above", "letter", "drawer", "back in"};
    static const std::string odd[] = {
        "..",
        "..",
        ".",
        "",
        "../canary",
        "/",
        "..\0"s,
        "a\0b"s,
        "canary",
        "shared",
        "BeOS",
        "pipe",
        "loop",
        "dangling",
        "locked",
        "sealed",
        shown_name(LONG_NAME),
        ".vantor-attributes",
        ".VANTOR-attributes.",
        "\xFF\x01\n*",
        std::string(31, 'x'),
        std::string(200, 'y'),
    };
    if (one_in(2)) return any_of(everyday);
    if (one_in(2)) return any_of(links);
    return one_in(8) ? wild_bytes(below(40)) : any_of(odd);
}

uint32_t some_path() {
    if (one_in(16)) return 0;
    // Three in four paths get no prefix, one in six a colon and one in twelve the volume's name.
    // Without a colon the loop below adds nothing.
    std::string path = one_in(4) ? pick({0, 0, 1}) ? "BeOS:" : ":" : "";
    path += some_name();
    while (path.find(':') != path.npos && one_in(2)) path += (one_in(6) ? "::" : ":") + some_name();
    path.resize(std::min<size_t>(path.size(), 255));
    // The space holds the place of the length byte: ":a" goes in as three bytes and then gets 2
    // written over the first. fill may spoil that length.
    return fill(record_of(' ' + path), {byte_at(0, path.size())});
}

// Address 0 reads as an empty string. The length byte limits the copy to 255 bytes, and zero bytes
// inside the text are kept.
std::string pascal_string(uint32_t address) {
    std::string text(address ? mac_bget(address) : 0, 0);
    mac_blkget(text.data(), address + 1, text.size());
    return text;
}

uint32_t volume_name_length(uint32_t name) {
    const size_t colon = pascal_string(name).find(':');
    return colon == std::string::npos ? 0 : colon;
}

// The utility routines. The last argument lies lowest on the stack.

uint32_t arguments;
uint32_t pointer(uint32_t offset) { return mac_lget(arguments + offset); }

OSErr give_fcb(uint32_t reference) {
    fill(pointer(0), {long_at(0, fcb_of(reference))});
    fill(pointer(4), {word_at(0, reference)});
    return noErr;
}

// When all are taken, one is given out a second time.
OSErr allocate_fcb() {
    uint32_t reference = 0;
    while (open_files.contains(reference)) reference++;
    // insert returns the element's place whether or not it was already there, so a number given
    // out twice needs no case of its own.
    return give_fcb(*open_files.insert(reference < FCB_COUNT ? reference : below(FCB_COUNT)).first);
}

// erase counts what it removed, so a second release of the same number is an error. A number given
// out twice is also gone after one release.
OSErr release_fcb() { return open_files.erase(mac_wget(arguments)) ? noErr : rfNumErr; }
// Ignores the index asked for. The failure, one in four, ends the walk of a caller that goes on
// until an error.
OSErr index_fcb() { return one_in(4) ? fnfErr : give_fcb(some_open_file()); }

OSErr answer(uint32_t place, std::initializer_list<Field> fields) {
    fill(place, fields);
    return noErr;
}

OSErr resolve_fcb() { return answer(pointer(0), {long_at(0, fcb_of(mac_wget(arguments + 4)))}); }
OSErr allocate_vcb() { return answer(pointer(2), {long_at(0, VCB)}); }
OSErr add_new_vcb() { return answer(pointer(0), {word_at(vcbVRefNum, VOLUME)}); }
OSErr get_default_vol() { return answer(pointer(0), {long_at(ioWDDirID, some_directory())}); }
OSErr check_wd_refnum() { return mac_wget(arguments) == WORKING_DIRECTORY ? noErr : rfNumErr; }
OSErr agree() { return noErr; }

// The number is not looked at, so the same working directory may lead to another folder next time.
OSErr resolve_wdcb() {
    return answer(pointer(0), {long_at(0, record(16, {long_at(wdVCBPtr, VCB), long_at(wdDirID, some_directory())}))});
}

OSErr parse_pathname() {
    fill(pointer(4), {word_at(0, volume_name_length(pointer(0)))});
    return pascal_string(pointer(0)).empty() ? bdNamErr : noErr;
}

// The block holds the path's address at 0 and the start at 4; the answers go to 6, 8 and 9. For
// ":a:b" and start 1 the end is 2: length 1, more text follows, and a colon ended it. For "a:" and
// start 0 the byte at 8 is 0, as nothing follows the colon.
OSErr get_path_component() {
    const std::string name = pascal_string(mac_lget(pointer(0)));
    const uint32_t start = mac_wget(pointer(0) + 4), end = std::min(name.find(':', start), name.size());
    // A start past the end of the name would make the difference wrap round to a huge length.
    const uint32_t length = end > start ? end - start : 0;
    return answer(pointer(0), {word_at(6, length), byte_at(8, end + 1 < name.size()), byte_at(9, end < name.size())});
}

// A path that names a volume gives 1. Any other gives 2 in 13 of 16 cases and 3, 4 or 5 in the
// rest.
OSErr determine_vol() {
    const bool full_path = volume_name_length(mac_lget(pointer(16) + ioNamePtr));
    return answer(pointer(12), {word_at(0, full_path ? 1 : one_in(4) ? between(2, 5) : 2)});
}

// argument_size must be the number of bytes that the caller pushed, since it alone decides where
// the result goes. resolve_fcb has a long and a word, hence 6.
constexpr struct {
    uint32_t selector, argument_size;
    OSErr (*serve)();
} utilities[] = {
    {0x00, 8, allocate_fcb},    {0x01, 2, release_fcb},     {0x04, 12, index_fcb},     {0x05, 6, resolve_fcb},
    {0x06, 10, allocate_vcb},   {0x07, 10, add_new_vcb},    {0x08, 4, agree},          {0x0C, 4, agree},
    {0x0D, 2, agree},           {0x0E, 12, resolve_wdcb},   {0x10, 2, agree},          {0x11, 10, agree},
    {0x12, 4, get_default_vol}, {0x13, 2, check_wd_refnum}, {0x1B, 8, parse_pathname}, {0x1C, 4, get_path_component},
    {0x1D, 20, determine_vol},
};

// The calls

void file_system_call(uint32_t selector, uint32_t pb) {
    constexpr uint32_t HFS_FLAG = 0x0200;
    const M68kRegisters r = wild_registers();
    // The arguments end 20 bytes above A7, within the 64 that wild_registers mostly leaves free
    // below STACK_TOP.
    fill(r.a[7], {long_at(10, pb), word_at(14, selector | pick({0, HFS_FLAG, HFS_FLAG})), long_at(16, VCB)});
    call(EOP_EXTFS_HFS, r);
}

uint32_t named_block() {
    return record(128, {long_at(ioNamePtr, some_path()), word_at(ioVRefNum, pick({VOLUME, WORKING_DIRECTORY})),
                        long_at(ioDirID, one_in(3) ? some_directory() : ROOT_ID)});
}

void open_fork() { file_system_call(pick({0xA000, 0xA00A}), fill(named_block(), {byte_at(ioPermssn, below(5))})); }

void use_fork() {
    const uint32_t count = below(pick({16, 3000, 3000, 200000}));
    file_system_call(pick({0xA001, 0xA002, 0xA003, 0xA003, 0xA010, 0xA011, 0xA012, 0xA018, 0xA044, 0xA045, 0x0008}),
                     record(62, {long_at(ioNamePtr, buffer(32)), word_at(ioRefNum, some_open_file()),
                                 long_at(ioMisc, pick({0, count, wild()})), long_at(ioBuffer, buffer(count)),
                                 long_at(ioReqCount, count), word_at(ioPosMode, below(4)),
                                 long_at(ioPosOffset, pick({0, below(5000), -below(50), wild()}))}));
}

void look_up() {
    const uint32_t index = pick({0, -1u, below(4), below(20)});
    const uint32_t pb = fill(named_block(), {word_at(ioFDirIndex, index)});
    // With an index the name is an answer, not a question, so the pointer must lead to room for a
    // length byte and 31 characters.
    if (index != 0) fill(pb, {long_at(ioNamePtr, buffer(32))});
    file_system_call(pick({0x0009, 0x0009, 0xA00C}), pb);
}

void set_information() {
    file_system_call(pick({0x000A, 0xA00D}),
                     fill(named_block(), {long_at(ioFlFndrInfo, pick({0, fourcc("TEXT"), fourcc("JFIF"), bits()})),
                                          long_at(ioFlFndrInfo + 4, pick({0, bits()})),
                                          word_at(ioFlFndrInfo + 8, pick({0x0100, bits()}))}));
}

void change_catalog() {
    file_system_call(pick({0xA008, 0xA008, 0x0006, 0xA009, 0xA00B, 0x0005}),
                     fill(named_block(), {long_at(ioNewName, some_path()), long_at(ioNewDirID, some_directory())}));
}

// What the links pass through is renamed, moved and deleted under them, so that a folder may take its place.
void rearrange() {
    const auto some_passage = [] {
        static const std::string paths[] = {"x",    "x", "x2", "y",         "y",      ":p:x", ":p:x",
                                            ":p:q", "p", "L",  ":L:canary", "folder", "link"};
        const std::string path = any_of(paths);
        return fill(record_of(' ' + path), {byte_at(0, path.size())});
    };
    const uint32_t selector = pick({0xA00B, 0xA00B, 0xA009, 0x0005});
    // A catalog move names the folder to move to, mostly by its ID alone.
    const uint32_t new_name = selector == 0x0005 && one_in(2) ? 0 : some_passage();
    file_system_call(selector, fill(named_block(), {long_at(ioNamePtr, some_passage()), long_at(ioNewName, new_name),
                                                    long_at(ioNewDirID, one_in(3) ? some_directory() : ROOT_ID)}));
}

void volume_call() {
    // The 0xA000 belongs to the second list alone: 0x0E becomes 0xA00E, while 0x30 stays as it is.
    file_system_call(
        one_in(2) ? pick({1, 2, 7, 0x0B, 0x30, 0x41}) : 0xA000 | pick({7, 0x0E, 0x0F, 0x13, 0x14, 0x15, 0x17}),
        fill(named_block(),
             {word_at(ioWDIndex, below(2)), long_at(ioBuffer, buffer(20)), long_at(ioReqCount, below(40))}));
}

// One block serves as an icon request and as a mount request.
void message() {
    const uint32_t block = record(50, {long_at(2, buffer(256)), long_at(6, 256), byte_at(14, 1),
                                       long_at(ioBuffer, record(8, {long_at(2, fourcc("vant"))}))});
    const M68kRegisters r = wild_registers();
    fill(r.a[7], {long_at(8, block), word_at(12, below(7))});
    call(EOP_EXTFS_COMM, r);
}

}  // namespace

// The set outlives a seed, so it has to be emptied for a seed to play the same way whichever seeds
// ran before it.
void forget_files() { open_files.clear(); }

void serve_file_system_utility(uint32_t selector, uint32_t &stack) {
    for (const auto &utility : utilities) {
        if (utility.selector != selector) continue;
        // Pops the arguments first and leaves them readable below the stack. With A7 at 0x1FF00
        // and 6 bytes of arguments, the result goes to 0x1FF06. An unknown selector changes
        // nothing.
        arguments = std::exchange(stack, stack + utility.argument_size);
        fill(stack, {word_at(0, utility.serve())});
    }
}

void file_request() {
    constexpr void (*requests[])() = {open_fork,      open_fork,       use_fork,    use_fork,  use_fork,
                                      look_up,        look_up,         rearrange,   rearrange, change_catalog,
                                      change_catalog, set_information, volume_call, message};
    any_of(requests)();
}

}  // namespace hostile
