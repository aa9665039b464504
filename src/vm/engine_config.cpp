/*
 * Loads the engine configuration in three steps: find and read the file, parse its fixed offsets
 * into an EngineConfig, then publish the result in globals. Parsing fills a local copy, so a
 * failed load leaves the settings already in force unchanged. LoadEngineConfig returns 0 on
 * success, -1 when the file can't be read or is too short, and 1 when a value in it is refused.
 */
#include "vm/engine_config.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "files/file_locator.h"
#include "files/pack_archive.h"
#include "vm/kzbin_format.h"
#include "vm/table_files.h"
#include <cstdlib>
#include <cstring>

EngineConfig g_EngineConfig;

static int Refuse(uint32_t code) {
  ReportError(code, 1);
  return 1;
}

int ParseEngineConfig(const uint8_t* data, size_t size, EngineConfig* out) {
  // Cleared first, so that loaded stays 0 on every failure path.
  memset(out, 0, sizeof *out);
  if (!data || size < kCfgTitle) {
    ReportErrorF(104010, 1, kKzcfgName);
    return -2;
  }
  uint32_t w = ReadU32(data + kCfgWidth), h = ReadU32(data + kCfgHeight);
  // Width and height may both be 0, which skips the range check; 0 by 600 is refused.
  bool screenSize = w == 0 && h == 0;
  if (!screenSize && (w < 128 || w > 8192 || h < 16 || h > 8192)) return Refuse(901020);
  out->screenWidth = w;
  out->screenHeight = h;
  out->windowByte = data[kCfgWindowByte];
  uint16_t titleLength = ReadU16(data + kCfgTitleLength);
  if (titleLength > kEngineTitleMax) return Refuse(901000);
  // The title length comes from the file, so it is held against the title limit above and against
  // the bytes present here before the copy.
  if (kCfgTitle + (size_t)titleLength > size) {
    ReportErrorF(104010, 1, kKzcfgName);
    return -2;
  }
  memcpy(out->title, data + kCfgTitle, titleLength);
  out->title[titleLength] = 0;
  if (out->title[0] == 0) strcpy(out->title, " ");
  uint32_t threaded = ReadU32(data + kCfgThreaded);
  // Tested as a full 32-bit number before it is narrowed to a byte, where 256 would become 0.
  if (threaded > 1) return Refuse(901020);
  out->threadedMode = (uint8_t)threaded;
  out->developerSwitch = data[kCfgDeveloper];
  out->soundKeepAlive = data[kCfgSoundKeepAlive];
  out->resizableFrame = data[kCfgResizable];
  out->frameStyle = data[kCfgFrameStyle];
  out->unusedByte = data[kCfgUnused];
  out->looseFilesFirstUnpacked = data[kCfgLooseUnpacked];
  out->looseFilesFirstPacked = data[kCfgLoosePacked];
  memcpy(out->imageExtensionOrder, data + kCfgImageOrder, 8);
  memcpy(out->soundExtensionOrder, data + kCfgSoundOrder, 4);
  out->loaded = 1;
  return 0;
}

void ApplyEngineConfig(const EngineConfig& config) {
  g_EngineConfig = config;
  // These settings also live in globals of their own; changing g_EngineConfig alone does not reach
  // them.
  g_DeveloperRunSwitch = config.developerSwitch;
  g_LooseFilesFirstUnpacked = config.looseFilesFirstUnpacked;
  g_LooseFilesFirstPacked = config.looseFilesFirstPacked;
  memcpy(g_ImageExtensionOrder, config.imageExtensionOrder, sizeof g_ImageExtensionOrder);
  memcpy(g_SoundExtensionOrder, config.soundExtensionOrder, sizeof g_SoundExtensionOrder);
}

// The configuration's own search: a loose file first (whatever the
// loose-files switches say, since they are read from this very file), then
// the compiler's memory list, then the packs; memory groups are not searched.
static int ReadEngineConfigFile(uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  LocatedFile located;
  memset(&located, 0, sizeof located);
  if (FindDiskFile(kKzcfgName)) {
    located.kind = kSourceDisk;
  } else if (FindMemoryListFile(&located, kKzcfgName)) {
    located.kind = kSourceMemoryList;
  } else {
    int r = FindPackEntry(&located, kKzcfgName);
    if (r < 0) {
      ReportErrorF(901040, 1, kKzcfgName);
      return -1;
    }
    // A search that ends without an error but finds no pack entry gets its own error code.
    if (r != kSourcePack) {
      ReportErrorF(104060, 1, kKzcfgName);
      return -1;
    }
    located.kind = kSourcePack;
  }
  if (LoadLocatedFile(&located, kKzcfgName) != 0) return -1;
  *data = located.data;
  *size = located.size;
  return 0;
}

int LoadEngineConfig() {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (ReadEngineConfigFile(&data, &size) != 0) return -1;
  EngineConfig config;
  int r = ParseEngineConfig(data, size, &config);
  // The parser copies what it keeps, so the buffer can be freed before the result is looked at.
  free(data);
  if (r == -2) return -1;
  if (r != 0) return r;
  ApplyEngineConfig(config);
  return 0;
}
