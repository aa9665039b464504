#include "media/theora_movie.h"
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "core/error_report.h"
#include "core/file_system.h"
#include "core/object_path.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "files/file_locator.h"
#include "media/theora_library.h"
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/value_ops.h"
#include "vm/variables.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

TheoraMovieState g_TheoraMovie;

namespace {

// The target as the play command named it: the node is looked up again on
// every tick, so that a layer the scripts delete while the movie plays is
// never written to.
char g_targetPath[kObjectPathMax + 1];
int g_targetGroup = 0;
// A frame buffer the movie asked for could not be had: the movie ends as
// at its end instead of asking (and boxing) again on every tick.
bool g_frameLost = false;

int32_t THEORALIB_CALL ReadMovieImage(void* image, void* destination, int32_t offset, int32_t count) {
  const TheoraMovieState& m = g_TheoraMovie;
  if (!image || image != m.image || !destination || offset < 0 || count <= 0 || (uint32_t)offset >= m.imageSize)
    return 0;
  uint32_t n = m.imageSize - (uint32_t)offset;
  if ((uint32_t)count < n) n = (uint32_t)count;
  std::memcpy(destination, m.image + offset, n);
  return (int32_t)n;
}

int32_t THEORALIB_CALL MovieImageSize() { return (int32_t)g_TheoraMovie.imageSize; }

uint8_t* THEORALIB_CALL MovieFrameRow(int32_t, int32_t y) {
  const TheoraMovieState& m = g_TheoraMovie;
  return m.rows && y >= 0 && y < m.height ? m.rows[y] : nullptr;
}

int32_t THEORALIB_CALL ResizeMovieFrame(int32_t, int32_t width, int32_t height) {
  const TheoraMovieState& m = g_TheoraMovie;
  if (m.frameBuffer && width == m.width && height == m.height) return 0;
  if (AllocMovieFrame(width, height) != 0 || !g_TheoraMovie.frameBuffer) {
    g_frameLost = true;
    return -1;
  }
  return 0;
}

void FreeMovieFrame() {
  TheoraMovieState& m = g_TheoraMovie;
  std::free(m.rows);
  m.rows = nullptr;
  std::free(m.frameBuffer);
  m.frameBuffer = nullptr;
  m.width = m.height = 0;
}

void ClearTarget() {
  g_TheoraMovie.target = nullptr;
  g_TheoraMovie.playing = 0;
  g_targetPath[0] = 0;
}

// The layer of arguments 0 and 1 (*group: the path named a group); null
// after error 101250.
ObjectNode* FindMovieLayer(char* path, int* group) {
  char relative[kObjectPathMax + 32];
  if (ArgPresent(1))
    std::snprintf(relative, sizeof relative, "%s.%lld", ArgText(0), (long long)ArgValue(1));
  else
    std::snprintf(relative, sizeof relative, "%s", ArgText(0));
  ObjectNode* node = nullptr;
  // Without a name the path would resolve to the base group itself.
  if (ArgPresent(0) || ArgPresent(1)) {
    *group = ResolveObjectPath(path, relative, g_LayerBasePath, 0);
    if (*group == -1) return nullptr;
    if (*group >= 0) node = FindObjectByPath(g_LayerTree, path, *group);
  }
  if (!node || !LayerOf(node)) {
    ReportScriptErrorF(101250, 1, CommandName(kTheoraPlaySlot), relative);
    return nullptr;
  }
  return node;
}

// Lower case, '\' separators, as the file sources hold names. False for a
// name that does not fit.
bool MovieFileName(char* out, size_t size, const char* given) {
  size_t len = std::strlen(given);
  if (len >= size) return false;
  std::memcpy(out, given, len + 1);
  ToLowerSjis(out);
  const unsigned char* p = (const unsigned char*)out;
  for (size_t i = 0; i < len; i += SjisStep(p, i, len))
    if (out[i] == '/') out[i] = '\\';
  return true;
}

void StoreInfo(int64_t value) {
  EngineLockGuard lock;
  SetNumberElement(Arg(5).refVariable, Arg(5).refElement, value);
}

}  // namespace

