// The Flash commands over the back-end table; see flash_player.h.
#include "media/flash_player.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/error_report.h"
#include "core/file_system.h"
#include "media/movie_player.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/value_ops.h"
#include "vm/variables.h"

FlashState g_FlashState = {};
// The commands reach the window and the control only through this pointer, which starts at the
// platform's own table.
const FlashBackend* g_FlashBackend = &kPlatformFlashBackend;

namespace {

enum OpenArg : int { kArgName = 0, kArgCreate = 1, kArgX = 2, kArgY = 3, kArgWidth = 4, kArgHeight = 5, kArgKept = 6 };
constexpr int kInfoOut = 9;
constexpr char kVariableName[] = "quelixe";

// Combines the argument with the stored value by the operator in its extra field; an absent
// argument leaves the value as it was.
void ApplyRectArg(int id, int64_t* value) {
  if (ArgPresent(id)) *value = ApplyValueOp(Arg(id).extra, *value, ArgValue(id));
}

// The state keeps the unmapped rectangle, and the mapping is done anew from the current
// presentation area on each call. MoveFlashWindow therefore needs no new values when that area
// changes.
MovieWindowRect FlashRect() {
  const FlashState& f = g_FlashState;
  return MapMovieRectForMci(CurrentPresentArea(false), f.x, f.y, f.width, f.height);
}

}  // namespace

// Naming a file and creating the window are separate steps that may come in one command or in two:
// the name and rectangle stay in g_FlashState until a call with the create argument 1 uses them.
int CmdFlashOpen() {
  if (FetchCommandArgs(kFlashOpenSlot) != 0) return -1;
  FlashState& f = g_FlashState;
  ApplyRectArg(kArgX, &f.x);
  ApplyRectArg(kArgY, &f.y);
  ApplyRectArg(kArgWidth, &f.width);
  ApplyRectArg(kArgHeight, &f.height);
  if (ArgPresent(kArgName)) {
    char name[kPathMax + 1];
    NormaliseMovieName(name, sizeof name, ArgText(kArgName));
    MoviePresentArea area = CurrentPresentArea(false);
    // A new file drops the earlier rectangle wherever no argument was given. With only a width of
    // 320 and a logical area of 640 x 480, the result is 0, 0, 320, 480.
    if (!ArgPresent(kArgX)) f.x = 0;
    if (!ArgPresent(kArgY)) f.y = 0;
    if (!ArgPresent(kArgWidth)) f.width = area.logicalWidth;
    if (!ArgPresent(kArgHeight)) f.height = area.logicalHeight;
    // Opened only to prove that the file exists. If it does not, the previous file name stays,
    // though rectangle changes made above remain.
    FILE* file = OpenFileForRead(name);
    if (!file) {
      ReportScriptErrorF(104060, 1, name);
      return -1;
    }
    std::fclose(file);
    std::memcpy(f.fileName, name, sizeof f.fileName);
    // Until a control is created for the new file, the info values 6 to 8 read as 0.
    f.open = 0;
  }
  if (!ArgPresent(kArgCreate) || ArgValue(kArgCreate) != 1) return 0;
  if (!g_FlashBackend->createWindow(FlashRect())) {
    ShowMessageF(nullptr, "%s", "ウィンドウを生成できませんでした。");
    return 0;
  }
  char path[2 * kPathMax + 2];
  std::snprintf(path, sizeof path, "%s%s", g_ProgramFolder, f.fileName);
  f.totalFrames = g_FlashBackend->createControl(path);
  f.keptValue = ArgPresent(kArgKept) ? ArgValue(kArgKept) : 0;
  f.open = 1;
  return 0;
}

int CmdFlashClose() {
  if (FetchCommandArgs(kFlashCloseSlot) != 0) return -1;
  CloseFlash();
  return 0;
}

int64_t GetFlashVariable(const char* name) {
  if (!g_FlashBackend->hasControl()) return 0;
  char text[512];
  if (g_FlashBackend->getVariable(name, text, sizeof text) != 0) {
    ShowMessageF(nullptr,
                 "変数 %s が見つかりませんでした。\r\nルートの変数になっているか、また整数が格納されているか、\r\n確認してください。",
                 name);
    return 0;
  }
  // Only the leading number counts: "12abc" gives 12, and text without one gives 0.
  return std::strtoll(text, nullptr, 10);
}

int CmdFlashInfo() {
  if (FetchCommandArgs(kFlashInfoSlot) != 0) return -1;
  if (!ArgPresent(kInfoOut)) return 0;
  uint32_t var = Arg(kInfoOut).refVariable;
  int64_t element = Arg(kInfoOut).refElement;
  const FlashState& f = g_FlashState;
  // The lowest id present decides and the rest are ignored: with 3 and 5 both given, only y is
  // stored.
  for (int id = 0; id <= 8; ++id) {
    if (!ArgPresent(id)) continue;
    int64_t value = 0;
    switch (id) {
      case 0: value = g_FlashBackend->isPlaying(); break;
      case 1: value = GetFlashVariable(kVariableName); break;
      case 2: value = f.x; break;
      case 3: value = f.y; break;
      case 4: value = f.width; break;
      case 5: value = f.height; break;
      case 6: value = f.open ? g_FlashBackend->currentFrame() : 0; break;
      case 7: value = f.open ? f.keptValue : 0; break;
      case 8: value = f.open ? f.totalFrames : 0; break;
    }
    SetNumberElement(var, element, value);
    return 0;
  }
  return 0;
}

void MoveFlashWindow() {
  g_FlashBackend->moveWindow(FlashRect());
}

// The control is released before the window that hosts it is destroyed. The rectangle is kept, so
// a later open can still build on it.
void CloseFlash() {
  FlashState& f = g_FlashState;
  g_FlashBackend->releaseControl();
  g_FlashBackend->destroyWindow();
  f.fileName[0] = 0;
  f.open = 0;
  f.keptValue = 0;
  f.totalFrames = 0;
}
