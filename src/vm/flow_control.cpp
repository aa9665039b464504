#include "vm/flow_control.h"
#include "core/clock.h"
#include "core/error_report.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/evaluator.h"
#include "vm/script_code.h"
#include "vm/script_thread.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>


// The parameter id bases of GOSUB (after the label at id 0) and RETURN.
constexpr int kGosubIntId = 1, kGosubFloatId = 17, kGosubStringId = 33;
constexpr int kReturnIntId = 0, kReturnFloatId = 16, kReturnStringId = 32;

PackedCounts UnpackCounts(uint16_t w) {
  int ints = (w >> 3) & 31, floats = (w & 7) * 4 + (w >> 14), strings = (w >> 9) & 31;
  // The fields hold up to 31, the frames 16.
  PackedCounts c;
  c.ints = (uint8_t)(ints > kThreadParamCount ? kThreadParamCount : ints);
  c.floats = (uint8_t)(floats > kThreadParamCount ? kThreadParamCount : floats);
  c.strings = (uint8_t)(strings > kThreadParamCount ? kThreadParamCount : strings);
  return c;
}

uint16_t PackCounts(int ints, int floats, int strings) {
  return (uint16_t)(((floats >> 2) & 7) | ((ints & 31) << 3) | ((strings & 31) << 9) | ((floats & 3) << 14));
}

// ---------------------------------------------------------------- helpers

static int Fail(uint32_t code) {
  ReportScriptError(code, 1);
  return -1;
}

static int Unmatched(int own, int opener) {
  const char* name = CommandName(own);
  ReportScriptErrorF(101300, 1, name, name, CommandName(opener));
  return -1;
}

static int TooDeep(int own, int limit) {
  const char* name = CommandName(own);
  ReportScriptErrorF(101600, 1, name, name, limit);
  return -1;
}

// A jump target or a file reference that lies outside the code is a
// damaged script file. Out of line: the loop commands that jump stay
// without a stack frame of their own.
__attribute__((noinline, cold)) static int DamagedCode(const ScriptThreadRecord* t) {
  char name[32];
  snprintf(name, sizeof name, kScriptCodeNameFormat, (int)t->scriptFile);
  ReportErrorF(104010, 1, name);
  return -1;
}

static inline int Jump(ScriptThreadRecord* t, uint32_t target) {
  if (target >= t->instructionCount) return DamagedCode(t);
  t->pc = target;
  return 0;
}

// The instruction's argument records by position; null after a report when
// it has fewer than needed.
static const ArgumentRecord* Records(const ScriptThreadRecord* t, int needed) {
  if (t->argCounts[g_CurrentInstruction] < needed) {
    DamagedCode(t);
    return nullptr;
  }
  return t->firstArgs[g_CurrentInstruction];
}

static inline int64_t EvalInt(const ScriptThreadRecord* t, const ArgumentRecord& r) {
  return EvalIntTable[r.exprType](RecordCode(t->exprArea, t->exprSize, r.offset), r.length);
}

template <typename Frame>
static Frame* FrameAt(Frame** frames, int k) {
  if (!frames[k]) {
    frames[k] = (Frame*)calloc(1, sizeof(Frame));
    if (!frames[k]) ReportError(100010, 1);
  }
  return frames[k];
}

// Argument 0 of BREAK, CONTINUE and their loop forms; 1 when absent.
static int32_t LevelCount(int slot, bool* failed) {
  *failed = FetchCommandArgs(slot) != 0;
  return ArgPresent(0) ? (int32_t)ArgValue(0) : 1;
}

// Loads a file when needed and points the thread at it.
static int SwitchFile(ScriptThreadRecord* t, uint16_t file) {
  if (file == t->scriptFile && t->handlerTables) return 0;
  if (!LoadScriptCode(file)) return -1;
  BindThreadToFile(t, file);
  return 0;
}

// ---------------------------------------------------------------- IF blocks

