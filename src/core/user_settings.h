// The player's settings files in the program folder, written by the external
// settings tool: kzcfg.dat (drawing and window options) and kzsfs.dat (where
// save data goes). Both are 32 little-endian 32-bit words; a short file fills
// the words present, a missing one leaves every setting at its default.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/engine_globals.h"

constexpr int kSettingsWords = 32;

struct UserSettings {
  uint8_t movieRendererSwitch;  // word 0, default 1
  uint8_t sseAllowed;           // word 2, default 1
  uint8_t sse2Allowed;          // word 3, default 1
  uint8_t maxDrawingWorkers;    // word 4: 0 gives 1, default 4
  uint8_t displayModeSearch;    // word 6, default 0
  uint8_t scalingMode;          // word 7 mapped: 1 fit (default), 2 fill, 3 stretch, 0 unscaled
  uint8_t filterMode;           // word 8 mapped: 3, 2, 1, 0; default 3
  uint8_t smoothScaling;        // word 8: 1 for 0..2, 0 for 3; default 1
  uint8_t gpuDrawingOff;        // word 8 of 2 or 3 turns GPU drawing off
  uint8_t captionDoubleClickSwitch;  // word 9, default 0
  uint8_t scriptOption10;       // word 10, read by the scripts only
  uint8_t mixedVertexFirst;     // word 12, default 0
  uint8_t textures16Bit;        // word 13, default 0
  uint8_t ditherTextures;       // word 14, default 1
  uint8_t compositionOff;       // word 22, default 0
  uint32_t tileCapWidth;        // 512 once the file was read, else 0
  uint32_t tileCapHeight;       // 256 once the file was read, else 0
};
extern UserSettings g_UserSettings;

// The save-data location of kzsfs.dat word 21 (0..3) and the folder it gives.
extern uint8_t g_SaveLocation;
extern char g_SaveFolder[kPathMax + 1];
// The application-data and personal folders (no trailing '\').
extern char g_AppDataFolder[kPathMax + 1];
extern char g_PersonalFolder[kPathMax + 1];
// 1 when the working folder could not be written (ProbeFolderWritable).
extern uint8_t g_WorkingFolderReadOnly;

void ResetUserSettings();
// Applies the words of kzcfg.dat as read (count words present; the rest 0).
void ApplyUserConfigWords(const uint32_t words[kSettingsWords]);
// Reads kzcfg.dat from the program folder. Always 0.
int ReadUserConfig();
// Chooses the save folder from a kzsfs.dat word 21 (other values keep it).
void ApplySaveLocation(uint32_t word21);
// Reads kzsfs.dat and builds the save folder path. Always 0.
int SetupSaveFolder();
// Reads up to 32 little-endian words of a settings file; the rest stay 0.
// Returns false when the file cannot be opened.
bool ReadSettingsWords(const char* path, uint32_t words[kSettingsWords]);
// Checks the working folder can take a file (GetTempFileNameA and a
// create); sets g_WorkingFolderReadOnly when not. Always 0.
int ProbeFolderWritable();
