// The constants and record offsets of Mac OS that several modules share, under the names that Inside Macintosh uses.
#pragma once

#include <cstdint>

// A four-character code such as 'DRVR'.
constexpr uint32_t fourcc(const char (&code)[5]) {
    return uint32_t{uint8_t(code[0])} << 24 | uint8_t(code[1]) << 16 | uint8_t(code[2]) << 8 | uint8_t(code[3]);
}

// Result codes
using OSErr = int16_t;
constexpr OSErr noErr = 0;
constexpr OSErr qErr = -1;
constexpr OSErr controlErr = -17;
constexpr OSErr statusErr = -18;
constexpr OSErr readErr = -19;
constexpr OSErr writErr = -20;
constexpr OSErr openErr = -23;
constexpr OSErr abortErr = -27;
constexpr OSErr notOpenErr = -28;
constexpr OSErr dskFulErr = -34;
constexpr OSErr nsvErr = -35;
constexpr OSErr ioErr = -36;
constexpr OSErr bdNamErr = -37;
constexpr OSErr fnOpnErr = -38;
constexpr OSErr eofErr = -39;
constexpr OSErr posErr = -40;
constexpr OSErr tmfoErr = -42;
constexpr OSErr fnfErr = -43;
constexpr OSErr wPrErr = -44;
constexpr OSErr fBsyErr = -47;
constexpr OSErr dupFNErr = -48;
constexpr OSErr paramErr = -50;
constexpr OSErr rfNumErr = -51;
constexpr OSErr permErr = -54;
constexpr OSErr nsDrvErr = -56;
constexpr OSErr extFSErr = -58;
constexpr OSErr wrPermErr = -61;
constexpr OSErr offLinErr = -65;
constexpr OSErr verErr = -84;
constexpr OSErr memFullErr = -108;
constexpr OSErr dirNFErr = -120;

// Traps that host code calls, replaces or adds
namespace trap {
constexpr uint16_t ADBOp = 0xA07C;
constexpr uint16_t AddDrive = 0xA04E;
constexpr uint16_t ClkNoMem = 0xA053;
constexpr uint16_t DebugUtil = 0xA08D;
constexpr uint16_t DisposePtr = 0xA01F;
constexpr uint16_t DoVBLTask = 0xA072;
constexpr uint16_t DriverInstallGivingHandle = 0xA53D;  // bit 8 lets the entry's handle come back in A0
constexpr uint16_t DriverInstallReserveMem = 0xA43D;
constexpr uint16_t FSMDispatch = 0xA0AC;
constexpr uint16_t FSMUtility = 0xA824;
constexpr uint16_t Gestalt = 0xA1AD;
constexpr uint16_t HFSDispatch = 0xA260;
constexpr uint16_t HLock = 0xA029;
constexpr uint16_t InsTime = 0xA058;
constexpr uint16_t Microseconds = 0xA093;
constexpr uint16_t NewHandle = 0xA122;
constexpr uint16_t NewPtrSysClear = 0xA71E;
constexpr uint16_t Open = 0xA000;
constexpr uint16_t PostEvent = 0xA02F;
constexpr uint16_t PowerOff = 0xA05B;
constexpr uint16_t PrimeTime = 0xA05A;
constexpr uint16_t PutScrap = 0xA9FE;
constexpr uint16_t RmvTime = 0xA059;
constexpr uint16_t SCSIDispatch = 0xA815;
constexpr uint16_t SetOSTrapAddress = 0xA247;
constexpr uint16_t SetToolTrapAddress = 0xA647;
constexpr uint16_t SlotManager = 0xA06E;
}  // namespace trap

// Low memory
namespace lowmem {
constexpr uint32_t UTableBase = 0x011C;
constexpr uint32_t Time = 0x020C;
constexpr uint32_t DrvQHdr = 0x0308;
constexpr uint32_t WarmStart = 0x0CFC;
constexpr uint32_t DTQueue = 0x0D92;
}  // namespace lowmem

// Queue header, and the start of every queue element
constexpr uint32_t qFlags = 0, qHead = 2, qTail = 6;
constexpr uint32_t qLink = 0, qType = 4;

// Deferred task
constexpr uint16_t dtQType = 7;
constexpr uint32_t dtAddr = 8, dtParam = 12;

// The control code with which KillIO reaches a driver
constexpr uint16_t killCode = 1;

// Device Manager parameter block
constexpr uint32_t ioTrap = 6;
constexpr uint32_t ioResult = 16;
constexpr uint32_t ioNamePtr = 18;
constexpr uint32_t ioVRefNum = 22;
constexpr uint32_t ioRefNum = 24;
constexpr uint32_t csCode = 26;
constexpr uint32_t csParam = 28;
constexpr uint32_t ioBuffer = 32;
constexpr uint32_t ioReqCount = 36;
constexpr uint32_t ioActCount = 40;
constexpr uint32_t ioPosMode = 44;
constexpr uint32_t ioPosOffset = 46;
constexpr uint32_t ioWPosOffset = 46;

// The event that announces a disk
constexpr uint32_t diskEvt = 7;

// Drive status record
constexpr uint32_t dsWriteProt = 2;
constexpr uint32_t dsDiskInPlace = 3;
constexpr uint32_t dsInstalled = 4;
constexpr uint32_t dsSides = 5;
constexpr uint32_t dsQLink = 6;
constexpr uint32_t dsQType = 10;
constexpr uint32_t dsQRefNum = 14;
constexpr uint32_t dsQFSID = 16;
// With dsQType 1 these two words hold a 32-bit block count, the low half first.
constexpr uint32_t dsDriveSize = 18;
constexpr uint32_t dsDriveS1 = 20;

enum DiskInPlace : uint8_t { NO_DISK = 0, DISK_INSERTED = 1, DISK_ACCESSED = 2, FIXED_DISK = 8 };

// Device control entry
constexpr uint32_t dCtlDriver = 0;
constexpr uint32_t dCtlFlags = 4;
constexpr uint32_t dCtlQHdr = 6;
constexpr uint32_t dCtlPosition = 16;
constexpr uint32_t dCtlDelay = 34;
