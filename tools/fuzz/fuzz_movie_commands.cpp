// Fuzz target: the window-movie commands (70 play, 71 stop, 72 info, 76),
// the Flash commands (22 open, 23 close, 24 info) and the size the Theora
// play command (73) stores for the window movies, run by the script machine
// with hostile arguments over the native back ends (which refuse to play or
// to make a window, after the rectangle has been mapped for them). The
// input: a set-up byte (bit 0 the MCI back end, bit 1 full screen, bits 2-7
// the presentation and client sizes from a table), then records (at most
// 24), each one script line:
//   op % 9 = 0  cmd 70: a mask of the present arguments 0..6, then per
//               argument a name (0) or a value (see Value) with its
//               operator byte (2..5)
//   op % 9 = 1  cmd 71
//   op % 9 = 2  cmd 72: selector 0..6, output (int element, float, string,
//               an element outside its variable)
//   op % 9 = 3  cmd 22: as cmd 70, arguments 0..6 (argument 1 the create switch)
//   op % 9 = 4  cmd 23
//   op % 9 = 5  cmd 24: selector 0..8, output as for 72
//   op % 9 = 6  cmd 73 on layer "m": width and height values with operators
//   op % 9 = 7  cmd 76: a value and a name
//   op % 9 = 8  wait byte * 4 ms
// A value byte below 0xF0 picks one of a table of edge values (the ends of
// the 64-bit range among them), else eight bytes follow, little-endian.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "app/engine_wiring.h"
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/window_events.h"
#include "fuzz_support.h"
#include "media/flash_player.h"
#include "media/movie_player.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "tools/movie_fixtures/movie_fixtures.h"
#include "tools/qxasm/asm.h"
#include "vm/kzbin_writer.h"
#include "vm/script_vm.h"

namespace {

const char kPrelude[] = R"(config width=320 height=240
vars 1100
error 101510 "cannot play"
error 104060 "no file %s"
error 101140 "type"
error 101250 "%s: no layer %s"
command 13 EXIT (restart 0 0)
command 104 WAIT (frames 0 0) (ms 0 0)
command 70 MOVIE (name 1 0) (play 0 0) (x 0 0) (y 0 0) (w 0 0) (h 0 0) (vol 0 0)
command 71 MOVIESTOP
command 72 MOVIEINFO (q 0 0)*6 (probe 1 0) (out 0 0)
command 76 MOVIE76 (a 0 0) (b 1 0)
command 22 FLASH (name 1 0) (create 0 0) (x 0 0) (y 0 0) (w 0 0) (h 0 0) (kept 0 0)
command 23 FLASHCLOSE
command 24 FLASHINFO (q 0 0)*9 (out 0 0)
command 73 TPLAY (name 1 0) (number 0 0) (file 1 0) (a3 0 0) (width 0 0) (height 0 0)
decl global v1000 int[8] = 0
decl global v1001 string = ""
decl global v1002 float = 0
script 0 "main.kzs"
label SYSTEM_START
)";

const char* const kNames[] = {"two.mpg", "movie/OP.MPG", "intro.swf", "missing.mpg", "", "a/b/c.swf", "TWO.MPG"};
const int64_t kValues[] = {0,         1,         -1,        2,          100,           128,           256,
                           257,       -7,        320,       240,        65535,         -65536,        INT32_MAX,
                           INT32_MIN, (int64_t)INT32_MAX + 1, (int64_t)INT32_MIN - 1, INT64_MAX, INT64_MIN,
                           INT64_MAX - 1, INT64_MIN + 1, 4294967296LL, 999999999999LL};
const int32_t kSides[] = {0, 1, 240, 320, 480, 640, 1920, 4096};


std::string Number(int64_t v) { return std::to_string(v); }

// " ; id i x=op : value" with an operator 0..4 (set, add, subtract,
// multiply, divide).
std::string ValueArg(int id, FuzzChoices& in, bool withOp) {
  std::string s = " ; " + std::to_string(id) + " i";
  if (withOp) s += " x=" + std::to_string(in.Byte() % 5);
  return s + " : " + Number(in.Value(kValues, 8));
}

std::string OutputArg(int id, uint8_t kind) {
  static const char* const kOut[] = {" i : v1000[3]", " f : v1002", " s : v1001", " i : v1000[99]"};
  return " ; " + std::to_string(id) + kOut[kind % 4];
}