int AllocMovieFrame(int32_t width, int32_t height) {
  TheoraMovieState& m = g_TheoraMovie;
  std::free(m.rows);
  m.rows = nullptr;
  m.width = width;
  m.height = height;
  if (height < 1 || width < 1) {
    std::free(m.frameBuffer);
    m.frameBuffer = nullptr;
    return 0;
  }
  // Shown where the authors look for it: a release build opens no box on
  // every movie.
  if (g_ReleaseFlag == 0) ShowMessageF("", "メモリ確保します. OGV_SX = %d, OGV_SY = %d", width, height);
  uint64_t bytes = (uint64_t)width * 4u * (uint64_t)height;
  void* grown = bytes <= (uint64_t)SIZE_MAX / 2 ? std::realloc(m.frameBuffer, (size_t)bytes) : nullptr;
  uint8_t** rows = grown ? (uint8_t**)std::malloc(sizeof(uint8_t*) * (size_t)height) : nullptr;
  if (!grown || !rows) {
    std::free(rows);
    std::free(grown ? grown : m.frameBuffer);
    m.frameBuffer = nullptr;
    m.width = m.height = 0;
    ShowMessageF("", "メモリ確保失敗. OGV_SX = %d, OGV_SY = %d", width, height);
    return -1;
  }
  m.frameBuffer = (uint8_t*)grown;
  m.rows = rows;
  for (int32_t y = 0; y < height; ++y) m.rows[y] = m.frameBuffer + (size_t)y * (size_t)width * 4u;
  return 0;
}

void CloseTheoraMovie() {
  TheoraMovieState& m = g_TheoraMovie;
  if (TheoraLibraryLoaded()) {
    if (m.decoder) TheoraEntryTable.mFree(m.decoder);
    if (m.audioDecoder) TheoraEntryTable.wFree(m.audioDecoder);
  }
  m.decoder = m.audioDecoder = 0;
  FreeMovieFrame();
  std::free(m.image);
  m.image = nullptr;
  m.imageSize = 0;
  m.totalFrames = 0;
  UnloadTheoraLibrary();
}

int OpenTheoraMovie(const char* name) {
  TheoraMovieState& m = g_TheoraMovie;
  // A movie still open goes first: its decoders live in the library about
  // to be reloaded, and its image and buffer would be lost.
  if (m.decoder || m.audioDecoder || m.image || m.frameBuffer) {
    CloseTheoraMovie();
    ClearTarget();
  }
  g_frameLost = false;
  if (!LoadTheoraLibrary()) {
    ShowMessageF("", "DLLの読み込みに失敗しました。");
    return -1;
  }
  if (AllocMovieFrame(1, 1) != 0) {
    CloseTheoraMovie();
    return -1;
  }
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (ReadEngineFile(name, &data, &size) != 0 || size > 0x7FFFFFFFu) {
    std::free(data);
    CloseTheoraMovie();
    return -1;
  }
  m.image = data;
  m.imageSize = size;
  const TheoraEntries& t = TheoraEntryTable;
  m.decoder = t.mCreate();
  t.mSetVRevers(m.decoder, 1);
  int32_t loaded = t.mLoad(m.decoder, m.image, ReadMovieImage, MovieImageSize, m.frameBuffer, MovieFrameRow,
                           ResizeMovieFrame, 0);
  m.audioDecoder = t.wCreate();
  t.wLoad(m.audioDecoder, m.image, ReadMovieImage, MovieImageSize);
  m.totalFrames = t.mTotalFrame(m.decoder);
  // A file that holds no movie the library can read would otherwise pass
  // for one that ended at once.
  if (!m.decoder || loaded != 1) {
    CloseTheoraMovie();
    ReportScriptErrorF(101510, 0, name);
    return -1;
  }
  return 0;
}

