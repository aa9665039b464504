// The CG command. Layer 0 is read (and receives the result when no further
// layer is named); layers 1..3 are created when missing and marked dirty
// before the operation. The operation rows are tested in a fixed order and
// the first present one runs; the font-slot and text rows go on testing.
#include "image/cg_command.h"
#include <cstring>
#include "core/error_report.h"
#include "core/sjis.h"
#include "gpu/d3d_commands.h"
#include "image/cg_canvas_ops.h"
#include "image/cg_layer_ops.h"
#include "image/image_effects.h"
#include "scene/layer_image.h"
#include "image/layer_paths.h"
#include "image/resize_methods.h"
#include "image/rotation.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "text/text_draw.h"
#include "text/text_slots.h"
#include "vm/command_args.h"
#include "vm/evaluator.h"
#include "vm/table_files.h"

namespace {

enum CgArg : int {
  kArgPath0 = 0, kArgNumber0 = 4, kArgP = 9, kArgQ = 10, kArgText = 11, kArgX0 = 12, kArgY0 = 13, kArgX1 = 14,
  kArgY1 = 15, kArgTargetWidth = 16, kArgTargetHeight = 17, kArgX0Hundredths = 18, kArgTargetWidthHundredths = 22,
  kArgFontSlot = 63, kArgDrawText = 64,
};

constexpr int kLayerCount = 4;
constexpr int64_t kResizeSideMax = 8192;

// Composed paths, resolved paths and the numbered-name buffer.
char g_composedPaths[kLayerCount][1024];
char g_resolvedPaths[kLayerCount][kObjectPathMax + 1];
char g_numberedName[1024];

// What a row does once its checks pass.
enum RowAction : uint8_t {
  kActNotBuilt,      // an operation this engine does not have yet
  kActNothing,       // id 37: returns 0 and changes nothing
  kActResize,        // ids 24..28: method = base + the argument's value
  kActRotate,        // id 29: method 10 + the argument's value
  kActTransform,     // id 30: interpolated rotation
  kActEffect,        // image effect `effect` with sub-mode `subMode`
  kActOver,          // id 34
  kActOverBoth,      // id 35
  kActCrossFade,     // id 36
  kActMaskDiffer,    // id 38
  kActMaskEqual,     // id 39
  kActAutoTrim,      // id 40
  kActMargins,       // id 41
  kActSwap,          // ids 67/68
  kActGpuUpload,     // id 69
  kActCapture,       // id 70
};

// Which checks a row makes, in this order: the target size of a resize, p's
// range, no area, layer 1 present. `base` is the resize or rotation method
// the argument's value is added to; `effect` the effect code.
struct CgRow {
  uint8_t id;
  RowAction action;
  uint8_t resize;    // 1: target width and height 1..8192
  int64_t pLo, pHi;  // p's range; pHi < 0: no check
  uint32_t areaError;
  uint32_t layerError;
  uint8_t swapMode;
  uint8_t base;
  uint8_t effect;
  uint8_t subMode;
};

// Rows 1..31 and 34..47 of the test order; the font-slot and text rows
// (ids 63, 64) come between row 31 and row 34 and are handled by the loop.
const CgRow kRowsBeforeText[] = {
    {24, kActResize, 1, 0, -1, 0, 0, 0, 10, 0, 0},
    {25, kActResize, 1, 0, -1, 0, 0, 0, 20, 0, 0},
    {26, kActResize, 1, 0, -1, 0, 0, 0, 30, 0, 0},
    {27, kActResize, 1, 0, -1, 0, 0, 0, 40, 0, 0},
    {28, kActResize, 1, 0, -1, 0, 0, 0, 50, 0, 0},
    {29, kActRotate, 0, 0, -1, 101282, 0, 0, 10, 0, 0},
    {30, kActTransform, 0, 0, -1, 101282, 0, 0, 10, 0, 0},
    {31, kActEffect, 0, 0, 256, 0, 0, 0, 0, 30, 0},
    {32, kActEffect, 0, 0, 16777215, 0, 0, 0, 0, 12, 0},
    {33, kActEffect, 0, 0, 16777215, 0, 0, 0, 0, 39, 0},
    {42, kActEffect, 0, 0, 256, 0, 0, 0, 0, 1, 0},
    {43, kActEffect, 0, 0, 256, 0, 0, 0, 0, 19, 0},
    {44, kActEffect, 0, 0, 1, 0, 0, 0, 0, 38, 0},
    {45, kActEffect, 0, 0, 1, 0, 0, 0, 0, 11, 0},
    {46, kActEffect, 0, 0, 256, 101283, 0, 0, 0, 20, 0},
    {47, kActEffect, 0, 0, 256, 0, 0, 0, 0, 2, 0},
    {48, kActEffect, 0, 0, 256, 0, 0, 0, 0, 3, 0},
    {49, kActEffect, 0, 0, 256, 0, 0, 0, 0, 4, 0},
    {50, kActEffect, 0, 0, 256, 0, 0, 0, 0, 5, 0},
    {51, kActEffect, 0, 0, 256, 0, 0, 0, 0, 6, 0},
    {52, kActEffect, 0, 0, 256, 0, 0, 0, 0, 7, 0},
    {53, kActEffect, 0, 0, 256, 101284, 0, 0, 0, 10, 0},
    {54, kActEffect, 0, 0, -1, 0, 0, 0, 0, 21, 0},
    {55, kActEffect, 0, 0, -1, 0, 0, 0, 0, 22, 0},
    {56, kActEffect, 0, 0, -1, 0, 0, 0, 0, 23, 0},
    {62, kActEffect, 0, 0, -1, 0, 0, 0, 0, 40, 0},
    {57, kActEffect, 0, 0, 1, 0, 0, 0, 0, 28, 0},
    {58, kActEffect, 0, 0, -1, 0, 0, 0, 0, 24, 1},
    {59, kActEffect, 0, 0, -1, 0, 0, 0, 0, 24, 2},
    {60, kActEffect, 0, 0, -1, 0, 0, 0, 0, 24, 3},
    {61, kActEffect, 0, 0, -1, 0, 0, 0, 0, 27, 0},
};
const CgRow kRowsAfterText[] = {
    {34, kActOver, 0, 0, -1, 0, 101298, 0, 0, 0, 0},
    {35, kActOverBoth, 0, 0, -1, 0, 101298, 0, 0, 0, 0},
    {36, kActCrossFade, 0, 0, -1, 0, 101298, 0, 0, 0, 0},
    {37, kActNothing, 0, 0, -1, 0, 101298, 0, 0, 0, 0},
    {38, kActMaskDiffer, 0, 0, -1, 0, 101298, 0, 0, 0, 0},
    {39, kActMaskEqual, 0, 0, -1, 0, 101298, 0, 0, 0, 0},
    {40, kActAutoTrim, 0, 0, 15, 0, 0, 0, 0, 0, 0},
    {41, kActMargins, 0, 0, -1, 0, 0, 0, 0, 0, 0},
    {65, kActEffect, 0, 0, -1, 0, 101296, 0, 0, 8, 0},
    {66, kActEffect, 0, 0, -1, 0, 101296, 0, 0, 9, 0},
    {67, kActSwap, 0, 0, -1, 101281, 101297, 1, 0, 0, 0},
    {68, kActSwap, 0, 0, -1, 101281, 101297, 2, 0, 0, 0},
    {69, kActGpuUpload, 0, 0, -1, 0, 0, 0, 0, 0, 0},
    {70, kActCapture, 0, 0, -1, 0, 0, 0, 0, 0, 0},
};

// Arguments whose presence keeps the area unclamped.
const uint8_t kUnclampedIds[] = {41, 34, 35, 36, 37, 38, 39, 24, 25, 26, 27, 28};

struct CgCall {
  ObjectNode* nodes[kLayerCount];
  int mode0;    // layer 0's resolve result
  int further;  // n: layers 1..n named
  int64_t x0, y0, x1, y1;
  int64_t p, q;
  int64_t targetWidth, targetHeight;  // hundredths
  int64_t x0c, y0c, x1c, y1c;         // the area in hundredths (resize)
};

const char* CommandLabel() { return CommandName(kCgCommandSlot); }
const char* ArgLabel(int id) { return ArgumentName(kCgCommandSlot, id); }

// Only the low 32 bits of a number argument count.
int64_t Low32(int64_t v) { return (int64_t)(int32_t)(uint32_t)(uint64_t)v; }
int64_t NumberArg(int id, int64_t fallback) { return ArgPresent(id) ? Low32(ArgValue(id)) : fallback; }

// A raw-expression argument evaluated as an integer; 0 when absent.
int64_t RawValue(int id) {
  if (!ArgPresent(id)) return 0;
  const ArgumentSlot& a = Arg(id);
  if (!a.raw) return 0;
  return Low32(EvalIntTable[a.exprType](a.raw, a.length));
}

bool AreaGiven() {
  return ArgPresent(kArgX0) || ArgPresent(kArgY0) || ArgPresent(kArgX1) || ArgPresent(kArgY1);
}

// The path of layer k with its number appended.
const char* ComposePath(int k) {
  const char* name = ArgPresent(kArgPath0 + k) ? ArgText(kArgPath0 + k) : "";
  if (ArgPresent(kArgNumber0 + k)) name = ComposeNumberedName(g_numberedName, sizeof g_numberedName, name,
                                                              Low32(ArgValue(kArgNumber0 + k)));
  strncpy(g_composedPaths[k], name, sizeof g_composedPaths[k] - 1);
  g_composedPaths[k][sizeof g_composedPaths[k] - 1] = 0;
  return g_composedPaths[k];
}

// A group's own image recomposed from its children.
int RefreshGroupImage(ObjectNode* node, LayerImage* r) {
  r->dirtyRect = DirtyRect{0, 0, (int64_t)r->width - 1, (int64_t)r->height - 1};
  r->hasDirty = 1;
  r->fullRedraw = 1;
  return ComposeLayerImage(node) != 0 ? -1 : 0;
}

// Layers 1..n resolved, created when missing and marked dirty.
int PrepareFurtherLayers(CgCall& c) {
  for (int k = 1; k <= c.further; ++k) {
    // A number without its path names no layer: only the path counts.
    const char* path = ArgPresent(kArgPath0 + k) ? ComposePath(k) : "";
    int mode = ResolveLayerPath(kCgCommandSlot, g_resolvedPaths[k], path);
    if (mode < 0) return -1;
    if (mode == 1) {
      ReportScriptErrorF(101291, 1, CommandLabel(), g_resolvedPaths[k]);
      return -1;
    }
    ObjectNode* node = FindObjectByPath(g_LayerTree, g_resolvedPaths[k], 0);
    if (!node) {
      node = CreateObjectNode(g_LayerTree, g_resolvedPaths[k], 0, 1);
      if (!node) return -1;
      if (!AttachNewLayerRecord(node)) return -1;  // the tree has reported it
    }
    // The operation never meets a layer without a record.
    if (!LayerOf(node)) return -1;
    c.nodes[k] = node;
    MarkObjectDirty(node);
  }
  return 0;
}

void ReportRange(int id, int64_t value, int64_t lo, int64_t hi) {
  ReportScriptErrorF(101000, 1, CommandLabel(), ArgLabel(id), (long long)value, (int)lo, (int)hi);
}

// The row's checks, each fatal; 0 when all pass.
int CheckRow(const CgRow& row, const CgCall& c) {
  if (row.resize) {
    int64_t w = c.targetWidth / 100, h = c.targetHeight / 100;
    if (w < 1 || w > kResizeSideMax) {
      ReportRange(kArgTargetWidth, w, 1, kResizeSideMax);
      return -1;
    }
    if (h < 1 || h > kResizeSideMax) {
      ReportRange(kArgTargetHeight, h, 1, kResizeSideMax);
      return -1;
    }
  }
  // p compares as an unsigned 32-bit number, so a negative p is refused.
  if (row.pHi >= 0 && (uint32_t)c.p > (uint64_t)row.pHi) {
    ReportRange(kArgP, c.p, row.pLo, row.pHi);
    return -1;
  }
  if (row.areaError && AreaGiven()) {
    ReportScriptErrorF(row.areaError, 1, CommandLabel(), ArgLabel(row.id));
    return -1;
  }
  if (row.layerError && c.further == 0) {
    ReportScriptErrorF(row.layerError, 1, CommandLabel(), ArgLabel(row.id));
    return -1;
  }
  return 0;
}

// A resize or rotation method: the row's base plus the argument's value.
// A sum beyond 32 bits names no method (-1), rather than wrapping onto one.
int32_t MethodOf(const CgRow& row, int64_t value) {
  int64_t m = (int64_t)row.base + value;
  return m > INT32_MAX ? -1 : (int32_t)m;
}

int RunRow(const CgRow& row, CgCall& c) {
  if (CheckRow(row, c) != 0) return -1;
  switch (row.action) {
    case kActNothing:
      return 0;

    case kActResize: {
      // Id 24 is method 10 itself; the others add their value to the base.
      int32_t method = MethodOf(row, row.id == 24 ? 0 : Low32(ArgValue(row.id)));
      return ResizeLayerImage(c.nodes[0], c.nodes[1], c.x0c, c.y0c, c.x1c, c.y1c, c.targetWidth, c.targetHeight,
                              c.further, method) != 0 ? -1 : 0;
    }

    case kActRotate:
      return RotateLayerImage(c.nodes[0], c.nodes[1], c.x0, c.y0, c.x1, c.y1, (int32_t)c.p, c.further,
                              MethodOf(row, Low32(ArgValue(row.id)))) != 0 ? -1 : 0;

    case kActTransform:
      return TransformLayerImage(c.nodes[0], c.nodes[1], c.x0, c.y0, c.x1, c.y1, (int32_t)c.p, c.further,
                                 MethodOf(row, Low32(ArgValue(row.id)))) != 0 ? -1 : 0;

    case kActEffect:
      return ApplyImageEffect(row.effect, c.nodes[0], c.nodes[1], (int32_t)c.x0, (int32_t)c.y0, (int32_t)c.x1,
                              (int32_t)c.y1, (int32_t)c.p, (int32_t)c.q, c.further, row.subMode) != 0
                 ? -1
                 : 0;

    case kActOver:
      return CopyLayerRect(c.nodes[0], c.nodes[1], c.x0, c.y0, c.x1, c.y1, c.further) != 0 ? -1 : 0;

    case kActOverBoth:
      return CompositeLayerAlpha(c.nodes[0], c.nodes[1], c.x0, c.y0, c.x1, c.y1, c.further) != 0 ? -1 : 0;

    case kActCrossFade:
      // Layer 2 is not checked here; the cross-fade does nothing without it.
      return CompositeLayerMasked(c.nodes[0], c.nodes[1], c.nodes[2], c.x0, c.y0, c.x1, c.y1, c.p, c.further) ? -1 : 0;

    case kActMaskDiffer:
      return MaskDifferentPixels(c.nodes[0], c.nodes[1], c.x0, c.y0, c.x1, c.y1, (uint8_t)c.p, c.further) ? -1 : 0;

    case kActMaskEqual:
      return MaskEqualPixels(c.nodes[0], c.nodes[1], c.x0, c.y0, c.x1, c.y1, (uint8_t)c.p, c.further) != 0 ? -1 : 0;

    case kActAutoTrim:
      return AutoTrimLayer(c.nodes[0], c.nodes[1], c.further, (uint8_t)c.p, (uint8_t)c.q) != 0 ? -1 : 0;

    case kActMargins:
      // Ids 12, 14, 13, 15 as given: the margins row keeps the area
      // unclamped, so x1 and y1 hold buffer width - 1 and height - 1 where
      // ids 14 and 15 are absent.
      return ResizeCanvasMargins(c.nodes[0], c.nodes[1], c.further, c.x0, c.x1, c.y0, c.y1) != 0 ? -1 : 0;

    case kActSwap:
      return SwapLayers(c.nodes[0], c.nodes[1], row.swapMode) != 0 ? -1 : 0;

    case kActGpuUpload:
      // Layer 0's pixels into layer 1's existing tiles; the command ignores
      // the upload's result and asks for a Direct3D redraw.
      PasteSpriteGpu(LayerOf(c.nodes[0]), LayerOf(c.nodes[1]));
      g_SceneChanged = 1;
      return 0;

    case kActCapture:
      // Without the Direct3D device nothing is captured.
      return CaptureScreenToLayer(c.nodes[0], c.nodes[1]);

    case kActNotBuilt:
      break;
  }
  ReportScriptError(kCgNotBuiltCode, 1);
  return -1;
}

// Row 33: the text of id 11 drawn character by character into layer 0.
int DrawText(CgCall& c) {
  if (!ArgPresent(kArgText)) return -1;
  const char* text = ArgText(kArgText);
  const TextSlot& s = TextSlots[g_CurrentTextSlot & (kTextSlotCount - 1)];
  int64_t x = c.x0;
  for (size_t i = 0; text[i];) {
    char ch[3] = {text[i], 0, 0};
    size_t length = 1;
    if (IsSjisLead((unsigned char)text[i]) && text[i + 1]) {
      ch[1] = text[i + 1];
      length = 2;
    }
    x += DrawTextToLayer(ch, s.colourA, s.colourB, s.gradientType, s.orientation, s.size, s.cellHeight, s.bold,
                         s.antiAlias, (int32_t)c.p, x, c.y0, s.blend, c.nodes[0]);
    i += length;
  }
  // Later rows use id 12's own value.
  c.x0 = NumberArg(kArgX0, 0);
  return 0;
}

// Logs every named layer's state after a completed call, looked up by path
// again since a swap exchanges the names.
void LogLayers(const CgCall& c) {
  for (int k = 0; k <= c.further; ++k) {
    ObjectNode* node = FindObjectByPath(g_LayerTree, g_resolvedPaths[k], k == 0 ? c.mode0 : 0);
    if (node) LogLayerState(g_resolvedPaths[k], node, LayerOf(node));
  }
}

// The row the test order reaches (null when none): it decides the clamp.
const CgRow* DecidingRow() {
  for (const CgRow& row : kRowsBeforeText)
    if (ArgPresent(row.id)) return &row;
  for (const CgRow& row : kRowsAfterText)
    if (ArgPresent(row.id)) return &row;
  return nullptr;
}

int RunRows(const CgRow* rows, size_t count, CgCall& c, bool* ran) {
  for (size_t i = 0; i < count; ++i) {
    if (!ArgPresent(rows[i].id)) continue;
    *ran = true;
    return RunRow(rows[i], c);
  }
  return 0;
}

}  // namespace

