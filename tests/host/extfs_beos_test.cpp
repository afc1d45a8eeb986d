// Types, creators, flags and resource forks in host attributes.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "extfs_host.h"
#include "platform/area.h"
#include "platform/attributes.h"
#include "platform/descriptor.h"
#include "support/noise.h"
#include "support/shared_folder_mac.h"

using namespace std::string_literals;

namespace {

// The tree gives direct access to the host attributes of the shared folder, beside what the Mac
// calls report. The folder belongs to a base class, so it exists before the tree is built.
struct Metadata : testing::Test, SharedFolderMac {
    const RootedTree tree{folder};
};

// A known extension decides even for an empty file. Without one the contents decide, and where
// neither helps, type and creator are eight zero bytes. No display is set, so the answer cannot
// depend on one.
TEST_F(Metadata, AFileWithoutAStoredTypeGetsTheDesktops) {
    unsetenv("DISPLAY");
    const struct {
        const char *name;
        std::string type_and_creator;
        std::string contents = "";
    } cases[] = {
        {"a.Z", "ZIVMLZIV"},
        {"a.gz", "GzipGzip"},
        {"a.pdf", "PDF CARO"},
        {"a.ps", "TEXTttxt"},
        {"a.sit", "SIT!SITx"},
        {"a.tar", "TARFTAR "},
        {"a.uue", "TEXTSITx"},
        {"a.zip", "ZIP ZIP "},
        {"a.aifc", "AIFCTVOD"},
        {"a.aiff", "AIFFTVOD"},
        {"a.au", "ULAWTVOD"},
        {"a.mid", "MIDITVOD"},
        {"a.mp3", "MPG TVOD"},
        {"a.wav", "WAVETVOD"},
        {"a.bmp", "BMPfogle"},
        {"a.gif", "GIFfogle"},
        {"a.lbm", "ILBMGKON"},
        {"a.JPG", "JPEGogle"},
        {"a.psd", "8BPS8BIM"},
        {"a.pict", "PICTogle"},
        {"a.sgi", ".SGIogle"},
        {"a.tga", "TPICogle"},
        {"a.tiff", "TIFFogle"},
        {"a.htm", "TEXTMOSS"},
        {"a.md", "TEXTttxt"},
        {"a.rtf", "TEXTMSWD"},
        {"a.c", "TEXTR*ch"},
        {"a.mpg", "MPEGTVOD"},
        {"a.mov", "MooVTVOD"},
        {"a.flc", "FLI TVOD"},
        {"a.avi", "VfW TVOD"},
        {"a.docx", std::string(8, '\0')},
        {"Caf\x8E", "PNGfogle", "\x89PNG\r\n\x1A\n"},
        {"Read Me", "TEXTttxt", "Just words.\r"},
        {"packed", "TEXTSITx", "(This file must be converted with BinHex 4.0)\n"},
        {"empty", std::string(8, '\0')},
    };
    for (const auto &c : cases) {
        write_file(folder / c.name, c.contents);
        // Flags that were never stored read as 0x0100. The s suffix keeps the final zero byte in
        // the expected string.
        EXPECT_EQ(finder_info(c.name), c.type_and_creator + "\1\0"s) << c.name;
    }
}

// A stored type counts with or without its closing zero. One that cannot be used, such as a Mac
// type of three letters or a string of 300 bytes, gives zeros; the extension does not step in.
TEST_F(Metadata, AStoredTypeWins) {
    const std::string path = "a.txt", none(4, '\0');
    write_file(folder / path, "");
    const std::pair<std::string, std::string> cases[] = {
        {"image/gif\0"s, "GIFfogle"},
        {"application/x-MacOS-APPL", "APPL" + none},
        {"application/x-MacOS-APP\0"s, none + none},
        {"text/plain" + std::string(290, 'x'), none + none},
    };
    for (const auto &[mime, type_and_creator] : cases) {
        write_attribute(tree, path, "BEOS:TYPE", mime);
        EXPECT_EQ(finder_info("a.txt").substr(0, 8), type_and_creator) << mime;
    }
}

// Types with a common MIME name are stored under it and others behind a prefix, byte for byte, so
// that even zeros inside a type survive. The ten bytes set are type, creator and the flags 0x4100.
TEST_F(Metadata, EveryTypeReadsBack) {
    const std::string path = "file";
    write_file(folder / path, "");
    const std::pair<std::string, std::string> cases[] = {
        {"TEXT", "text/plain"},
        {"JPEG", "image/jpeg"},
        {"JFIF", "application/x-MacOS-JFIF"},
        {"BINA", "application/x-MacOS-BINA"},
        {"APPL", "application/x-MacOS-APPL"},
        {"\0\xA5 \0"s, "application/x-MacOS-\0\xA5 \0"s},
    };
    for (const auto &[type, mime] : cases) {
        EXPECT_EQ(set_finder_info("file", type + "\xC4own\x41\0"s, SetFileInfo), noErr);
        EXPECT_EQ(read_attribute(tree, path, "BEOS:TYPE", 99), mime + '\0');
        EXPECT_EQ(finder_info("file"), type + "\xC4own\x41\0"s);
    }
    EXPECT_EQ(read_attribute(tree, path, "MACOS:HFS_FLAGS", 99), "\x41\0"s);

    // 0x01 is the high byte of the default flags, so their attribute is removed instead of stored.
    // The zero creator leaves the old one in place.
    EXPECT_EQ(set_finder_info("file", std::string(8, '\0') + "\1"), noErr);
    EXPECT_EQ(attribute_size(tree, path, "MACOS:HFS_FLAGS"), 0u);
    EXPECT_EQ(read_attribute(tree, path, "MACOS:CREATOR", 99), "\xC4own");
}

// SetFileInfo refuses a folder. The other call takes it, but where a file has type and creator a
// folder has its window rectangle, which is not kept: those eight bytes read back as zeros. The
// empty name stands for the shared folder itself.
TEST_F(Metadata, AFolderKeepsItsFlagsAndCanStillBeDeleted) {
    send(DirCreate, "sub");
    EXPECT_EQ(set_finder_info("sub", "rectangl\x04\x0E", SetFileInfo), fnfErr);
    for (const char *name : {"", "sub"}) EXPECT_EQ(set_finder_info(name, "rectangl\x04\x0E"), noErr);
    EXPECT_EQ(rename("sub", "new"), noErr);
    for (const char *name : {"", "new"}) EXPECT_EQ(finder_info(name), std::string(8, '\0') + "\x04\x0E");
    EXPECT_EQ(send(Delete, "new"), noErr);
}

// The slash is legal in a Mac name but separates folders on the host, so the rename also tests how
// names are translated.
TEST_F(Metadata, AnApplicationSurvivesARenameAMoveAndARestart) {
    const std::string resources = noise(5 << 20), info = "APPLVntr\x21\x40";
    send(Create, "Program");
    ASSERT_EQ(set_resource_fork("Program", resources), noErr);
    ASSERT_EQ(set_finder_info("Program", info), noErr);
    ASSERT_EQ(rename("Program", "Program 1/2"), noErr);
    send(DirCreate, "Applications");
    // Field 48 still holds the directory ID that DirCreate returned, so no other call may come
    // between the two.
    ASSERT_EQ(move("Program 1/2", field(48)), noErr);
    restart_vantor();

    EXPECT_EQ(finder_info(":Applications:Program 1/2"), info);
    // Reads the resource fork's length from the block that finder_info() has just filled.
    EXPECT_EQ(field(64), resources.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of noise.
    EXPECT_TRUE(resource_fork(":Applications:Program 1/2") == resources);
}

TEST_F(Metadata, LowBuffersAreMovedInChunks) {
    const auto area = Area::create("low", 100000, 0x10000000);
    const std::string contents = noise(70000);
    const Descriptor file(::open(write_file(folder / "file", contents).c_str(), O_RDWR));
    // The file ends at 70000 bytes, so asking for 100000 gives a short count, which is no error.
    // The write goes on from there through the same descriptor, and the file ends up holding its
    // contents twice.
    EXPECT_EQ(extfs_read(file.get(), {area->base(), 100000}), 70000u);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(extfs_write(file.get(), {area->base(), 70000}), 70000u);
    EXPECT_TRUE(read_file(folder / "file") == contents + contents);
}

}  // namespace
