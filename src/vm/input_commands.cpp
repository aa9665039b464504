/*
 * Runs the two commands that change input and cursor state. Each fetches its own slot's arguments,
 * fails with -1 if that fails, and then applies just the arguments that are present, so an omitted
 * one leaves its setting as it was. Visibility changes go through RequestCursor into
 * g_CursorState, while position and shape go to host callbacks that may be absent and are tested
 * before use.
 */
#include "vm/input_commands.h"
#include "core/key_states.h"
#include "scene/layer_image.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include <cstring>

static void RequestCursor(bool show) {
  g_CursorState.request = show ? 1 : 2;
  g_CursorState.shown = show ? 1 : 0;
}

int CmdInputSettings() {
  if (FetchCommandArgs(kInputSettingsSlot) != 0) return -1;
  if (ArgPresent(0)) g_InputSwitches.keyboard = (uint8_t)ArgValue(0);
  if (ArgPresent(1)) g_InputSwitches.joystick = (uint8_t)ArgValue(1);
  if (ArgPresent(2)) {
    uint8_t before = g_InputSwitches.mouse, after = (uint8_t)ArgValue(2);
    g_InputSwitches.mouse = after;
    // Only the changes 1 to 0 and 0 to 1 ask for a cursor change; writing the same value again
    // leaves the cursor alone.
    if (before == 1 && after == 0) RequestCursor(false);
    if (before == 0 && after == 1) RequestCursor(true);
  }
  return 0;
}

static void ApplyCursorMode(int64_t mode) {
  CursorState& c = g_CursorState;
  c.mode = (uint8_t)mode;
  if (mode == 0) {
    if (c.shown) RequestCursor(false);
    c.autoHide = 0;
  } else if (mode == 1) {
    // Mode 1 does not show the cursor while the hidden flag is set; mode 2 shows it regardless and
    // clears the flag.
    if (!c.hidden && !c.shown) RequestCursor(true);
    c.autoHide = 1;
  } else if (mode == 2) {
    if (!c.shown) RequestCursor(true);
    c.hidden = 0;
    c.autoHide = 0;
  }
}

static void PlaceCursor() {
  bool haveX = ArgPresent(5), haveY = ArgPresent(6);
  if (!haveX && !haveY) return;
  if (haveX) g_Cursor[0].x = (int32_t)ArgValue(5);
  if (haveY) g_Cursor[0].y = (int32_t)ArgValue(6);
  // The logical position is already stored here, so it holds even when the host cannot move the
  // real cursor.
  if (!g_VmHost.presentationGeometry || !g_VmHost.cursor.moveToClient) return;
  PresentationGeometry g = g_VmHost.presentationGeometry();
  int32_t cx, cy;
  MapLogicalToClient(g_Cursor[0].x, g_Cursor[0].y, g.offsetX, g.offsetY, g.width, g.height, g.logicalW, g.logicalH,
                     &cx, &cy);
  g_VmHost.cursor.moveToClient(cx, cy, haveX, haveY);
}

int CmdMouse() {
  if (FetchCommandArgs(kMouseSlot) != 0) return -1;
  if (ArgPresent(0)) ApplyCursorMode(ArgValue(0));
  if (ArgPresent(1)) g_CursorState.delayMs = (uint32_t)ArgValue(1);
  for (int k = 0; k < 3; ++k)
    if (ArgPresent(2 + k)) g_CursorState.wake[k] = (uint8_t)ArgValue(2 + k);
  PlaceCursor();
  if (ArgPresent(7) && g_VmHost.cursor.setStandard) g_VmHost.cursor.setStandard(ArgValue(7));
  if (ArgPresent(10)) {
    int32_t hx = ArgPresent(8) ? (int32_t)(ArgValue(8) & 0xFFFF) : 0;
    int32_t hy = ArgPresent(9) ? (int32_t)(ArgValue(9) & 0xFFFF) : 0;
    char path[kObjectPathMax + 1];
    int group = ResolveObjectPath(path, ArgText(10), g_LayerBasePath, 0);
    if (group < 0) return -1;
    ObjectNode* layer = FindObjectByPath(g_LayerTree, path, group);
    if (!layer || !LayerOf(layer)) return -1;
    // A bad path or a layer without an image is a command error, but a host that refuses the image
    // is not: the result is 0 either way.
    if (g_VmHost.cursor.setFromLayer && g_VmHost.cursor.setFromLayer(layer, hx, hy) != 0) return 0;
  }
  return 0;
}

bool CopyLayerCursorPixels(const ObjectNode* layer, int32_t width, int32_t height, uint32_t* out) {
  const LayerImage* image = layer ? LayerOf(layer) : nullptr;
  if (!image || !image->pixels || image->width != width || image->height != height || width <= 0 || height <= 0)
    return false;
  memcpy(out, image->pixels, (size_t)width * (size_t)height * sizeof(uint32_t));
  return true;
}
