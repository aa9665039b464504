// Fuzz target: the sound commands (89 sound, 90 release, 91 info) run by the
// script machine with hostile arguments, against the native stand-in of the
// sound thread (a real thread over the command ring, buffers playing in
// memory on the clock). The input is a list of records (at most 24), each
// made into one script line:
//   op % 4 = 0  cmd 89: path, a 13-bit mask of the present arguments 1..13,
//               then per argument a file (argument 2) or a value (a byte
//               below 0xF0 picks one of a table of edge values, else four
//               bytes follow, little-endian)
//   op % 4 = 1  cmd 90: path
//   op % 4 = 2  cmd 91: path, a selector 1..22 (0: ids 8..22 at once), an
//               output (an int element, a string, a float, an element
//               outside its variable)
//   op % 4 = 3  wait byte * 4 ms
// The script runs to its end (each pass moves the clock 16 ms), then the
// sound thread is stopped and joined; every channel must have been released.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "core/frame_state.h"
#include "files/file_locator.h"
#include "app/engine_wiring.h"
#include "fuzz_support.h"
#include "media/sound_channel.h"
#include "media/sound_ring.h"
#include "media/sound_system.h"
#include "scene/object_tree.h"
#include "tools/qxasm/asm.h"
#include "tools/sound_fixtures/sound_fixtures.h"
#include "vm/engine_config.h"
#include "vm/kzbin_writer.h"
#include "vm/script_vm.h"

namespace {

const char kPrelude[] = R"(config width=320 height=240 sound=1
vars 1100
command 13 EXIT (restart 0 0)
command 104 WAIT (frames 0 0) (ms 0 0)
command 89 SOUND (path 1 0) (enabled 0 3) (file 1 0) (play 0 0) (pause 0 0) (fade 0 0) (start 0 0) (loop 0 0) (end 0 0) (count 0 0) (volume 0 12) (pan 0 14) (frequency 0 14) (exists 0 0)
command 90 SOUNDRELEASE (path 1 0)
command 91 SOUNDINFO (path 1 0) (q 0 0)*22 (out 0 0)
decl global v1000 int[8] = 0
decl global v1001 string = ""
decl global v1002 float = 0
script 0 "main.kzs"
label SYSTEM_START
)";

const char* const kPaths[] = {"a", "b", "g/", "g/a", "g/b/", "g/b/c", ":ROOT", ":S0/", "", "a/b", "z/", ":", "g//a"};
const char* const kFiles[] = {"se", "odd", "st", "tone", "adpcm", "bad", "badogg", "empty", "missing", "se.wav", "tone.ogg",
                              ""};
const int64_t kValues[] = {0,    1,     2,      -1,   100,      128,       200,        256,        257,
                           384,  512,   513,    600,  1000,     5000,      -500,       -2147483648LL, 2147483647,
                           65535, 3,    -1000,  250,  999999999, 4294967296LL};


template <size_t N>
const char* Pick(const char* const (&table)[N], uint8_t b) {
  return table[b % N];
}

std::string ScriptOf(const uint8_t* data, size_t size) {
  FuzzChoices in{data, size};
  std::string s = kPrelude;
  for (int line = 0; line < 24 && in.left; ++line) {
    uint8_t op = in.Byte();
    char buf[64];
    switch (op % 4) {
      case 0: {
        s += "cmd 89 ; 0 s : \"";
        s += Pick(kPaths, in.Byte());
        s += "\"";
        uint32_t mask = in.Byte() | (uint32_t)in.Byte() << 8;
        for (int id = 1; id <= 13; ++id) {
          if (!(mask >> (id - 1) & 1)) continue;
          if (id == 2) {
            s += " ; 2 s : \"";
            s += Pick(kFiles, in.Byte());
            s += "\"";
          } else {
            snprintf(buf, sizeof buf, " ; %d i : %lld", id, (long long)in.Value(kValues, 4));
            s += buf;
          }
        }
        break;
      }
      case 1:
        s += "cmd 90 ; 0 s : \"";
        s += Pick(kPaths, in.Byte());
        s += "\"";
        break;
      case 2: {
        s += "cmd 91 ; 0 s : \"";
        s += Pick(kPaths, in.Byte());
        s += "\"";
        int id = in.Byte() % 23;
        if (id == 0) {
          for (int k = 8; k <= 22; ++k) s += " ; " + std::to_string(k) + " i : 1";
        } else {
          s += " ; " + std::to_string(id) + " i : 1";
        }
        static const char* const kOut[] = {" ; 23 i : v1000[3]", " ; 23 s : v1001", " ; 23 f : v1002",
                                           " ; 23 i : v1000[99]"};
        s += kOut[in.Byte() % 4];
        break;
      }
      default:
        snprintf(buf, sizeof buf, "wait 0, %d", in.Byte() * 4);
        s += buf;
        break;
    }
    s += "\n";
  }
  s += "exit 0\n";
  return s;
}

