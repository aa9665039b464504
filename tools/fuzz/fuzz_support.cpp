/*
 * Shared ground for the fuzz targets: one-time process set-up, a scratch folder on disk, an
 * in-memory set of served files and a fixed game started with one file replaced. FuzzInit comes
 * first, since it makes the folder and installs ServeFile as the compiled-file reader, which looks
 * names up in g_files. FuzzStartProgramWith fills that map, starts the script machine over it and
 * can run a bounded number of passes. State is global and outlives an input, so targets call
 * FuzzResetEngine around their work.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/frame_state.h"
#include "core/startup_state.h"
#include "scene/object_tree.h"
#include "tools/qxasm/asm.h"
#include "vm/engine_config.h"
#include "vm/kzbin_writer.h"
#include "vm/script_thread.h"
#include "files/decoding_tables.h"
#include "files/pack_archive.h"
#include "tools/common/direct_compression.h"
#include "vm/script_vm.h"
#include "vm/table_files.h"
#include "app/engine_wiring.h"

namespace {
std::string g_folder;
std::map<std::string, std::vector<uint8_t>> g_files;

// Dialogs are dropped, and the shown-once flag is put back to 0 so that it does not carry over to
// later reports.
void DropDialog(const char*, const char*, uint32_t) { g_ErrorShownOnce = 0; }
int DropBox(const char*, const char*, uint32_t) { return 1; }

// Names must match the served key exactly. The caller gets its own heap copy, so the map entry
// stays intact for another read.
int ServeFile(const char* name, uint8_t** data, uint32_t* size) {
  auto it = g_files.find(name);
  if (it == g_files.end()) {
    ReportErrorF(104060, 1, name);
    return -1;
  }
  *size = (uint32_t)it->second.size();
  *data = FuzzHeapCopy(it->second.data(), it->second.size());
  return 0;
}
}  // namespace

namespace {
long g_reached = 0;
// Printed after libFuzzer's own lines, as the process ends.
struct ReachedReport {
  ~ReachedReport() { fprintf(stderr, "QX_FUZZ_REACHED %ld\n", g_reached); }
} g_reachedReport;
}  // namespace

void FuzzReached() { ++g_reached; }

// Runs its body once per process, so each input can call it. A failure to make the folder aborts,
// as the file helpers depend on it.
void FuzzInit() {
  static bool done = false;
  if (done) return;
  done = true;
  g_CoreHost.errorDialog = DropDialog;
  g_CoreHost.messageBox = DropBox;
  BindDirectCompression();
  BuildFileDecodingTables();
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/qxfuzz-XXXXXX";
  // mkdtemp writes the final name over the XXXXXX, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  const char* made = mkdtemp(buf.data());
  if (!made) abort();
  g_folder = made;
  // The scratch folder goes when the process ends normally.
  atexit([] {
    std::string cmd = "rm -rf '" + g_folder + "'";
    if (system(cmd.c_str()) != 0) {
    }
  });
  g_CompiledFileReader = ServeFile;
}

const std::string& FuzzFolder() { return g_folder; }

static std::string g_savedFolder;
// There is one saved folder, so calls must come in pairs and not nest; a second enter would
// overwrite the way back.
void FuzzEnterFolder() {
  char buf[4096];
  g_savedFolder = getcwd(buf, sizeof buf) ? buf : ".";
  if (chdir(g_folder.c_str()) != 0) abort();
}
void FuzzLeaveFolder() {
  if (chdir(g_savedFolder.c_str()) != 0) abort();
}

bool FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = fopen((g_folder + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  // The close result counts too, as buffered bytes may fail to reach the disk only then.
  return fclose(f) == 0 && ok;
}

void FuzzServeFile(const std::string& name, const uint8_t* data, size_t size) {
  g_files[name].assign(data, data + size);
}

void FuzzServeClear() { g_files.clear(); }

void FuzzResetEngine() {
  ShutdownScriptVM();
  ResetErrorReportState();
  g_StopFlag = 0;
  g_LastReportCode = 0;
}

// The block is exactly size bytes, so a memory checker can see a read one past the end. Size 0
// still allocates one byte, because malloc(0) may return null and would abort here.
uint8_t* FuzzHeapCopy(const uint8_t* data, size_t size) {
  uint8_t* p = (uint8_t*)malloc(size ? size : 1);
  if (!p) abort();
  if (size) memcpy(p, data, size);
  return p;
}

// ------------------------------------------------------------ the fixed game
namespace {
KzbinFiles g_program;
uint32_t g_clock = 5000;
int g_cornerCalls = 0;

std::string ReadSource(const char* relative) {
  std::string path = std::string(QX_FUZZ_SOURCE_DIR) + "/" + relative;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "fuzz: cannot read %s\n", path.c_str());
    abort();
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

// The developer loop asks for the cursor every 1024 commands; after the
// budget it walks the four corners, and the stop question that follows
// says yes: the engine's own way out of a run that does not yield.
constexpr int kCommandBudgetChecks = 4;
// Calls 1 to 4 of a pass answer 400, 400. Call 5 gives n = 1 and 0, 2000; call 6 gives 2000, 0;
// call 7 gives 2000, 2000; call 8 gives 0, 0. The 2000 lies beyond the 1024 by 768 desktop set for
// the run.
bool Cursor(int32_t* x, int32_t* y) {
  int n = ++g_cornerCalls - kCommandBudgetChecks;
  *x = *y = 400;
  if (n > 0) {
    *x = (n % 4 == 2 || n % 4 == 3) ? 2000 : 0;
    *y = (n % 4 == 1 || n % 4 == 3) ? 2000 : 0;
  }
  return true;
}
bool StopQuestion() { return true; }
}  // namespace

// Returns the result of the start alone; with passes 0 the script is not run here. The fixed game
// is assembled on the first call and kept for later inputs.
int FuzzStartProgramWith(const char* name, const uint8_t* data, size_t size, int passes) {
  if (g_program.empty()) {
    KzbinProgram p;
    std::string error;
    if (!AssembleText(ReadSource("tests/e2e/scripts/flow_prelude.qxa") +
                          ReadSource("tests/e2e/scripts/flow_blocks.qxa"),
                      &p, &error)) {
      fprintf(stderr, "fuzz: the fixed game does not assemble: %s\n", error.c_str());
      abort();
    }
    g_program = WriteKzbin(p);
  }
  FuzzServeClear();
  for (auto& f : g_program) FuzzServeFile(f.first, f.second.data(), f.second.size());
  // Served last, so the input replaces the fixed game's file of the same name.
  FuzzServeFile(name, data, size);
  WireEngine();
  CreateStandingNodes();
  int r = StartScriptVM();
  if (r == 0 && passes > 0) {
    g_TestClock = &g_clock;
    g_EngineConfig.developerSwitch = 1;
    g_DesktopWidth = 1024;
    g_DesktopHeight = 768;
    g_VmHost.cursorPosition = Cursor;
    g_VmHost.cornerStopQuestion = StopQuestion;
    for (int pass = 0; pass < passes && !g_StopFlag; ++pass) {
      // Each pass gets a fresh command budget.
      g_cornerCalls = 0;
      ++g_FrameCounter;
      g_clock += 16;
      g_RerunRequest = 0;
      ++g_RunnerPassCounter;
      RunScriptPass();
    }
    // The hooks, switch and clock are undone so that later starts do not inherit them.
    g_VmHost.cursorPosition = nullptr;
    g_VmHost.cornerStopQuestion = nullptr;
    g_EngineConfig.developerSwitch = 0;
    g_TestClock = nullptr;
  }
  return r;
}

// ------------------------------------------------------------ pack entries
void FuzzLoadPackEntries() {
  static const char* const kNames[] = {
      "kzbin\\kzcfg.qbn", "kzbin\\kze.qbn",  "kzbin\\kzc.qbn",     "kzbin\\kzt.qbn",
      "kzbin\\kzt_list.qbn", "kzbin\\kzv.qbn", "kzbin\\kzl.qbn",   "kzbin\\kzt00000.qbn",
      "kzbin\\kzt00001.qbn", "bg\\a.png",    "bg\\big.bmp",        "se\\b.wav",
      "text\\readme.txt",
  };
  for (const char* name : kNames) {
    LocatedFile located{};
    if (FindPackEntry(&located, name) != kSourcePack) continue;
    // A loaded entry's data belongs to this loop and is freed at once.
    if (LoadPackEntry(&located, name) == 0) free(located.data);
  }
}
