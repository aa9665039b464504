/*
 * Holds the process-wide start-up values and fills the argument slots with their count and the
 * presentation buffer; the others keep the defaults below until set elsewhere. Both fillers can be
 * called again, as they first free what they held.
 */
#include "core/startup_state.h"
#include "core/error_report.h"
#include "core/screen_geometry.h"
#include "core/window_geometry.h"
#include <cstdlib>
#include <cstring>
#include <strings.h>

char* g_ArgumentSlots[kArgumentSlots] = {};
int32_t g_ArgumentCount = 0;
uint8_t g_OsCode = 255;
int8_t g_ProcessorCount = 1;
int8_t g_WorkerCount = 1;
int32_t g_DesktopWidth = 0, g_DesktopHeight = 0;
int32_t g_DesktopDepth = 32, g_DesktopRefresh = -1;
int32_t g_FullScreenDepth = 32;
ScreenGeometry g_ScreenGeometry = {};
uint8_t* g_PresentationBuffer = nullptr;
uint8_t g_GpuDrawing = 0;
uint8_t g_RestartRequest = 0;
uint8_t g_MainWindowCreated = 0;
uint8_t g_JoysticksPresent = 0;
uint16_t g_StartTime[8] = {};

static char* DupText(const char* s) {
  size_t n = std::strlen(s);
  char* p = (char*)std::malloc(n + 1);
  if (p) std::memcpy(p, s, n + 1);
  return p;
}

void CopyArgumentSlots(int argc, const char* const* argv) {
  int n = argc - 1;
  if (n < 0) n = 0;
  // Slot 0 takes argv[0] and is not counted, so argc 12 gives n = 8, the last index.
  if (n > kArgumentSlots - 1) n = kArgumentSlots - 1;
  for (int i = 0; i < kArgumentSlots; ++i) {
    std::free(g_ArgumentSlots[i]);
    // Unused slots get an allocated empty string too, so that each can be freed alike on the next
    // call; a slot is null after this only when malloc failed.
    g_ArgumentSlots[i] = DupText(i <= n && i < argc && argv[i] ? argv[i] : "");
  }
  g_ArgumentCount = n;
}

bool ArgumentOneIs(const char* word) {
  return g_ArgumentCount >= 1 && g_ArgumentSlots[1] && strcasecmp(g_ArgumentSlots[1], word) == 0;
}

int AllocPresentationBuffer(int32_t width, int32_t height) {
  std::free(g_PresentationBuffer);
  // Cleared before the checks so that a failing return leaves null, not a freed pointer.
  g_PresentationBuffer = nullptr;
  if (!ScreenSizeValid(width, height)) {
    ShowMessageF("", "ＣＧサイズが大きすぎます。X=%d, Y=%d", (int)width, (int)height);
    ReportError(100010, 1);
    return 1;
  }
  g_PresentationBuffer = (uint8_t*)std::malloc((size_t)FrameBufferBytes(width, height));
  if (!g_PresentationBuffer) {
    ReportErrorF(104030, 1, "");
    return 1;
  }
  return 0;
}
