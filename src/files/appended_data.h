// Data appended to the program file: the build-time size kept in resource
// KZ_RES 201 (4 in a plain build), the "KZER" header at that offset (data
// offset, screen-saver word) and, after it, the one pack the engine then
// reads from the program file itself.
#pragma once
#include <cstdint>

// The program file's size at build time, as read by CheckAppendedData.
extern uint32_t g_AppendedBuildSize;

constexpr uint32_t kPlainBuildSize = 4;
constexpr char kAppendedMarker[4] = {'K', 'Z', 'E', 'R'};
// Header at the build size: marker, data offset, screen-saver word.
constexpr uint32_t kAppendedHeaderSize = 12;

// -1 abort (the "FS" box was shown), 0 nothing appended, 1 data appended:
// the release, appended-data, packed and inside-program flags are then set.
int CheckAppendedData();
// The 4-byte value of resource KZ_RES 201; 0 when missing.
uint32_t ReadBuildSizeResource();
// Reads the header at the build size (sets the data offset and the
// screen-saver flag when the marker is there); returns the file's size.
uint64_t ReadAppendedHeader();
bool VerifyAppendedMarker();

// The native build has no resources: tests set the value its stand-in of
// ReadBuildSizeResource returns.
extern uint32_t g_NativeBuildSizeResource;
