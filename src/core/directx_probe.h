// Which DirectX release is installed, worked out once at start-up from the
// version resources of system files; the scripts read the major release as
// system value 3. The rule over the file versions is plain code (the test
// hands it versions); reading a file's version is the program's.
#pragma once
#include <cstdint>

// The major release found by the start-up probe: 0 when nothing was
// recognised, else 1, 2, 3, 5, 6, 7, 8 or 9.
extern int32_t g_DirectXVersion;

// (a << 48) | (b << 32) | (c << 16) | d.
uint64_t MakeVersion64(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
// 1, 0 or -1: the high 32 bits first, then the low 32 bits, both unsigned.
int CompareVersion64(uint64_t x, uint64_t y);

// Reads the file version of a file of the system folder (its bare name);
// false when the file has none that can be read.
typedef bool (*SystemFileVersionReader)(const char* fileName, uint64_t* version, void* context);

// Runs the tests of every release in order over the files' versions; the
// last passing one gives the release (0, 0 and ' ' when none passes).
void ProbeDirectXRelease(SystemFileVersionReader read, void* context, int32_t* major, int32_t* minor,
                         char* letter);

// The program's probe of the system folder (directx_probe_win.cpp): fills
// the three outputs and always succeeds.
void DetectDirectXVersion(int32_t* major, int32_t* minor, char* letter);