int CmdIf() {
  ScriptThreadRecord* t = g_CurrentThread;
  const ArgumentRecord* rec = Records(t, 3);
  if (!rec) return -1;
  int b = t->blockDepth;
  if (b + 1 >= kBlockFrameMax) return TooDeep(kIfSlot, kBlockFrameMax);
  BlockFrame* f = FrameAt(t->blockFrames, b);
  if (!f || !FrameAt(t->blockFrames, b + 1)) return -1;
  f->start = g_CurrentInstruction;
  f->end = rec[2].length;
  f->savedLoopDepth = (uint8_t)t->loopDepth;
  t->blockDepth = (int8_t)(b + 1);
  if (EvalInt(t, rec[0]) != 0) return 0;
  return Jump(t, rec[1].length ? rec[1].length : f->end);
}

int CmdElse() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (t->blockDepth <= 0) return Unmatched(kElseSlot, kIfSlot);
  int argc = t->argCounts[g_CurrentInstruction];
  if (argc == 0) return 0;
  const ArgumentRecord* rec = Records(t, 2);
  if (!rec) return -1;
  if (EvalInt(t, rec[0]) != 0) return 0;
  return Jump(t, rec[1].length ? rec[1].length : t->blockFrames[t->blockDepth - 1]->end);
}

int CmdBranchEnd() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (t->blockDepth <= 0) return Unmatched(kElseSlot, kIfSlot);
  return Jump(t, t->blockFrames[t->blockDepth - 1]->end);
}

int CmdIfEnd() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (t->blockDepth <= 0) return Unmatched(kIfEndSlot, kIfSlot);
  t->blockDepth--;
  t->blockFrames[t->blockDepth]->end = 0;
  return 0;
}

// BREAK n goes to the END of the n-th enclosing block, which closes it;
// CONTINUE n goes back to its IF, which opens it again and re-tests.
static int LeaveBlocks(int slot, bool toStart) {
  ScriptThreadRecord* t = g_CurrentThread;
  bool failed;
  int32_t n = LevelCount(slot, &failed);
  if (failed) return -1;
  if (n <= 0) return 0;
  if (n > t->blockDepth) return Unmatched(slot, kIfSlot);
  const BlockFrame* f = t->blockFrames[t->blockDepth - n];
  t->blockDepth = (int8_t)(t->blockDepth - n + (toStart ? 0 : 1));
  t->loopDepth = (int8_t)f->savedLoopDepth;
  return Jump(t, toStart ? f->start : f->end);
}

int CmdBreak() { return LeaveBlocks(kBreakSlot, false); }
int CmdContinue() { return LeaveBlocks(kContinueSlot, true); }

// ---------------------------------------------------------------- counted loops

int CmdLoop() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (FetchCommandArgs(kLoopSlot) != 0) return -1;
  const ArgumentRecord* rec = Records(t, 2);
  if (!rec) return -1;
  int l = t->loopDepth;
  if (l + 1 >= kLoopFrameMax) return TooDeep(kLoopSlot, kLoopFrameMax);
  CountedLoopFrame* f = FrameAt(t->loopFrames, l);
  if (!f || !FrameAt(t->loopFrames, l + 1)) return -1;
  f->start = t->pc;
  f->end = rec[1].length;
  f->savedBlockDepth = (uint8_t)t->blockDepth;
  f->counter = 1;
  f->count = EvalInt(t, rec[0]);
  t->loopDepth = (int8_t)(l + 1);
  if (f->count != 0) return 0;
  f->counter = 0;
  return Jump(t, f->end);
}

// A count of n runs the body n times; -1 runs it until a break; any other
// count below 1 runs it once.
static inline int LoopEnd(ScriptThreadRecord* t) {
  if (t->loopDepth <= 0) return Fail(108120);
  CountedLoopFrame* f = t->loopFrames[t->loopDepth - 1];
  // One comparison: an endless loop (-1) compares as the largest count,
  // which a counter stepping by one from 1 does not reach in any real run.
  const int64_t last = f->count == -1 ? INT64_MAX : f->count;
  if (f->counter >= last) {
    t->loopDepth--;
    f->counter = 0;
    f->count = 0;
    f->start = 0;
    return 0;
  }
  f->counter++;
  t->blockDepth = (int8_t)f->savedBlockDepth;
  return Jump(t, f->start);
}

int CmdLoopEnd() { return LoopEnd(g_CurrentThread); }
int RunLoopEnd(ScriptThreadRecord* t, void*) { return LoopEnd(t); }

