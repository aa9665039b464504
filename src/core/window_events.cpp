/*
 * Stores the latched window events as plain globals and the dropped-file names as one block of
 * fixed-size slots. ReplaceDroppedFiles, ReadDroppedFile and the two count functions take the
 * engine lock themselves, while BeginDroppedFiles and DroppedFileSlot rely on the caller holding
 * it.
 */
#include "core/window_events.h"
#include "core/engine_lock.h"
#include "core/sjis.h"
#include <cstdlib>
#include <cstring>

uint64_t g_LastMenuChoice = 0;
int32_t g_LastKey = 0;
int32_t g_MouseButtonLatch = 0;
uint8_t g_MaximiseEvent = 0, g_MinimiseEvent = 0, g_CloseEvent = 0, g_CaptionDoubleClickEvent = 0;
uint8_t g_Maximised = 0;
uint8_t g_FullScreen = 0;

static char (*g_droppedFiles)[kDroppedNameSize] = nullptr;
static uint32_t g_droppedFileCount = 0;

uint32_t BeginDroppedFiles(uint32_t count) {
  // The old list goes first, so a zero count or a failed allocation leaves an empty list, not
  // stale names.
  std::free(g_droppedFiles);
  g_droppedFiles = nullptr;
  g_droppedFileCount = 0;
  if (count > kDroppedFilesMax) count = kDroppedFilesMax;
  if (!count) return 0;
  // Zeroed memory makes a slot that is not filled yet read as an empty name.
  g_droppedFiles = (char(*)[kDroppedNameSize])std::calloc(count, kDroppedNameSize);
  if (!g_droppedFiles) return 0;
  g_droppedFileCount = count;
  return count;
}

char* DroppedFileSlot(uint32_t index) { return index < g_droppedFileCount ? g_droppedFiles[index] : nullptr; }

uint32_t ReplaceDroppedFiles(const char* const* names, uint32_t count) {
  EngineLockGuard guard;
  uint32_t n = BeginDroppedFiles(count);
  for (uint32_t i = 0; i < n; ++i) CopySjis(g_droppedFiles[i], kDroppedNameSize, names[i]);
  return n;
}

uint32_t DroppedFileCount() {
  EngineLockGuard guard;
  return g_droppedFileCount;
}

bool ReadDroppedFile(int64_t index, char* buffer, size_t size) {
  EngineLockGuard guard;
  if (index < 0 || index >= (int64_t)g_droppedFileCount) return false;
  CopySjis(buffer, size, g_droppedFiles[index]);
  return true;
}

uint32_t SetDroppedFileCount(int64_t count) {
  EngineLockGuard guard;
  // With 5 names, a count of 2 hides the last three but keeps the block, 0 frees it, and 5 or more
  // changes nothing.
  if (count >= 0 && count < (int64_t)g_droppedFileCount) {
    g_droppedFileCount = (uint32_t)count;
    if (count == 0) {
      std::free(g_droppedFiles);
      g_droppedFiles = nullptr;
    }
  }
  return g_droppedFileCount;
}
