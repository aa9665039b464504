// Layer delete, layer info and screen position. Delete and info name their
// layer as the layer command does (ids 0 and 1, against the layer base
// path); a path too long to name any layer names a missing one.
#include "image/layer_info_command.h"
#include <cmath>
#include <cstring>
#include "core/error_report.h"
#include "image/layer_command.h"
#include "scene/layer_delete.h"
#include "scene/layer_image.h"
#include "core/object_path.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/variables.h"

namespace {

// Each id is a question or a parameter of one. Answer tests them in its own order, not by number,
// and the first one present wins: with ids 5 and 9 both given, 9 is answered, because its table is
// walked first.
enum InfoArg : int {
  kInfoExists = 2, kInfoVisible = 3, kInfoOpacity = 4, kInfoX = 5, kInfoY = 6, kInfoZ = 7, kInfoThreshold = 9,
  kInfoMaskPath = 10, kInfoSoftness = 11, kInfoBlend = 12, kInfoWidth = 13, kInfoHeight = 14, kInfoScaleX = 15,
  kInfoScaleY = 16, kInfoEmoteX = 17, kInfoEmoteY = 18, kInfoFreeC = 19, kInfoTextureKind = 20,
  kInfoWindowColour = 21, kInfoWindowAlpha = 22, kInfoWindowPixel = 23, kInfoImageColour = 24, kInfoBounds = 25,
  kInfoFreeA = 26, kInfoFreeB = 27, kInfoSearch = 28, kInfoChildCount = 29, kInfoChildName = 30,
  kInfoChildGroup = 31, kInfoPosition = 32, kInfoOutput = 33, kInfoParam1 = 34, kInfoParam2 = 35,
};

// One buffer for each command, so an info query leaves the path of the last delete alone. The next
// call of the same command overwrites it.
char g_deletePath[kObjectPathMax + 1];
char g_infoPath[kObjectPathMax + 1];

// The node the command's ids 0 and 1 name. -1 after a reported blank;
// otherwise 0 with *node (null when missing) and *group.
int FindNamedLayer(char* path, ObjectNode** node, bool* group) {
  // Path and outputs are set to "missing" first, so the early returns below leave nothing unset.
  path[0] = 0;
  *node = nullptr;
  *group = false;
  // Any negative result other than -1 is a path that names no layer. It returns 0 with a null
  // node, so callers handle it exactly like a layer that was not found.
  int mode = ResolveObjectPath(path, LayerNameFromArgs(), g_LayerBasePath, 0);
  if (mode == -1) return -1;
  if (mode < 0) return 0;
  *group = mode == 1;
  *node = FindObjectByPath(g_LayerTree, path, mode);
  return 0;
}

// Keeps the low 32 bits: 0x100000005 becomes 5.
int32_t Low32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
// Adds in unsigned arithmetic, where overflow wraps; in signed arithmetic it would be undefined.
int32_t AddWrap(int32_t a, int64_t b) { return (int32_t)((uint32_t)a + (uint32_t)(uint64_t)b); }

// Where the answer goes: the element that id 33 names (nowhere when absent).
struct Output {
  // Guards the two fields below, which are filled from the argument even when id 33 is absent.
  bool present;
  uint32_t var;
  int64_t element;
  void Number(int64_t v) const {
    if (present) SetNumberElement(var, element, v);
  }
  void Text(const char* t) const {
    if (present) SetStringElement(var, element, t ? t : "");
  }
  // Used when there is no layer and so no answer to give a type: the variable's own type picks 0,
  // 0.0 or the empty text. Another type stays unchanged.
  void Zero() const {
    const VariableRecord* v = present ? FindVariable(var) : nullptr;
    if (!v) return;
    if (v->type == kVarInt) SetNumberElement(var, element, 0);
    else if (v->type == kVarFloat) SetElementFromDouble(var, element, 0.0);
    else if (v->type == kVarString) SetStringElement(var, element, "");
  }
};

// Position n from the top (1 = the last child of the list); null outside 1..c.
ObjectNode* ChildFromTop(ObjectNode* group, int64_t n) {
  int64_t c = group->childCount;
  if (n < 1 || n > c) return nullptr;
  // Turns the count round: with 5 children, n = 1 asks for child 5 and n = 5 for child 1.
  return GetNthChild(group, c - n + 1);
}

// Query 28: the first position from s on whose child's free values match.
int64_t SearchChildren(ObjectNode* group) {
  bool a = ArgPresent(kInfoFreeA), b = ArgPresent(kInfoFreeB);
  // With neither value to compare, the answer is 0, which is no position; a search that finds
  // nothing gives -1.
  if (!a && !b) return 0;
  int64_t s = ArgPresent(kInfoPosition) ? ArgValue(kInfoPosition) : 0;
  if (s < 1) s = 1;
  int64_t pos = s;
  // Going to the previous sibling moves down from the top, so pos rises by one a step. A child
  // without an image is skipped but still counted, which keeps pos usable as id 32 in a later
  // query.
  for (ObjectNode* c = ChildFromTop(group, s); c; c = c->prevSibling, ++pos) {
    const LayerImage* r = LayerOf(c);
    if (!r) continue;
    if ((!a || r->freeA == ArgValue(kInfoFreeA)) && (!b || r->freeB == ArgValue(kInfoFreeB))) return pos;
  }
  return -1;
}

// Query 25: one side of the box of pixels whose alpha is above t.
int64_t AlphaBounds(const LayerImage* r) {
  int64_t side = ArgPresent(kInfoParam1) ? ArgValue(kInfoParam1) : 0;
  // Sides are 1 top, 2 bottom, 3 left, 4 right, the order of the array at the end. A missing or
  // other number answers 0.
  if (side < 1 || side > 4) return 0;
  int32_t t = ArgPresent(kInfoParam2) ? Low32(ArgValue(kInfoParam2)) : 0;
  int32_t left = -1, top = -1, right = -1, bottom = -1;
  // A record without pixels has nothing above any threshold.
  if (r->pixels && r->width > 0 && r->height > 0) {
    for (int32_t y = 0; y < r->height; ++y) {
      const uint32_t* row = r->pixels + (size_t)y * (size_t)r->width;
      for (int32_t x = 0; x < r->width; ++x) {
        // The comparison is strict: t = 0 accepts alpha 1 to 255, while t = 255 accepts nothing
        // and leaves all four sides at -1.
        if ((int32_t)(row[x] >> 24) <= t) continue;
        // Rows come in rising order, so the first hit fixes top and the latest one is bottom.
        // Columns restart with each row and need real comparisons.
        if (top < 0) top = y;
        bottom = y;
        if (left < 0 || x < left) left = x;
        if (x > right) right = x;
      }
    }
  }
  const int32_t sides[] = {top, bottom, left, right};
  return sides[side - 1];
}

// Queries 21 to 23: the pixel under a point of window w.
int64_t WindowPoint(ObjectNode* node, int id, int mode) {
  int64_t w = ArgValue(id);
  // Out-of-range windows are clamped, not refused: -5 becomes 0 and 9 becomes 3.
  int window = w < 0 ? 0 : (w > 3 ? 3 : (int)w);
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (!g_ImageHost.windowPoint || !g_ImageHost.windowPoint(window, &x, &y, &width, &height)) return -1;
  // Each given coordinate replaces the host's own separately, so a script may fix x and leave y to
  // the host.
  if (ArgPresent(kInfoParam1)) x = Low32(ArgValue(kInfoParam1));
  if (ArgPresent(kInfoParam2)) y = Low32(ArgValue(kInfoParam2));
  if (x < 0 || y < 0 || x >= width || y >= height) return -1;
  return ReadLayerPixel(node, x, y, mode);
}

// Query 24: the colour at a point of the layer's own image; -2 after the
// fatal report for a missing point.
int64_t ImagePoint(const LayerImage* r) {
  if (!ArgPresent(kInfoParam1) || !ArgPresent(kInfoParam2)) {
    ReportScriptErrorF(101295, 1, CommandName(kLayerInfoSlot), ArgumentName(kLayerInfoSlot, kInfoImageColour));
    return -2;
  }
  int32_t x = Low32(ArgValue(kInfoParam1)), y = Low32(ArgValue(kInfoParam2));
  if (x < 0 || y < 0 || x >= r->width || y >= r->height || !r->pixels) return -1;
  // Masking off the alpha keeps the result at 0 or above, so no colour can be mistaken for -1 or
  // -2.
  return r->pixels[(size_t)y * (size_t)r->width + (size_t)x] & 0x00FFFFFFu;
}

// Returns 0, or -1 when the command ends the turn.
int Answer(ObjectNode* node, const LayerImage* r, bool group, const Output& out) {
  struct Number {
    int id;
    int64_t value;
  };
  const Number head[] = {
      {kInfoExists, 1},
      {kInfoVisible, (int8_t)r->visible},
      {kInfoOpacity, r->opacity},
      {kInfoThreshold, r->maskThreshold},
  };
  // The comma expression writes the answer and then returns 0, which ends the questioning.
  for (const Number& q : head)
    if (ArgPresent(q.id)) return out.Number(q.value), 0;
  if (ArgPresent(kInfoMaskPath)) return out.Text(r->maskPath), 0;
  const Number middle[] = {
      {kInfoSoftness, r->maskSoftness},    {kInfoX, r->x},
      {kInfoY, r->y},                      {kInfoZ, node->z},
      {kInfoBlend, (int8_t)r->blendMode},  {kInfoWidth, r->width},
      {kInfoHeight, r->height},            {kInfoScaleX, r->scaleX},
      {kInfoScaleY, r->scaleY},            {kInfoEmoteX, r->emoteOffsetX},
      {kInfoEmoteY, r->emoteOffsetY},      {kInfoFreeC, r->freeC},
      {kInfoTextureKind, (int8_t)r->textureKind},
  };
  for (const Number& q : middle)
    if (ArgPresent(q.id)) return out.Number(q.value), 0;
  // Must come before the two lines below: in a search, ids 26 and 27 are the values to look for,
  // not questions about the group itself. On a plain layer id 28 is ignored and they do answer.
  if (group && ArgPresent(kInfoSearch)) return out.Number(SearchChildren(node)), 0;
  if (ArgPresent(kInfoFreeA)) return out.Number(r->freeA), 0;
  if (ArgPresent(kInfoFreeB)) return out.Number(r->freeB), 0;
  if (group && ArgPresent(kInfoChildCount)) return out.Number(node->childCount), 0;
  // Without id 32, n is 0 and child stays null, so the child questions fall through to the later
  // tests.
  int32_t n = ArgPresent(kInfoPosition) ? Low32(ArgValue(kInfoPosition)) : 0;
  ObjectNode* child = group ? ChildFromTop(node, n) : nullptr;
  if (child && ArgPresent(kInfoChildName)) return out.Text(child->name), 0;
  if (child && ArgPresent(kInfoChildGroup)) return out.Number(child->group), 0;
  // The second number is the mode handed to ReadLayerPixel.
  const Number window[] = {{kInfoWindowColour, 1}, {kInfoWindowAlpha, 2}, {kInfoWindowPixel, 3}};
  for (const Number& q : window)
    if (ArgPresent(q.id)) return out.Number(WindowPoint(node, q.id, (int)q.value)), 0;
  if (ArgPresent(kInfoImageColour)) {
    int64_t v = ImagePoint(r);
    if (v == -2) return -1;
    return out.Number(v), 0;
  }
  if (ArgPresent(kInfoBounds)) return out.Number(AlphaBounds(r)), 0;
  out.Number(0);
  return 0;
}

// An element of P or F as the getters read it; a variable of the other
// kind reads as 0, since its elements carry no placement value.
int64_t P(uint32_t var, int64_t k) {
  const VariableRecord* v = FindVariable(var);
  // Numbers below kFirstScriptVariable skip the type test and go straight to the getter.
  if (var >= kFirstScriptVariable && (!v || v->type != kVarInt)) return 0;
  return GetIntElement(var, k);
}
double F(uint32_t var, int64_t k) {
  const VariableRecord* v = FindVariable(var);
  if (var >= kFirstScriptVariable && (!v || v->type != kVarFloat)) return 0.0;
  return GetDoubleElement(var, k);
}

}  // namespace