std::string CommandWithRect(int slot, FuzzChoices& in) {
  std::string s = "cmd " + std::to_string(slot);
  uint8_t mask = in.Byte();
  for (int id = 0; id <= 6; ++id) {
    if (!(mask >> id & 1)) continue;
    if (id == 0) {
      s += " ; 0 s : \"";
      s += kNames[in.Byte() % (sizeof kNames / sizeof kNames[0])];
      s += "\"";
    } else {
      s += ValueArg(id, in, id >= 2 && id <= 5);
    }
  }
  return s;
}

std::string ScriptOf(FuzzChoices& in) {
  std::string s = kPrelude;
  for (int line = 0; line < 24 && in.left; ++line) {
    uint8_t op = in.Byte() % 9;
    switch (op) {
      case 0: s += CommandWithRect(70, in); break;
      case 1: s += "cmd 71"; break;
      case 2: {
        int q = in.Byte() % 7;
        s += "cmd 72 ; " + std::to_string(q) + (q == 6 ? " s : \"two.mpg\"" : " i : 1") + OutputArg(7, in.Byte());
        break;
      }
      case 3: s += CommandWithRect(22, in); break;
      case 4: s += "cmd 23"; break;
      case 5: s += "cmd 24 ; " + std::to_string(in.Byte() % 9) + " i : 1" + OutputArg(9, in.Byte()); break;
      case 6: s += "cmd 73 ; 0 s : \"m\"" + ValueArg(4, in, true) + ValueArg(5, in, true); break;
      case 7: s += "cmd 76" + ValueArg(0, in, false) + " ; 1 s : \"x\""; break;
      default: s += "wait 0, " + std::to_string(in.Byte() * 4); break;
    }
    s += "\n";
  }
  s += "exit 0\n";
  return s;
}

void WriteFiles() {
  static const uint8_t kMpeg1[] = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1};
  FuzzWriteFile("two.mpg", kMpeg1, sizeof kMpeg1);
  FuzzWriteFile("movie/op.mpg", kMpeg1, sizeof kMpeg1);
  std::vector<uint8_t> swf = MakeSwf(SwfRecipe{});
  FuzzWriteFile("intro.swf", swf.data(), swf.size());
}

uint32_t g_clock = 5000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  static bool ready = false;
  if (!ready) {
    ready = true;
    std::string dir = FuzzFolder() + "/movie";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (system(cmd.c_str()) != 0) abort();
    WriteFiles();
  }
  FuzzChoices in{data, size};
  uint8_t setup = in.Byte();
  std::string text = ScriptOf(in);
  KzbinProgram program;
  std::string error;
  if (!AssembleText(text, &program, &error)) {
    fprintf(stderr, "fuzz: the generated script does not assemble: %s\n", error.c_str());
    abort();
  }
  FuzzServeClear();
  for (auto& f : WriteKzbin(program)) FuzzServeFile(f.first, f.second.data(), f.second.size());
  g_MovieState = MovieState{(uint8_t)(setup & 1), 256, 0, 0, 0, 0, {0}, 0};
  g_FlashState = FlashState{};
  g_MoviePlaying = 0;
  g_FullScreen = (setup >> 1) & 1;
  g_ScreenGeometry.logicalWidth = 320;
  g_ScreenGeometry.logicalHeight = 240;
  g_ScreenGeometry.presentationWidth = kSides[(setup >> 2) & 7];
  g_ScreenGeometry.presentationHeight = kSides[(setup >> 5) & 7];
  g_ScreenGeometry.clientWidth = g_ScreenGeometry.presentationWidth + 100;
  g_ScreenGeometry.clientHeight = g_ScreenGeometry.presentationHeight;
  g_DesktopWidth = 1920;
  g_DesktopHeight = 1080;
  g_TestClock = &g_clock;
  WireEngine();
  CreateStandingNodes();
  FuzzEnterFolder();
  if (StartScriptVM() == 0) {
    FuzzReached();
    ObjectNode* layer = CreateObjectNode(g_LayerTree, "W0/m", 0, 1);
    if (layer) AttachNewLayerRecord(layer);
    for (int pass = 0; pass < 64 && !g_StopFlag; ++pass) {
      g_clock += 16;
      ++g_FrameCounter;
      RunScriptPass();
    }
  }
  FuzzLeaveFolder();
  CloseMovies();
  CloseFlash();
  g_TestClock = nullptr;
  FuzzResetEngine();
  DestroyObjectTrees();
  g_ScreenGeometry.logicalWidth = g_ScreenGeometry.logicalHeight = 0;
  g_ScreenGeometry.presentationWidth = g_ScreenGeometry.presentationHeight = g_ScreenGeometry.clientWidth = g_ScreenGeometry.clientHeight = 0;
  g_FullScreen = 0;
  return 0;
}
