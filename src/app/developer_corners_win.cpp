// The developer's way out of a runaway script: with the diagnostics switch
// on, the runner watches the cursor (in screen coordinates) and, once it has
// been in all four corners of the desktop, asks whether to end the program.
#include "app/engine_main_win.h"
#include "app/engine_windows_win.h"
#include "core/modal_boxes_win.h"
#include "vm/script_thread.h"

bool ReadCursorOnScreen(int32_t* x, int32_t* y) {
  POINT p;
  if (!GetCursorPos(&p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

bool AskCornerStop() {
  return KzMessageBox(g_MainWindow,
                      "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？",
                      "[デバッグ機能]", MB_YESNO | MB_ICONINFORMATION) == IDYES;
}
