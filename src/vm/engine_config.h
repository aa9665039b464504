// The compiled engine configuration "kzbin\kzcfg.qbn": screen size, window
// title and style, threaded mode and the per-run switches, read once early
// in start-up (before the windows exist).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kEngineTitleMax = 128;

struct EngineConfig {
  // 0 x 0 means "the screen's size" (the window code resolves it).
  uint32_t screenWidth;
  uint32_t screenHeight;
  // Low byte of the word at offset 24, kept for the main window record.
  uint8_t windowByte;
  // Threaded mode: the frames run on their own thread.
  uint8_t threadedMode;
  // Developer diagnostics switch (also stored into g_DeveloperRunSwitch).
  uint8_t developerSwitch;
  // Sound keep-alive switch.
  uint8_t soundKeepAlive;
  // Resizable main window.
  uint8_t resizableFrame;
  // Main-window frame style.
  uint8_t frameStyle;
  // Stored by the file, used by nothing.
  uint8_t unusedByte;
  // Image (8) and sound (4) extension order tables, as stored.
  uint8_t imageExtensionOrder[8];
  uint8_t soundExtensionOrder[4];
  // Loose files searched before the packs (unpacked / packed runs).
  uint8_t looseFilesFirstUnpacked;
  uint8_t looseFilesFirstPacked;
  // Window title, zero-terminated; an empty title is stored as " ".
  char title[kEngineTitleMax + 1];
  // Set once the configuration has been read.
  uint8_t loaded;
};

extern EngineConfig g_EngineConfig;

// Reads "kzbin\kzcfg.qbn" with the configuration's own search order and
// stores it: 0 ok, -1 the file could not be found or read, 1 a value was
// refused (901020 size or threaded mode, 901000 title). The report is made
// before a non-zero result. Also writes the locator's switches and
// extension order tables.
int LoadEngineConfig();

// The parser under LoadEngineConfig, over a buffer already in memory: fills
// *out and returns 0, or reports and returns 1 (refused value) / -2 (the
// buffer is too short for the fixed fields or the title).
int ParseEngineConfig(const uint8_t* data, size_t size, EngineConfig* out);
// Copies a parsed configuration into g_EngineConfig and the globals of the
// other subsystems that read it (developer switch, locator switches).
void ApplyEngineConfig(const EngineConfig& config);
