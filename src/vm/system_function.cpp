#include "vm/system_function.h"
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error_report.h"
#include "core/frame_state.h"
#include "core/key_states.h"
#include "core/sjis.h"
#include "core/window_events.h"
#include "scene/gpu_switches.h"
#include "files/file_locator.h"
#include "core/file_system.h"
#include "files/pack_listing.h"
#include "vm/command_args.h"
#include "vm/file_commands.h"
#include "vm/text_walks.h"
#include "vm/variables.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int32_t g_ScriptLogWritten = 0;
char g_TextDialogResult[4096];

void StoreCallNumber(const SystemFunctionCall* call, int64_t value) {
  if (call->outElement >= 0) SetNumberElement(call->outVariable, call->outElement, value);
}

void StoreCallText(const SystemFunctionCall* call, const char* text) {
  if (call->outElement >= 0) SetStringElement(call->outVariable, call->outElement, text);
}

// ---------------------------------------------------------------- simple results and boxes

static int Fn502(SystemFunctionCall* c) { StoreCallNumber(c, 502); return 0; }
static int FnZero(SystemFunctionCall* c) { StoreCallNumber(c, 0); return 0; }
static int FnNothing(SystemFunctionCall*) { return 0; }
static int FnShowA(SystemFunctionCall* c) { ShowMessageF("", "= %s", c->a); return 0; }
static int FnDeleted10(SystemFunctionCall*) { ShowMessageF(nullptr, "%s", "COM:10 Deleted."); return 0; }
static int FnDeleted30(SystemFunctionCall*) { ShowMessageF(nullptr, "%s", "COM:30 Deleted."); return 0; }
static int FnDeleted31(SystemFunctionCall*) { ShowMessageF(nullptr, "%s", "COM:31 Deleted."); return 0; }
static int FnPackedMode(SystemFunctionCall* c) { StoreCallNumber(c, g_PackedMode ? 1 : 0); return 0; }
static int FnDialogText(SystemFunctionCall* c) { StoreCallText(c, g_TextDialogResult); return 0; }

// 20011, 20012: the caption drag holds the script clocks, or no more.
static int FnDragPauseOn(SystemFunctionCall*) { g_DragPauseSwitch = 1; return 0; }
static int FnDragPauseOff(SystemFunctionCall*) { g_DragPauseSwitch = 0; return 0; }

// 20013, 20014: the script's own pause of the script clocks.
static int FnBeginClockPause(SystemFunctionCall*) { BeginScriptClockPause(ClockMs()); return 0; }
static int FnEndClockPause(SystemFunctionCall*) { EndScriptClockPause(ClockMs()); return 0; }

// ---------------------------------------------------------------- files

// 12: a resource out of the file sources into a disk file. The errors of
// the search stop the engine at the end of the frame; the command goes on.
static int FnCopyResource(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  ToLowerSjis(c->a);
  SlashesToBackslashes(c->b);
  uint8_t* data;
  uint32_t size;
  if (ReadEngineFile(c->a, &data, &size) != 0) return 0;
  if (FILE* f = OpenFileForWrite(c->b)) {
    if (size) fwrite(data, 1, size, f);
    fclose(f);
  }
  free(data);
  return 0;
}

// 15: B and CR LF into the file A.
static int FnWriteText(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  FILE* f = OpenFileForWrite(c->a);
  if (!f) return 0;
  fwrite(c->b, 1, strlen(c->b), f);
  fwrite("\r\n", 1, 2, f);
  fclose(f);
  return 0;
}

