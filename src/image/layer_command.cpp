// The layer command. Arguments are applied in a fixed order (name, z,
// creation, file, baked mask, live mask, the position group, the canvas,
// then the drawing options); each failure leaves what this call already set.
#include "image/layer_command.h"
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "gpu/d3d_commands.h"
#include "image/image_loading.h"
#include "scene/layer_image.h"
#include "image/layer_paths.h"
#include "vm/value_ops.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/gpu_switches.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/small_commands.h"
#include "vm/table_files.h"

namespace {

// Argument ids of the command.
enum LayerArg : int {
  kArgName = 0, kArgNumber = 1, kArgVisible = 2, kArgOpacity = 3, kArgX = 4, kArgY = 5, kArgZ = 6,
  kArgSaturation = 7, kArgColourBalance = 8, kArgWidth = 9, kArgHeight = 10, kArgTextureParam = 24,
  kArgTextures = 25, kArgCapture = 26, kArgRenderNow = 27, kArgXHundredths = 28, kArgYHundredths = 29,
  kArgScaleX = 30, kArgScaleY = 31, kArgRotationX = 32, kArgPivotX = 35, kArgPivotY = 36,
  kArgEmoteX = 37, kArgEmoteY = 38, kArgFreeC = 39, kArgSaturation2 = 40, kArgColourBalance2 = 41,
  kArgFreeByte = 42, kArgSecondPath = 43, kArgSecondValue = 44, kArgBufferReuse = 45, kArgFile = 46,
  kArgShare = 47, kArgBakedMask = 48, kArgMaskThreshold = 50, kArgMaskPath = 51, kArgMaskNumber = 52,
  kArgMaskSoftness = 53, kArgBlendMode = 54, kArgFreeA = 56, kArgFreeB = 57,
};

constexpr int64_t kOpacityMax = 256;
constexpr int64_t kBlendModeMax = 18;
constexpr int64_t kColourBalanceMax = 0x1000000;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The command's text buffers: the resolved layer path, the resolved mask
// and share paths, and a name with its number appended.
char g_layerPath[kObjectPathMax + 1];
char g_maskLayerPath[kObjectPathMax + 1];
char g_sharePath[kObjectPathMax + 1];
char g_numberedName[4096 + 32];

struct LayerCall {
  ObjectNode* node;
  LayerImage* r;
  bool group;  // the path names a group layer
  bool changed;
};

int Op(int id) { return Arg(id).extra; }
const char* CommandLabel() { return CommandName(kLayerCommandSlot); }

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The old area of a layer, before it moves, hides or fades.
void MarkArea(const LayerCall& c) {
  if (c.group)
    MarkGroupDirty(c.node);
  else
    MarkObjectDirty(c.node);
}

// "name" with the number appended as ".N".
const char* NumberedName(const char* name, int64_t number) {
  return ComposeNumberedName(g_numberedName, sizeof g_numberedName, name, number);
}

// Resolution with this command's name in its report.
int ResolveLayerPath(char* out, const char* name) { return ::ResolveLayerPath(kLayerCommandSlot, out, name); }

// Takes a node that could not be given a record out of the tree again, so
// that no drawing code ever meets a layer without one.
void DropNewNode(ObjectNode* node) {
  if (!node || !node->parent) return;
  RemoveChildFromIndex(node->parent, node);
  UnlinkChild(node->parent, node);
  node->parent = node->prevSibling = node->nextSibling = nullptr;
  FreeObjectNodeTree(node);
}

// A plain layer that does not exist yet. 1 to go on with node set,
// 0 or -1 to return that.
int CreatePlainLayer(LayerCall& c, int64_t z) {
  bool file = ArgPresent(kArgFile), share = ArgPresent(kArgShare);
  if (!file && !share) {
    if (CommandSwitchTable[kLayerCommandSlot] == 0) return 0;
    ReportScriptErrorF(101230, 1, CommandLabel(), g_layerPath);
    return -1;
  }
  if (z == -1) {
    ReportScriptErrorF(100240, 1, CommandLabel());
    return -1;
  }
  LayerImage* shared = nullptr;
  if (!file) {
    // The layer to share is found before the new node is made: a share that
    // names nothing (an empty text included) must not leave a node behind.
    const char* text = ArgText(kArgShare);
    g_sharePath[0] = 0;
    if (text[0] && ResolveLayerPath(g_sharePath, text) < 0) return -1;
    shared = text[0] ? LayerOf(FindObjectByPath(g_LayerTree, g_sharePath, 0)) : nullptr;
    if (!shared) {
      ReportScriptErrorF(101250, 1, CommandLabel(), g_sharePath);
      return -1;
    }
  }
  ObjectNode* node = CreateObjectNode(g_LayerTree, g_layerPath, 0, z);
  if (!node) return -1;
  LayerImage* r = file ? AttachNewLayerRecord(node) : ShareLayerRecord(node, shared);
  if (!r) {
    DropNewNode(node);
    return -1;
  }
  c.node = node;
  c.r = r;
  return 1;
}

// A group layer that does not exist yet.
int CreateGroupLayer(LayerCall& c, int64_t z, int64_t width, int64_t height) {
  if (ArgPresent(kArgFile) || ArgPresent(kArgShare)) {
    ReportScriptErrorF(101280, 1, CommandLabel());
    return -1;
  }
  if (!ArgPresent(kArgWidth) || !ArgPresent(kArgHeight) || z == -1) return 0;
  LayerImage* r = CreateImageObject(g_layerPath, (int32_t)Clamp(width, INT32_MIN, INT32_MAX),
                                    (int32_t)Clamp(height, INT32_MIN, INT32_MAX), z);
  if (!r) return -1;
  c.node = FindObjectByPath(g_LayerTree, g_layerPath, 1);
  c.r = r;
  return c.node ? 1 : -1;
}

// The baked mask: the mask layer's blue channel becomes this layer's alpha.
int BakeMask(LayerCall& c) {
  const char* text = ArgText(kArgBakedMask);
  if (!text[0]) return 0;
  if (ResolveLayerPath(g_maskLayerPath, text) < 0) return -1;
  LayerImage* m = LayerOf(FindObjectByPath(g_LayerTree, g_maskLayerPath, 0));
  if (!m) return 0;
  if (m->width != c.r->width || m->height != c.r->height) {
    ShowMessageF(nullptr, "レイヤ画像とマスクレイヤ画像のサイズが異なります。");
    SetStopFlag();
    return -1;
  }
  // A record that was never given pixels has nothing to bake or be baked.
  uint32_t* dst = c.r->ownedBuffer;
  const uint32_t* src = m->ownedBuffer;
  if (!dst || !src || c.r->width < 1 || c.r->height < 1) return 0;
  size_t n = (size_t)c.r->width * (size_t)c.r->height;
  for (size_t i = 0; i < n; ++i) dst[i] = (dst[i] & 0x00FFFFFFu) | ((src[i] & 0xFFu) << 24);
  c.r->hasTransparency = 1;
  // The filtered copy still holds the old alpha: the compositor rebuilds it.
  FreeFilteredCopy(c.r);
  return 0;
}

// Ids 4/28 (x) and 5/29 (y): pixels and hundredths move together.
void SetPosition(LayerCall& c, int64_t* pixels, int64_t* hundredths, int pixelId, int hundredthsId) {
  if (ArgPresent(pixelId)) {
    int64_t v = ApplyValueOp(Op(pixelId), *pixels, ArgValue(pixelId));
    if (v != *pixels) {
      if (!g_DrawToTarget) MarkArea(c);
      *pixels = v;
      *hundredths = (int64_t)((uint64_t)v * 100u);
      c.changed = true;
    }
  }
  if (ArgPresent(hundredthsId)) {
    int64_t v = ApplyValueOp(Op(hundredthsId), *hundredths, ArgValue(hundredthsId));
    if (v != *hundredths) {
      if (!g_DrawToTarget) MarkArea(c);
      *hundredths = v;
      *pixels = v / 100;
      c.changed = true;
    }
  }
}

// A field set through ApplyValueOpClamped. The clamp applies to every
// operator here, set included: the drawing code indexes its tables with
// these values, and the argument checks of a definition file cannot be
// relied on to keep them in range.
template <typename T>
void SetClamped(LayerCall& c, T* field, int id, int64_t lo, int64_t hi) {
  if (!ArgPresent(id)) return;
  int64_t v = Clamp(ApplyValueOpClamped(Op(id), (int64_t)*field, ArgValue(id), lo, hi), lo, hi);
  if ((T)v != *field) {
    *field = (T)v;
    c.changed = true;
  }
}

void SetOp(LayerCall& c, int64_t* field, int id, bool marksChanged = true) {
  if (!ArgPresent(id)) return;
  int64_t v = ApplyValueOp(Op(id), *field, ArgValue(id));
  if (v != *field) {
    *field = v;
    if (marksChanged) c.changed = true;
  }
}

// A group's canvas gets a new side; once both sides are positive
// the buffer is made again, cleared and recomposed from the children.
int SetGroupSide(LayerCall& c, int id) {
  if (!ArgPresent(id)) return 0;
  MarkGroupDirty(c.node);
  LayerImage* r = c.r;
  int32_t v = (int32_t)Clamp(ArgValue(id), INT32_MIN, INT32_MAX);
  if (id == kArgWidth)
    r->width = r->bufferWidth = v;
  else
    r->height = r->bufferHeight = v;
  if (r->width <= 0 || r->height <= 0) return 0;
  uint32_t* buffer = ReallocLayerPixels(r->ownedBuffer, r->width, r->height);
  // The filtered copy has the old size: it must not stay the drawn buffer.
  FreeFilteredCopy(r);
  r->ownedBuffer = r->pixels = buffer;
  if (!buffer) return -1;
  memset(buffer, 0, (size_t)r->width * 4u * (size_t)r->height);
  r->dirtyRect = DirtyRect{0, 0, (int64_t)r->width - 1, (int64_t)r->height - 1};
  r->hasDirty = 1;
  r->fullRedraw = 1;
  MarkGroupDirty(c.node);
  return ComposeLayerImage(c.node) != 0 ? -1 : 0;
}

// The loaded image on an opaque black canvas of the given size.
int ResizeCanvas(LayerCall& c, int64_t width, int64_t height) {
  if (!ArgPresent(kArgWidth) || !ArgPresent(kArgHeight)) {
    ReportScriptErrorF(100243, 1, CommandLabel());
    return -1;
  }
  MarkObjectDirty(c.node);
  int32_t w = (int32_t)Clamp(width, INT32_MIN, INT32_MAX), h = (int32_t)Clamp(height, INT32_MIN, INT32_MAX);
  uint32_t* buffer = ReallocLayerPixels(nullptr, w, h);
  if (!buffer) return -1;
  size_t n = (size_t)w * (size_t)h;
  for (size_t i = 0; i < n; ++i) buffer[i] = kOpaqueBlack;
  LayerImage* r = c.r;
  if (r->ownedBuffer && r->width > 0 && r->height > 0) {
    int32_t rows = r->height < h ? r->height : h, cols = r->width < w ? r->width : w;
    for (int32_t y = 0; y < rows; ++y)
      memcpy(buffer + (size_t)y * (size_t)w, r->ownedBuffer + (size_t)y * (size_t)r->width, (size_t)cols * 4u);
  }
  InstallImageBuffer(r, buffer, w, h);
  MarkObjectDirty(c.node);
  return 0;
}

void SetRotation(LayerCall& c, int axis) {
  int id = kArgRotationX + axis;
  if (!ArgPresent(id)) return;
  float& field = c.r->rotation[axis];
  // Truncation of a float outside the 64-bit range is undefined: hold it in.
  double d = field;
  int64_t current = d >= 9.2e18 ? INT64_MAX : (d <= -9.2e18 ? INT64_MIN : (int64_t)d);
  float v = (float)ApplyValueOp(Op(id), current, ArgValue(id));
  if (v != field) {
    field = v;
    c.changed = true;
  }
}

void CopyPathField(LayerCall& c, char* field, const char* text) {
  if (!field) return;
  CopySjis(field, kLayerPathSize, text);
  c.changed = true;
}

}  // namespace