void DecodeMovieFrame(ObjectNode* target) {
  TheoraMovieState& m = g_TheoraMovie;
  if (!TheoraLibraryLoaded() || !m.decoder) return;
  int32_t decoded = g_frameLost ? 0 : TheoraEntryTable.mDecodeFrame(m.decoder, m.currentFrame);
  if (g_frameLost) {
    CloseTheoraMovie();
    ClearTarget();
    return;
  }
  if (decoded != 1) return;
  LayerImage* rec = LayerOf(target);
  if (!rec || !rec->ownedBuffer || !m.rows) return;
  int32_t rows = m.height < rec->height ? m.height : rec->height;
  int32_t columns = m.width < rec->width ? m.width : rec->width;
  if (rows < 1 || columns < 1) return;
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(rec->ownedBuffer + (size_t)y * (size_t)rec->width, m.rows[y], (size_t)columns * 4u);
  // The filtered copy holds the old picture: the compositor rebuilds it.
  FreeFilteredCopy(rec);
  MarkObjectDirty(target);
}

void TickTheoraMovie() {
  TheoraMovieState& m = g_TheoraMovie;
  if (!m.playing) return;
  m.elapsedMs = ClockMs() - m.startTick;
  m.currentFrame = (int32_t)((uint64_t)m.elapsedMs * kTheoraFramesPerSecond / 1000u);
  if (m.currentFrame >= m.totalFrames) {
    CloseTheoraMovie();
    ClearTarget();
    return;
  }
  m.target = FindObjectByPath(g_LayerTree, g_targetPath, g_targetGroup);
  if (m.target) DecodeMovieFrame(m.target);
}

int CmdTheoraPlay() {
  if (FetchCommandArgs(kTheoraPlaySlot) != 0) return -1;
  char path[kObjectPathMax + 1];
  int group = 0;
  ObjectNode* node = FindMovieLayer(path, &group);
  if (!node) return -1;
  if (ArgPresent(4)) *StoredMovieWidth() = ApplyValueOp(Arg(4).extra, *StoredMovieWidth(), ArgValue(4));
  if (ArgPresent(5)) *StoredMovieHeight() = ApplyValueOp(Arg(5).extra, *StoredMovieHeight(), ArgValue(5));
  if (!ArgPresent(2)) return 0;
  char name[kLocatorPathMax + 1];
  if (!MovieFileName(name, sizeof name, ArgText(2))) return 0;
  if (!ArgPresent(4)) *StoredMovieWidth() = g_ScreenGeometry.logicalWidth;
  if (!ArgPresent(5)) *StoredMovieHeight() = g_ScreenGeometry.logicalHeight;
  FILE* f = OpenFileForRead(name);
  if (!f) return 0;
  std::fclose(f);
  if (OpenTheoraMovie(name) != 0) return -1;
  TheoraMovieState& m = g_TheoraMovie;
  std::memcpy(g_targetPath, path, sizeof g_targetPath);
  g_targetGroup = group;
  m.target = node;
  m.currentFrame = 0;
  m.elapsedMs = 0;
  m.startTick = ClockMs();
  DecodeMovieFrame(node);
  // A movie whose frame buffer could not be had has ended already.
  m.playing = m.decoder ? 1 : 0;
  return 0;
}

int CmdTheoraClose() {
  if (FetchCommandArgs(kTheoraCloseSlot) != 0) return -1;
  CloseTheoraMovie();
  ClearTarget();
  return 0;
}

int CmdTheoraInfo() {
  if (FetchCommandArgs(kTheoraInfoSlot) != 0) return -1;
  if (!ArgPresent(5)) return 0;
  const TheoraMovieState& m = g_TheoraMovie;
  if (ArgPresent(0)) StoreInfo(WindowMoviePlaying());
  // Without a movie there is no sound decoder to ask: its position is 0.
  else if (ArgPresent(1))
    StoreInfo(TheoraLibraryLoaded() && m.audioDecoder ? TheoraEntryTable.wNowSample(m.audioDecoder) : 0);
  else if (ArgPresent(2)) StoreInfo(*StoredMovieHeight());
  else if (ArgPresent(3)) StoreInfo(WindowMovieVolume());
  else if (ArgPresent(4)) StoreInfo(ProbeMovieMpeg(ArgText(4)));
  return 0;
}