namespace {
struct Listing {
  std::vector<std::string> names;
  const char* extension;
  bool folders;
  bool full;
};

bool EndsWithExtension(const char* name, const char* ext) {
  size_t n = strlen(name), e = strlen(ext);
  if (n < e + 1 || name[n - e - 1] != '.') return false;
  for (size_t k = 0; k < e; ++k) {
    unsigned char x = (unsigned char)name[n - e + k], y = (unsigned char)ext[k];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

static bool AddListed(Listing* l, std::string name) {
  if ((int)l->names.size() >= kListingMax) {
    l->full = true;
    return false;
  }
  l->names.push_back(std::move(name));
  return true;
}

static int ListEntry(void* context, const char* name, bool isFolder) {
  Listing* l = (Listing*)context;
  if (!strcmp(name, ".") || !strcmp(name, "..")) return 0;
  if (isFolder) {
    if (l->folders && !AddListed(l, std::string(name) + "/")) return 1;
    return 0;
  }
  if (l->extension[0] && !EndsWithExtension(name, l->extension)) return 0;
  return AddListed(l, name) ? 0 : 1;
}

static void ReplaceListing(const std::vector<std::string>& names) {
  std::vector<const char*> p;
  p.reserve(names.size());
  for (const std::string& s : names) p.push_back(s.c_str());
  ReplaceDroppedFiles(p.data(), (uint32_t)p.size());
}

static void ListingFullMessage() {
  ShowMessageF("", "リストが %d 個に達しました. 取得を中断します。", kListingMax);
}

// 21: a folder's names into the dropped-file list.
static int FnListFolder(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  Listing l{{}, c->b, c->n2 != 0, false};
  std::string folder = c->a;
  if (ListFolder(folder.c_str(), ListEntry, &l) != 0) l.names.clear();
  if (l.full) ListingFullMessage();
  ReplaceListing(l.names);
  return 0;
}

// 24: pack entries by name prefix into the dropped-file list; a pack that
// cannot be opened leaves the list as it was and ends the thread's turn.
static int FnListPacks(SystemFunctionCall* c) {
  SlashesToBackslashes(c->a);
  std::vector<std::string> names;
  bool full = false;
  if (ListPackEntries(c->a, kListingMax, &names, &full) != 0) return -1;
  if (full) ListingFullMessage();
  ReplaceListing(names);
  return 0;
}

// ---------------------------------------------------------------- tokenizer and lengths

namespace {
struct PackedRef {
  uint32_t variable;
  int64_t element;
};
PackedRef Unpack(int64_t packed) {
  return {(uint32_t)((uint64_t)packed >> 32), (int64_t)(uint32_t)packed};
}
struct TokenSink {
  PackedRef texts, kinds;
};
}  // namespace

static void StoreToken(void* context, int kind, const char* text, size_t length, int64_t index) {
  TokenSink* s = (TokenSink*)context;
  if (kind != kTokenCommentText) {
    // An integer or floating-point array takes the kind (the accessor
    // converts); a string array is refused with 101140.
    SetNumberElement(s->kinds.variable, s->kinds.element + index, kind);
  }
  // A variable number outside the table or an index outside the array
  // writes nothing (the accessors check both).
  StoreStringElement(s->texts.variable, s->texts.element + index, text, length);
}

// 22: one source line into token texts and kinds.
static int FnTokenize(SystemFunctionCall* c) {
  TokenSink sink{Unpack(c->n2), Unpack(c->n3)};
  PackedRef flag = Unpack(c->n4);
  VariableRecord* fv = FindVariable(flag.variable);
  int64_t comment = fv && fv->type == kVarInt ? GetIntElement(flag.variable, flag.element) : 0;
  int64_t n = TokenizeLine(c->a, strlen(c->a), &comment, StoreToken, &sink);
  if (fv && fv->type == kVarInt) SetNumberElement(flag.variable, flag.element, comment);
  StoreCallNumber(c, n);
  return 0;
}

// 23: the byte lengths of a run of string elements, through the first empty one.
static int FnStringLengths(SystemFunctionCall* c) {
  PackedRef src = Unpack(c->n2), dst = Unpack(c->n3);
  VariableRecord* v = FindVariable(src.variable);
  int64_t count = 0;
  // Only a string variable has texts to measure.
  if (v && v->type == kVarString) {
    for (int64_t i = src.element, j = dst.element; i < v->elementCount; ++i, ++j) {
      const char* t = GetStringElement(src.variable, i);
      size_t len = t ? strlen(t) : 0;
      VariableRecord* d = FindVariable(dst.variable);
      if (d && d->type == kVarString)
        ReportScriptError(101140, 1);
      else
        SetNumberElement(dst.variable, j, (int64_t)len);
      if (len == 0) break;
      ++count;
    }
  }
  StoreCallNumber(c, count);
  return 0;
}

// ---------------------------------------------------------------- debug log

static int FnDeleteLog(SystemFunctionCall*) {
  DeleteDebugLog();
  return 0;
}

// 52: one line of the script's log, within a budget of 10 MB per run.
static int FnLogLine(SystemFunctionCall* c) {
  int32_t budget = kScriptLogBudget - g_ScriptLogWritten;
  g_ScriptLogWritten += WriteLogLine("debuglog.txt", 1, budget, "%s", c->a);
  return 0;
}

// 80 and 81: the Direct3D frame draws into its target without reading back.
static int FnDrawToTargetOn(SystemFunctionCall*) {
  g_DrawToTarget = 1;
  return 0;
}
static int FnDrawToTargetOff(SystemFunctionCall*) {
  g_DrawToTarget = 0;
  return 0;
}
// 27, 28: the windows keep being drawn while a movie plays, or not.
static int FnForceDrawingOn(SystemFunctionCall*) { g_ForceDrawing = 1; return 0; }
static int FnForceDrawingOff(SystemFunctionCall*) { g_ForceDrawing = 0; return 0; }

static const SystemFunctionEntry kSystemFunctions[] = {
    {1, Fn502},         {2, FnShowA},          {3, FnZero},         {10, FnDeleted10},  {12, FnCopyResource},
    {15, FnWriteText},  {21, FnListFolder},    {22, FnTokenize},    {23, FnStringLengths}, {24, FnListPacks},
    {29, FnPackedMode}, {30, FnDeleted30},     {31, FnDeleted31},   {51, FnDeleteLog},  {52, FnLogLine},
    {1001, FnNothing},  {1002, FnNothing},     {10205, FnDialogText}, {20011, FnDragPauseOn},
    {20012, FnDragPauseOff}, {20013, FnBeginClockPause},
    {20014, FnEndClockPause}, {20021, FnZero},
    {80, FnDrawToTargetOn}, {81, FnDrawToTargetOff},
    {27, FnForceDrawingOn}, {28, FnForceDrawingOff},
};

static SystemFunctionFn FindSystemFunction(int64_t number) {
  for (const SystemFunctionEntry& e : kSystemFunctions)
    if (e.number == number) return e.fn;
  for (int k = 0; k < kHostSystemFunctionCount; ++k)
    if (kHostSystemFunctions[k].number == number) return kHostSystemFunctions[k].fn;
  return nullptr;
}

// Texts longer than the function's buffer are cut at a character boundary.
static void ReadCallText(char* out, int id) {
  out[0] = 0;
  if (ArgPresent(id)) CopySjis(out, kSystemTextMax + 1, ArgText(id));
}

static int64_t ReadCallNumber(int id) { return ArgPresent(id) ? ArgValue(id) : 0; }

int CmdSystemFunction() {
  if (FetchCommandArgs(kSystemFunctionSlot) != 0) return -1;
  // One record per call: while a dialog of one call is open, the frame may
  // run another thread's system function.
  SystemFunctionCall call;
  call.number = ReadCallNumber(0);
  SystemFunctionFn fn = FindSystemFunction(call.number);
  if (!fn) return 0;
  ReadCallText(call.a, 22);
  ReadCallText(call.b, 23);
  call.n2 = ReadCallNumber(2);
  call.n3 = ReadCallNumber(3);
  call.n4 = ReadCallNumber(4);
  call.n5 = (int32_t)ReadCallNumber(5);
  call.outVariable = 0;
  call.outElement = -1;
  if (ArgPresent(1) && Arg(1).refElement >= 0 && FindVariable(Arg(1).refVariable)) {
    call.outVariable = Arg(1).refVariable;
    call.outElement = Arg(1).refElement;
  }
  return fn(&call);
}