const char* LayerNameFromArgs() {
  const char* name = ArgPresent(kArgName) ? ArgText(kArgName) : "";
  return ArgPresent(kArgNumber) ? NumberedName(name, ArgValue(kArgNumber)) : name;
}

// Id 25 with value 1 while GpuDrawing is on: the layer's textures are made again.
static bool TexturesRequested() { return g_GpuDrawing && ArgPresent(kArgTextures) && ArgValue(kArgTextures) == 1; }

int CmdLayerSet() {
  if (FetchCommandArgs(kLayerCommandSlot) != 0) return -1;
  g_layerPath[0] = g_maskLayerPath[0] = g_sharePath[0] = g_numberedName[0] = 0;

  // The layer's path.
  const char* name = LayerNameFromArgs();
  bool numbered = ArgPresent(kArgNumber);
  int mode = ResolveLayerPath(g_layerPath, name);
  if (mode < 0) return -1;
  if (numbered) mode = 0;
  LayerCall c{FindObjectByPath(g_LayerTree, g_layerPath, mode), nullptr, mode == 1, false};
  c.r = LayerOf(c.node);

  // Sizes and z order.
  int64_t width = ArgPresent(kArgWidth) ? ArgValue(kArgWidth) : -1;
  int64_t height = ArgPresent(kArgHeight) ? ArgValue(kArgHeight) : -1;
  int64_t z = numbered ? ArgValue(kArgNumber) : -1;
  if (ArgPresent(kArgZ)) {
    z = ApplyValueOpMin(Op(kArgZ), c.node ? c.node->z : 1, ArgValue(kArgZ), 1);
    if (c.node) {
      SetObjectZ(c.node, z);
      c.changed = true;
    }
  }

  // A missing layer is made.
  if (!c.node) {
    int go = c.group ? CreateGroupLayer(c, z, width, height) : CreatePlainLayer(c, z);
    if (go <= 0) return go;
  }
  // Every layer node carries a record; one without (its record could not
  // be made) is not drawn or changed, and a texture upload asked of it
  // says so.
  if (!c.r) {
    if (TexturesRequested()) ShowMessageF("Error", "CG_TEX エラー.");
    return -1;
  }
  LayerImage* r = c.r;

  // The image file.
  if (ArgPresent(kArgFile)) {
    if (c.group) {
      ReportScriptErrorF(101280, 1, CommandLabel());
      return -1;
    }
    MarkObjectDirty(c.node);
    if (LoadLayerImage(r, ArgText(kArgFile)) != 0) {
      SetStopFlag();
      return -1;
    }
    c.changed = true;
  }

  // The baked mask and the live mask's path.
  if (ArgPresent(kArgBakedMask) && BakeMask(c) != 0) return -1;
  if (ArgPresent(kArgMaskPath) && r->maskPath) {
    const char* mask = ArgText(kArgMaskPath);
    if (ArgPresent(kArgMaskNumber)) mask = NumberedName(mask, ArgValue(kArgMaskNumber));
    CopySjis(r->maskPath, kLayerPathSize, mask);
  }

  // Visibility, opacity, position and the colour filters.
  if (ArgPresent(kArgVisible)) {
    uint8_t v = (uint8_t)ArgValue(kArgVisible);
    if (v != r->visible) {
      MarkArea(c);
      r->visible = v;
      c.changed = true;
    }
  }
  if (ArgPresent(kArgOpacity)) {
    int64_t v = Clamp(ApplyValueOpClamped(Op(kArgOpacity), r->opacity, ArgValue(kArgOpacity), 0, kOpacityMax), 0,
                      kOpacityMax);
    if (v != r->opacity) {
      MarkArea(c);
      r->opacity = (int16_t)v;
      c.changed = true;
    }
  }
  SetPosition(c, &r->x, &r->xHundredths, kArgX, kArgXHundredths);
  SetPosition(c, &r->y, &r->yHundredths, kArgY, kArgYHundredths);
  SetClamped(c, &r->colourBalance, kArgColourBalance, 0, kColourBalanceMax);
  SetClamped(c, &r->saturation, kArgSaturation, 0, 256);

  // Canvas sizes.
  if (c.group) {
    if (SetGroupSide(c, kArgWidth) != 0 || SetGroupSide(c, kArgHeight) != 0) return -1;
  } else if (ArgPresent(kArgWidth) || ArgPresent(kArgHeight)) {
    if (ArgPresent(kArgFile)) {
      if (ResizeCanvas(c, width, height) != 0) return -1;
    } else {
      c.changed = true;
    }
  }

  // Masks, blend mode, Direct3D options, scale, rotation and the
  // stored values.
  SetClamped(c, &r->maskThreshold, kArgMaskThreshold, 0, 256);
  if (ArgPresent(kArgMaskSoftness)) {
    int16_t v = (int16_t)(uint16_t)ArgValue(kArgMaskSoftness);
    if (v != r->maskSoftness) {
      r->maskSoftness = v;
      c.changed = true;
    }
  }
  if (ArgPresent(kArgBlendMode)) {
    // The value's low byte, held within the modes the blend tables have.
    uint8_t v = (uint8_t)ArgValue(kArgBlendMode);
    if (v > kBlendModeMax) v = (uint8_t)kBlendModeMax;
    if (v != r->blendMode) {
      r->blendMode = v;
      c.changed = true;
    }
  }
  // Ids 24, 25 and 27 act only while GpuDrawing is on.
  if (TexturesRequested()) {
    uint8_t state = ArgPresent(kArgTextureParam) ? (uint8_t)(ArgValue(kArgTextureParam) - 1) : 0;
    if (r->textureKind == 0) r->textureKind = 1;
    c.changed = true;
    if (UploadLayerTexturesForCommand(r, state) != 0) return -1;
  }
  if (ArgPresent(kArgCapture)) {
    int64_t v = ArgValue(kArgCapture);
    if (v == 1) g_CaptureLayer = c.node;
    if (v == 0) g_CaptureLayer = nullptr;
  }
  SetOp(c, &r->scaleX, kArgScaleX);
  SetOp(c, &r->scaleY, kArgScaleY);
  for (int axis = 0; axis < 3; ++axis) SetRotation(c, axis);
  SetOp(c, &r->pivotX, kArgPivotX);
  SetOp(c, &r->pivotY, kArgPivotY);
  SetOp(c, &r->emoteOffsetX, kArgEmoteX);
  SetOp(c, &r->emoteOffsetY, kArgEmoteY);
  SetOp(c, &r->freeC, kArgFreeC);
  SetClamped(c, &r->saturation2, kArgSaturation2, 0, 256);
  SetClamped(c, &r->colourBalance2, kArgColourBalance2, 0, kColourBalanceMax);
  if (ArgPresent(kArgFreeByte)) {
    uint8_t v = (uint8_t)ArgValue(kArgFreeByte);
    if (v != r->freeByte) {
      r->freeByte = v;
      c.changed = true;
    }
  }
  if (ArgPresent(kArgSecondPath)) CopyPathField(c, r->secondPath, ArgText(kArgSecondPath));
  SetClamped(c, &r->secondValue, kArgSecondValue, 0, 256);
  SetClamped(c, &r->bufferReuse, kArgBufferReuse, 0, 1);
  if (g_GpuDrawing && ArgPresent(kArgRenderNow)) {
    RenderFrameForCommand();
    c.changed = true;
  }
  SetOp(c, &r->freeA, kArgFreeA, false);
  SetOp(c, &r->freeB, kArgFreeB, false);

  // A change marks the scene and the area the layer covers.
  if (c.changed) {
    g_SceneChanged = 1;
    MarkArea(c);
  }
  LogLayerState(g_layerPath, c.node, c.r);
  return 0;
}