static int LeaveLoops(int slot, bool stop) {
  ScriptThreadRecord* t = g_CurrentThread;
  bool failed;
  int32_t n = LevelCount(slot, &failed);
  if (failed) return -1;
  if (n <= 0) return 0;
  if (n > t->loopDepth) return Unmatched(slot, kLoopSlot);
  CountedLoopFrame* f = t->loopFrames[t->loopDepth - n];
  t->loopDepth = (int8_t)(t->loopDepth - n + 1);
  if (stop) {
    f->counter = 0;
    f->count = 0;
  }
  t->blockDepth = (int8_t)f->savedBlockDepth;
  return Jump(t, f->end);
}

int CmdLoopBreak() { return LeaveLoops(kLoopBreakSlot, true); }
int CmdLoopContinue() { return LeaveLoops(kLoopContinueSlot, false); }

// ---------------------------------------------------------------- goto, gosub, return

static int LabelByName(const char* name) {
  int label = FindLabel(name, strlen(name));
  if (label < 0) ReportScriptErrorF(108180, 1, name);
  return label;
}

int CmdGoto() {
  static char name[kEvalStringSize];
  ScriptThreadRecord* t = g_CurrentThread;
  const ArgumentRecord* rec = Records(t, 1);
  if (!rec) return -1;
  int label;
  if (rec[0].length >= kResolvedGotoBase) {
    label = (int)(rec[0].length - kResolvedGotoBase);
  } else {
    name[0] = 0;
    EvalStringTable[rec[0].exprType](name, RecordCode(t->exprArea, t->exprSize, rec[0].offset), rec[0].length);
    if ((label = LabelByName(name)) < 0) return -1;
  }
  // Checks the number and the target against the tables, loading the file.
  if (CheckLabelTarget((uint32_t)label) != 0) return -1;
  const LabelRecord& l = g_LabelTable[label];
  int blocks = l.blockDepth, loops = l.loopDepth;
  if (t->callDepth > 0) {
    const CallFrame* caller = t->callFrames[t->callDepth - 1];
    blocks += caller->savedBlockDepth;
    loops += caller->savedLoopDepth;
  }
  if (blocks >= kBlockFrameMax) return TooDeep(kIfSlot, kBlockFrameMax);
  if (loops >= kLoopFrameMax) return TooDeep(kLoopSlot, kLoopFrameMax);
  // The label's depths count blocks this thread never opened: give them
  // (empty) frames, so that a later END or BREAK finds one.
  if (EnsureThreadFrames(t, blocks, loops) != 0) return -1;
  if (SwitchFile(t, l.file) != 0) return -1;
  t->blockDepth = (int8_t)blocks;
  t->loopDepth = (int8_t)loops;
  t->pc = l.target;
  return 0;
}

static int SetParamString(char** slot, const char* text) {
  size_t len = strlen(text);
  char* p = (char*)realloc(*slot, len + 1);
  if (!p) {
    ReportError(100010, 1);
    return -1;
  }
  memcpy(p, text, len + 1);
  *slot = p;
  return 0;
}

// A float parameter's expression, read from its own record (the slot's raw
// pointer is only set when the definition says "raw").
static double RawDouble(const ScriptThreadRecord* t, int id) {
  const ArgumentSlot& a = Arg(id);
  return EvalToDouble(RecordCode(t->exprArea, t->exprSize, a.offset), a.length);
}

// Fills a parameter block from the argument ids of a call or a return.
static int BindParameters(const ScriptThreadRecord* t, CallParameters* p, const PackedCounts& c, int intId, int floatId, int stringId) {
  for (int k = 0; k < c.ints; ++k) {
    bool present = ArgPresent(intId + k);
    p->ints[k] = present ? ArgValue(intId + k) : 0;
    p->intPresent[k] = present;
  }
  for (int k = 0; k < c.floats; ++k) {
    bool present = ArgPresent(floatId + k);
    p->floats[k] = present ? RawDouble(t, floatId + k) : 0.0;
    p->floatPresent[k] = present;
  }
  for (int k = 0; k < c.strings; ++k) {
    bool present = ArgPresent(stringId + k);
    if (SetParamString(&p->strings[k], present ? ArgText(stringId + k) : "") != 0) return -1;
    p->stringPresent[k] = present;
  }
  return 0;
}

static void StoreCounts(CallParameters* p, const PackedCounts& c) {
  p->intCount = c.ints;
  p->floatCount = c.floats;
  p->stringCount = c.strings;
}