int CmdLayerCg() {
  if (FetchCommandArgs(kCgCommandSlot) != 0) return -1;
  CgCall c{};
  for (int k = 0; k < kLayerCount; ++k) g_composedPaths[k][0] = g_resolvedPaths[k][0] = 0;

  // Layer 0; a missing layer is no error.
  int mode = ResolveLayerPath(kCgCommandSlot, g_resolvedPaths[0], ComposePath(0));
  if (mode < 0) return -1;
  c.mode0 = mode;
  c.nodes[0] = FindObjectByPath(g_LayerTree, g_resolvedPaths[0], mode);
  LayerImage* r = LayerOf(c.nodes[0]);
  if (!r) return 0;
  // A group as layer 0 first recomposes its own image.
  if (mode == 1 && RefreshGroupImage(c.nodes[0], r) != 0) return -1;

  // The further layers: up to the last path given.
  for (int k = kLayerCount - 1; k >= 1 && !c.further; --k)
    if (ArgPresent(kArgPath0 + k)) c.further = k;
  if (PrepareFurtherLayers(c) != 0) return -1;

  // The operation's numbers and its area.
  c.p = RawValue(kArgP);
  c.q = RawValue(kArgQ);
  c.x0 = NumberArg(kArgX0, 0);
  c.y0 = NumberArg(kArgY0, 0);
  c.x1 = NumberArg(kArgX1, (int64_t)r->bufferWidth - 1);
  c.y1 = NumberArg(kArgY1, (int64_t)r->bufferHeight - 1);
  // The area is clamped for the operation that runs, not by whichever
  // unclamped argument happens to be present as well: an effect given
  // together with a margins argument must not work outside the image.
  bool clamp = true;
  if (const CgRow* row = DecidingRow())
    for (uint8_t id : kUnclampedIds)
      if (row->id == id) clamp = false;
  if (clamp) {
    auto hold = [](int64_t v, int64_t side) { return v < 0 ? 0 : (v > side - 1 ? side - 1 : v); };
    if (ArgPresent(kArgX0)) c.x0 = hold(c.x0, r->bufferWidth);
    if (ArgPresent(kArgY0)) c.y0 = hold(c.y0, r->bufferHeight);
    if (ArgPresent(kArgX1)) c.x1 = hold(c.x1, r->bufferWidth);
    if (ArgPresent(kArgY1)) c.y1 = hold(c.y1, r->bufferHeight);
  }
  c.targetWidth = ArgPresent(kArgTargetWidthHundredths) ? NumberArg(kArgTargetWidthHundredths, 0)
                                                        : NumberArg(kArgTargetWidth, 0) * 100;
  c.targetHeight = ArgPresent(kArgTargetWidthHundredths + 1) ? NumberArg(kArgTargetWidthHundredths + 1, 0)
                                                             : NumberArg(kArgTargetHeight, 0) * 100;

  // The resize area in hundredths: each of ids 18..21 replaces its whole-
  // pixel counterpart where present.
  int64_t* hundredths[4] = {&c.x0c, &c.y0c, &c.x1c, &c.y1c};
  const int64_t whole[4] = {c.x0, c.y0, c.x1, c.y1};
  for (int k = 0; k < 4; ++k)
    *hundredths[k] = ArgPresent(kArgX0Hundredths + k) ? NumberArg(kArgX0Hundredths + k, 0) : whole[k] * 100;

  bool ran = false;
  int result = RunRows(kRowsBeforeText, sizeof kRowsBeforeText / sizeof kRowsBeforeText[0], c, &ran);
  if (!ran) {
    if (ArgPresent(kArgFontSlot)) SetCurrentFontSlot((int32_t)Low32(ArgValue(kArgFontSlot)));
    if (ArgPresent(kArgDrawText) && DrawText(c) != 0) return -1;
    result = RunRows(kRowsAfterText, sizeof kRowsAfterText / sizeof kRowsAfterText[0], c, &ran);
  }
  if (!ran) SetCurrentFontSlot(0);
  if (result == 0) LogLayers(c);
  return result;
}