int32_t ReadLayerPixel(const ObjectNode* node, int32_t x, int32_t y, int mode) {
  const LayerImage* r = LayerOf(node);
  if (!r) return -1;
  // Corners are inclusive: width 10 at x = 5 covers 5 to 14.
  int32_t x0 = 0, y0 = 0, x1 = AddWrap(r->width, -1), y1 = AddWrap(r->height, -1);
  // Starts at the node itself and adds the offset of each ancestor that has an image, up to a node
  // without a name, since positions are relative to the parent.
  for (const ObjectNode* cur = node; cur && cur->name; cur = cur->parent) {
    const LayerImage* c = LayerOf(cur);
    if (!c) continue;
    x0 = AddWrap(x0, c->x);
    x1 = AddWrap(x1, c->x);
    y0 = AddWrap(y0, c->y);
    y1 = AddWrap(y1, c->y);
  }
  if (x < x0 || x > x1 || y < y0 || y > y1) return -1;
  // A record may exist without pixels (a new 1 x 1 layer, a failed load).
  if (!r->pixels) return -1;
  // The corners may have wrapped, so the column and row are checked again before indexing.
  // Unsigned subtraction turns a negative distance into a huge one, which fails the same test.
  uint32_t column = (uint32_t)x - (uint32_t)x0, row = (uint32_t)y - (uint32_t)y0;
  if (column >= (uint32_t)r->width || row >= (uint32_t)r->height) return -1;
  uint32_t p = r->pixels[(size_t)row * (size_t)r->width + column];
  if (mode == 1) return (int32_t)(p & 0x00FFFFFFu);
  if (mode == 2) return (int32_t)(p >> 24);
  return (int32_t)p;
}

