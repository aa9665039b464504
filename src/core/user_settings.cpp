/*
 * Turns the two settings files into g_UserSettings and the save folder path. ReadUserConfig and
 * SetupSaveFolder both load their words through ReadSettingsWords, then pass them to
 * ApplyUserConfigWords and ApplySaveLocation. The defaults are set during static initialisation,
 * so a missing kzcfg.dat leaves them standing. g_AppDataFolder and g_PersonalFolder must be filled
 * before SetupSaveFolder runs, because the path is built from them at once.
 */
#include "core/user_settings.h"
#include "core/sjis.h"
#include "core/file_system.h"
#include "core/byte_order.h"
#include <cstdio>
#include <cstring>

UserSettings g_UserSettings;
uint8_t g_SaveLocation = 0;
char g_SaveFolder[kPathMax + 1] = "save\\";
char g_AppDataFolder[kPathMax + 1] = "";
char g_PersonalFolder[kPathMax + 1] = "";
uint8_t g_WorkingFolderReadOnly = 0;

// Constants of the program, independent of the configured title.
static const char kMakerWord[] = "BRISKA";
static const char kTitleWord[] = "dawnreel";

void ResetUserSettings() {
  g_UserSettings = UserSettings{};
  g_UserSettings.movieRendererSwitch = 1;
  g_UserSettings.sseAllowed = 1;
  g_UserSettings.sse2Allowed = 1;
  g_UserSettings.maxDrawingWorkers = 4;
  g_UserSettings.scalingMode = 1;
  g_UserSettings.filterMode = 3;
  g_UserSettings.smoothScaling = 1;
  g_UserSettings.ditherTextures = 1;
  g_SaveLocation = 0;
  std::strcpy(g_SaveFolder, "save\\");
}

namespace {
struct SettingsInit {
  SettingsInit() { ResetUserSettings(); }
} g_settingsInit;

// Any value but 0 and 1 leaves the field alone, so a damaged word keeps the earlier setting.
void SetSwitch(uint8_t* field, uint32_t v) {
  if (v == 0 || v == 1) *field = (uint8_t)v;
}
}  // namespace

void ApplyUserConfigWords(const uint32_t w[kSettingsWords]) {
  UserSettings& s = g_UserSettings;
  // Order of the settings tool: 0, 22, then 1..10, 12..15.
  SetSwitch(&s.movieRendererSwitch, w[0]);
  SetSwitch(&s.compositionOff, w[22]);
  SetSwitch(&s.sseAllowed, w[2]);
  SetSwitch(&s.sse2Allowed, w[3]);
  // A word that a short file lacks arrives as 0 and counts like a written 0, which gives 1 here,
  // not the default 4.
  s.maxDrawingWorkers = w[4] == 0 ? 1 : 4;
  SetSwitch(&s.displayModeSearch, w[6]);
  static const uint8_t kScaling[4] = {1, 2, 3, 0};
  // The range test also guards the table index. A word of 3 becomes mode 0, a word of 0 becomes
  // mode 1.
  if (w[7] <= 3) s.scalingMode = kScaling[w[7]];
  // The file counts the opposite way to filterMode: 0 gives 3, and 2 gives 1 with smoothing still
  // on but GPU drawing off. gpuDrawingOff is only raised here; ResetUserSettings is what clears
  // it.
  if (w[8] <= 3) {
    s.filterMode = (uint8_t)(3 - w[8]);
    s.smoothScaling = w[8] == 3 ? 0 : 1;
    if (w[8] >= 2) s.gpuDrawingOff = 1;
  }
  SetSwitch(&s.captionDoubleClickSwitch, w[9]);
  SetSwitch(&s.scriptOption10, w[10]);
  SetSwitch(&s.mixedVertexFirst, w[12]);
  SetSwitch(&s.textures16Bit, w[13]);
  SetSwitch(&s.ditherTextures, w[14]);
  s.tileCapWidth = 512;
  s.tileCapHeight = 256;
}

bool ReadSettingsWords(const char* path, uint32_t words[kSettingsWords]) {
  // Cleared before the open, so the caller has zeros even when false is returned.
  std::memset(words, 0, sizeof(uint32_t) * kSettingsWords);
  // An engine path ("<folder>\kzcfg.dat"), opened as every other file is.
  FILE* f = OpenFileForRead(path);
  if (!f) return false;
  uint8_t raw[kSettingsWords * 4] = {};
  size_t n = std::fread(raw, 1, sizeof raw, f);
  std::fclose(f);
  // A trailing partial word is dropped: 10 bytes fill words 0 and 1 and the last two bytes are
  // ignored.
  for (size_t i = 0; i < n / 4; ++i)
    words[i] = ReadU32(raw + 4 * i);
  return true;
}

int ReadUserConfig() {
  char path[kPathMax * 2];
  FormatSjis(path, sizeof path, "%s\\kzcfg.dat", g_ProgramFolder);
  uint32_t words[kSettingsWords];
  if (ReadSettingsWords(path, words)) ApplyUserConfigWords(words);
  return 0;
}

void ApplySaveLocation(uint32_t word21) {
  // An out-of-range word keeps the location, yet the path below is still rebuilt from the current
  // folders.
  if (word21 <= 3) g_SaveLocation = (uint8_t)word21;
  char tail[kPathMax + 1];
  // The tail starts with '\' because the base folders have none at their end, and it ends with one
  // as "save\\" does.
  FormatSjis(tail, sizeof tail, "\\%s_SaveData\\%s\\save\\", kMakerWord, kTitleWord);
  switch (g_SaveLocation) {
    case 1: FormatSjis(g_SaveFolder, sizeof g_SaveFolder, "%s%s", g_AppDataFolder, tail); break;
    case 2: FormatSjis(g_SaveFolder, sizeof g_SaveFolder, "%s%s", g_PersonalFolder, tail); break;
    case 3: FormatSjis(g_SaveFolder, sizeof g_SaveFolder, "%s\\My Games%s", g_PersonalFolder, tail); break;
    default: CopySjis(g_SaveFolder, sizeof g_SaveFolder, "save\\"); break;
  }
}

int SetupSaveFolder() {
  char path[kPathMax * 2];
  FormatSjis(path, sizeof path, "%s\\kzsfs.dat", g_ProgramFolder);
  uint32_t words[kSettingsWords];
  // A missing file keeps location 0; word 21 of a read file picks it.
  ApplySaveLocation(ReadSettingsWords(path, words) ? words[21] : 0xFFFFFFFFu);
  return 0;
}
