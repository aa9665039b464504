// The CG command through the script machine with hostile arguments. Each
// input becomes a few CG instructions over small layers "a" and "b" (with
// pixels from the input, "a" possibly shown through a colour filter): any
// operation row, with or without an area, its values, p, q, the second and
// third layer and the row's own value taken from the input, including the
// ends of the 32-bit range. The instructions run one per pass with a
// composed frame between passes, as in the game. Target sizes and margins
// are held to a few hundred pixels so that each run stays fast; everything
// else reaches the operations as a script could write it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "app/engine_wiring.h"
#include "fuzz_support.h"
#include "scene/layer_image.h"
#include "scene/compositor.h"
#include "scene/dirty_regions.h"
#include "scene/object_tree.h"
#include "text/text_slots.h"
#include "tools/qxasm/asm.h"
#include "vm/kzbin_writer.h"
#include "vm/script_thread.h"
#include "vm/script_vm.h"

namespace {

// Reads the input front to back; past its end every value is 0.
struct Input {
  const uint8_t* data;
  size_t size, at;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  bool Done() const { return at >= size; }
};

// Values scripts get wrong: the ends of the range, around 0, around the
// layers' sides and the limits the operations test.
const int64_t kEdges[] = {INT32_MIN, INT32_MIN + 1, -65536, -8193, -300, -256, -90, -9, -5, -3, -2, -1, 0, 1,
                          2,         3,            5,      9,     15,   16,   63,  64, 90, 128, 255, 256, 257,
                          359,       360,          8191,   8192,  8193, 65535, INT32_MAX - 1, INT32_MAX};

int64_t Value(Input& in) {
  uint8_t pick = in.Byte();
  if (pick < 128) return kEdges[pick % (sizeof kEdges / sizeof kEdges[0])];
  if (pick < 192) return (int64_t)(pick & 63) - 16;
  return (int64_t)(int32_t)in.Word();
}

int64_t Held(int64_t v, int64_t limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

// The operation rows (argument ids) and the two rows that go on testing.
const uint8_t kRows[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
                         45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
                         66, 67, 68, 69, 70};

// One instruction; ids without a keyword of their own are written "aN".
std::string Instruction(Input& in) {
  const uint8_t row = kRows[in.Byte() % sizeof kRows];
  const uint8_t present = in.Byte(), more = in.Byte();
  const bool resize = row >= 24 && row <= 28, margins = row == 41;
  std::string s = "cg layer=\"a\"";
  auto put = [&s](const char* key, int64_t v) { s += std::string(", ") + key + "=" + std::to_string(v); };
  put(("a" + std::to_string(row)).c_str(), Value(in));
  if (row == 64) s += ", text=\"A\\x82\\xa0\"";
  if (row != 63 && (more & 0x40)) put("font", Value(in));
  if (present & 0x01) put("p", Value(in));
  if (present & 0x02) put("q", Value(in));
  // The margins row takes the area as the canvas's margins.
  const char* area[] = {"x0", "y0", "x1", "y1"};
  for (int k = 0; k < 4; ++k)
    if (present & (0x04 << k)) put(area[k], margins ? Held(Value(in), 300) : Value(in));
  if (present & 0x40) s += ", layer1=\"b\"";
  if (present & 0x80) s += ", layer2=\"c\"";
  if (more & 0x01) s += ", layer3=\"d\"";
  if (resize || (more & 0x02)) {
    put("width", Held(Value(in), 300));
    put("height", Held(Value(in), 300));
  }
  if (more & 0x04) put("widthh", Held(Value(in), 30000));
  if (more & 0x08) put("heighth", Held(Value(in), 30000));
  const char* hundredths[] = {"x0h", "y0h", "x1h", "y1h"};
  if (more & 0x10)
    for (int k = 0; k < 4; ++k) put(hundredths[k], Value(in));
  if (more & 0x20) put("number1", Value(in));
  return s;
}

// A layer of the input's size (1..48 each side) and pixels.
void MakeLayer(Input& in, const char* path, int64_t z) {
  int32_t w = 1 + in.Byte() % 48, h = 1 + in.Byte() % 48;
  ObjectNode* node = CreateObjectNode(g_LayerTree, path, 0, z);
  LayerImage* r = node ? AttachNewLayerRecord(node) : nullptr;
  if (!r) return;
  uint32_t* buffer = AllocPixelBuffer(nullptr, w, h, path);
  if (!buffer) return;
  uint32_t seed = in.Word() | 1;
  for (int32_t i = 0; i < w * h; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    buffer[i] = seed;
  }
  InstallImageBuffer(r, buffer, w, h);
  r->hasTransparency = in.Byte() & 1;
  uint8_t filter = in.Byte();
  if (filter & 1) r->colourBalance = (int32_t)(in.Word() & 0xFFFFFF);
  if (filter & 2) r->saturation = in.Byte();
  MarkObjectDirty(node);
}

void ComposeFrame() {
  ObjectNode* w0 = FindObjectByPath(g_LayerTree, "W0", 1);
  UpdateDirtyRegions(g_LayerTree->firstChild);
  if (w0) ComposeWindowFrame(w0, 0);
  ResetDirtyRegions(g_LayerTree->firstChild);
}

const char kPrelude[] = "config width=64 height=48\nvars 1100\ncommand 13 EXIT (restart 0 0)\n"
                        "script 0 \"main.kzs\"\nlabel SYSTEM_START\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  Input in{data, size, 0};
  std::string layers(in.data, in.data + (size < 20 ? size : 20));
  Input setup{(const uint8_t*)layers.data(), layers.size(), 0};
  in.at = layers.size();

  std::string text = kPrelude;
  for (int k = 0; k < 6 && !in.Done(); ++k) text += Instruction(in) + "\nwait 1\n";
  text += "exit 0\n";
  KzbinProgram program;
  std::string error;
  if (!AssembleText(text, &program, &error)) return 0;
  FuzzServeClear();
  for (auto& f : WriteKzbin(program)) FuzzServeFile(f.first, f.second.data(), f.second.size());
  g_ScreenGeometry.logicalWidth = 64;
  g_ScreenGeometry.logicalHeight = 48;
  WireEngine();
  CreateStandingNodes();
  if (StartScriptVM() == 0) {
    FuzzReached();
    MakeLayer(setup, "W0/a", 5);
    MakeLayer(setup, "W0/b", 6);
    for (int pass = 0; pass < 16 && !g_StopFlag; ++pass) {
      ComposeFrame();
      ++g_FrameCounter;
      RunScriptPass();
    }
    ComposeFrame();
  }
  FuzzResetEngine();
  DestroyObjectTrees();
  SetCurrentFontSlot(0);
  g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
  return 0;
}