LayerGeometry ComputeLayerGeometry(uint32_t p, uint32_t f) {
  double v[31];
  // Elements 0 to 2 of v stay unset; nothing below may read them.
  for (int k = 3; k <= 30; ++k) v[k] = F(f, k);
  double sx = v[20] / 100, sy = v[21] / 100;
  LayerGeometry g;
  // Direct placement: no zoom, and the scales pass through. With v[13] = 100, v[18] = 20 and v[16]
  // = 50, screenX is 100 - 20 * 50 / 100 = 90.
  if (P(p, 7) != 0) {
    g.screenX = v[13] - v[18] * v[16] / 100;
    g.screenY = v[14] - v[19] * v[17] / 100;
    g.scaleX = v[16];
    g.scaleY = v[17];
    return g;
  }
  double d = v[5] + v[30];
  // Exponential zoom: each 100 in the sum doubles the factor, and each -100 halves it.
  double z1 = std::exp2((v[27] - v[8] + d) / 100);
  double z = std::exp2((v[27] - v[15] + d) / 100);
  // Half of P 5 and the v[11] term lie outside the zoom. With P 5 = 640, v[6] = 50, v[20] = 100
  // and the other offsets 0, x is 370 at z1 = 1 and 420 at z1 = 2.
  double x = (double)P(p, 5) * 0.5 + v[11] * sx + ((v[6] - v[9]) - (v[3] + v[28]) * sx) * z1;
  double y = (double)P(p, 6) * 0.5 + v[12] * sy + ((v[7] - v[10]) - (v[4] + v[29]) * sy) * z1;
  if (P(p, 1) != P(p, 2)) {
    // Cancels the v[9] subtracted above, as the branches below bring their own offset.
    x += v[9] * z1;
    y += v[10] * z1;
    if (P(p, 4) == 0) {
      x += (v[13] * sx - v[18]) * z;
      y += (v[14] * sy - v[19]) * z;
    } else {
      // Replaces z for good: the final correction and both scales use this value too.
      z = std::exp2((v[27] - v[24] + d) / 100);
      x += ((v[13] + v[22]) * sx - v[18] - v[25]) * z;
      y += ((v[14] + v[23]) * sy - v[19] - v[26]) * z;
    }
  }
  // Zero at v[16] = 100. After a branch that subtracted v[18] * z, the sum leaves v[18] * v[16] /
  // 100 * z subtracted, the form of direct placement.
  g.screenX = x + v[18] * (100 - v[16]) * z / 100;
  g.screenY = y + v[19] * (100 - v[17]) * z / 100;
  g.scaleX = v[16] * z;
  g.scaleY = v[17] * z;
  return g;
}