int CmdGosub() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (FetchCommandArgsForCall(kGosubSlot) != 0) return -1;
  int d = t->callDepth;
  if (d + 1 >= kCallFrameMax) return TooDeep(kGosubSlot, kCallFrameMax);
  CallFrame* here = FrameAt(t->callFrames, d);
  CallFrame* callee = FrameAt(t->callFrames, d + 1);
  if (!here || !callee) return -1;
  PackedCounts c = UnpackCounts(t->operands[g_CurrentInstruction]);
  StoreCounts(&callee->received, c);
  if (ArgumentSlots.argCount > 1) {
    if (BindParameters(t, &callee->received, c, kGosubIntId, kGosubFloatId, kGosubStringId) != 0) return -1;
  } else {
    // Nothing was passed: no parameter of an earlier call reads as present.
    memset(callee->received.intPresent, 0, sizeof callee->received.intPresent);
    memset(callee->received.floatPresent, 0, sizeof callee->received.floatPresent);
    memset(callee->received.stringPresent, 0, sizeof callee->received.stringPresent);
  }
  int label = ArgPresent(0) ? (Arg(0).exprType | Arg(0).extra << 8) : 0;
  if (label == 0 && (label = LabelByName(ArgPresent(0) ? ArgText(0) : "")) < 0) return -1;
  if (CheckLabelTarget((uint32_t)label) != 0) return -1;
  const LabelRecord& l = g_LabelTable[label];
  here->returnIndex = t->pc;
  here->returnFile = t->scriptFile;
  here->callLine = t->lineTable[g_CurrentInstruction];
  here->savedBlockDepth = (uint8_t)t->blockDepth;
  here->savedLoopDepth = (uint8_t)t->loopDepth;
  if (SwitchFile(t, l.file) != 0) return -1;
  t->callDepth = (int8_t)(d + 1);
  t->pc = l.target;
  return 0;
}

int CmdReturn() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (FetchCommandArgs(kReturnSlot) != 0) return -1;
  int d = t->callDepth;
  if (d <= 0) {
    if (t->systemThread) return Unmatched(kReturnSlot, kGosubSlot);
    if (g_VmHost.endThread && g_CurrentThreadNode)
      g_VmHost.endThread(g_CurrentThreadNode);
    else
      t->runFlagA = 0;
    return -1;
  }
  CallFrame* caller = t->callFrames[d - 1];
  PackedCounts c = UnpackCounts(t->operands[g_CurrentInstruction]);
  StoreCounts(&caller->returned, c);
  if (ArgumentSlots.argCount >= 1 &&
      BindParameters(t, &caller->returned, c, kReturnIntId, kReturnFloatId, kReturnStringId) != 0)
    return -1;
  if (SwitchFile(t, caller->returnFile) != 0) return -1;
  t->callDepth = (int8_t)(d - 1);
  return Jump(t, caller->returnIndex);
}

// ---------------------------------------------------------------- label test, wait, nop

int CmdLabelExists() {
  if (FetchCommandArgs(kLabelExistsSlot) != 0) return -1;
  if (!ArgPresent(2) || !ArgPresent(1)) return 0;
  const ArgumentSlot& out = Arg(1);
  VariableRecord* v = FindVariable(out.refVariable);
  if (!v || out.refElement < 0 || out.refElement >= v->elementCount) return 0;
  const char* name = ArgText(0);
  bool found = FindLabel(name, strlen(name)) >= 0;
  if (v->type == kVarInt)
    v->ints[out.refElement] = found ? 1 : 0;
  else if (v->type == kVarFloat)
    v->doubles[out.refElement] = found ? 1.0 : 0.0;
  else
    return Fail(101140);
  return 0;
}

int CmdWait() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (FetchCommandArgs(kWaitSlot) != 0) return -1;
  uint32_t frames = ArgPresent(0) ? (uint32_t)ArgValue(0) : 0;
  if (frames) {
    t->waitFrames = frames;
    return -1;
  }
  uint32_t ms = ArgPresent(1) ? (uint32_t)ArgValue(1) : 0;
  if (ms) {
    uint32_t deadline = ClockMs() + ms;
    t->waitDeadline = deadline ? deadline : 1;  // 0 would mean "no wait"
    return -1;
  }
  return 0;
}

int CmdFlowNop() { return 0; }