void AddFile(const char* name, const std::vector<uint8_t>& bytes) {
  MemoryGroup& g = g_MemoryGroups[0];
  char* n = (char*)calloc(kMemoryGroupNameSize, 1);
  snprintf(n, kMemoryGroupNameSize, "%s", name);
  g.names[g.count] = n;
  g.data[g.count] = FuzzHeapCopy(bytes.data(), bytes.size());
  g.sizes[g.count] = (uint32_t)bytes.size();
  g.types[g.count] = FileTypeFromExtension(name);
  ++g.count;
}

// The sound files the scripts name (memory group 0, found like the game's).
void AddSoundFiles() {
  AddFile("se.wav", MakeWave(WaveRecipe{}, RampSamples(4000)));
  WaveRecipe odd;
  odd.bits = 8;
  odd.rate = 11025;
  AddFile("odd.wav", MakeWave(odd, std::vector<uint8_t>(3000, 0x40)));
  WaveRecipe stereo;
  stereo.channels = 2;
  stereo.rate = 22050;
  AddFile("st.wav", MakeWave(stereo, Samples16(ToneSamples(2, 22050, 0.3, 300))));
  AddFile("tone.ogg", MakeOgg(ToneSamples(2, 22050, 0.6, 440), 2, 22050));
  AddFile("adpcm.wav", MakeImaAdpcmWave(ToneSamples(1, 8000, 0.3, 500), 8000));
  AddFile("bad.wav", std::vector<uint8_t>{'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'A', 'V', 'E', 'f'});
  AddFile("badogg.ogg", std::vector<uint8_t>(200, 'O'));
  AddFile("empty.wav", MakeWave(WaveRecipe{}, {}));
}

void FreeRecords(ObjectNode* n) {
  if (!n) return;
  for (ObjectNode* c = n->firstChild; c; c = c->nextSibling) FreeRecords(c);
  FreeSoundRecord(n);
}

// A channel still live after the thread ended.
void CheckReleased(ObjectNode* n) {
  if (!n) return;
  for (ObjectNode* c = n->firstChild; c; c = c->nextSibling) CheckReleased(c);
  SoundChannelRecord* r = SoundRecordOf(n);
  if (r && (r->buffer || r->image || r->decode || r->decoder)) abort();
}

uint32_t g_clock = 5000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  static bool ready = false;
  if (!ready) {
    ready = true;
    WireSoundTree();
    AddSoundFiles();
  }
  KzbinProgram program;
  std::string error;
  if (!AssembleText(ScriptOf(data, size), &program, &error)) {
    fprintf(stderr, "fuzz: the generated script does not assemble: %s\n", error.c_str());
    abort();
  }
  FuzzServeClear();
  KzbinFiles files = WriteKzbin(program);
  for (auto& f : files) FuzzServeFile(f.first, f.second.data(), f.second.size());
  // The configuration (sound on, the sound extensions) as the start-up reads it.
  EngineConfig config;
  bool configured = false;
  for (auto& f : files)
    if (f.first == "kzbin\\kzcfg.qbn") configured = ParseEngineConfig(f.second.data(), f.second.size(), &config) == 0;
  if (!configured) abort();
  ApplyEngineConfig(config);
  WireEngine();
  CreateStandingNodes();
  g_TestClock = &g_clock;
  if (StartScriptVM() == 0 && StartSoundSystem() == 0) {
    FuzzReached();
    for (int pass = 0; pass < 400 && !g_StopFlag; ++pass) {
      {
        EngineLockGuard lock;  // the sound thread reads the clock under it
        g_clock += 16;
      }
      ++g_FrameCounter;
      g_RerunRequest = 0;
      ++g_RunnerPassCounter;
      RunScriptPass();
    }
  }
  g_StopFlag = 1;
  JoinSoundThread();
  CheckReleased(g_SoundTree);
  g_TestClock = nullptr;
  FuzzResetEngine();
  FreeRecords(g_SoundTree);
  DestroyObjectTrees();
  g_SoundThreadStatus = 0xFF;
  return 0;
}