int CmdLayerDelete() {
  if (FetchCommandArgs(kLayerDeleteSlot) != 0) return -1;
  ObjectNode* node;
  bool group;
  if (FindNamedLayer(g_deletePath, &node, &group) != 0) return -1;
  if (!LayerOf(node)) return 0;
  // Needs the node and its image, so it must run before either deletion.
  MarkDeletedLayerDirty(node, group);
  if (group)
    DeleteObjectSubtree(node);
  else
    DestroyObjectNode(node);
  return 0;
}

int CmdLayerInfo() {
  if (FetchCommandArgs(kLayerInfoSlot) != 0) return -1;
  ObjectNode* node;
  bool group;
  if (FindNamedLayer(g_infoPath, &node, &group) != 0) return -1;
  Output out{ArgPresent(kInfoOutput), Arg(kInfoOutput).refVariable, Arg(kInfoOutput).refElement};
  const LayerImage* r = LayerOf(node);
  // The existence question thus reads 0 here, against the 1 that Answer gives.
  if (!r) {
    out.Zero();
    return 0;
  }
  return Answer(node, r, group, out);
}

int CmdLayerScreenPos() {
  if (FetchCommandArgs(kLayerScreenPosSlot) != 0) return -1;
  if (!ArgPresent(0) || !ArgPresent(1)) return 0;
  uint32_t p = Arg(0).refVariable, f = Arg(1).refVariable;
  LayerGeometry g = ComputeLayerGeometry(p, f);
  const double results[] = {g.screenX, g.screenY, g.scaleX, g.scaleY};
  // Results go to elements 31 to 34, just behind the inputs 3 to 30, so a repeated call starts
  // from unchanged inputs. An array of 33 elements receives only 31 and 32.
  for (int k = 31; k <= 34; ++k) {
    const VariableRecord* v = FindVariable(f);
    // An array too short for a result is passed over silently.
    if (v && v->elementCount > k) SetElementFromDouble(f, k, results[k - 31]);
  }
  return 0;
}
