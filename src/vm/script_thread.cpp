#include "vm/script_thread.h"
#include "core/clock.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/frame_state.h"
#include "core/key_states.h"
#include "core/startup_state.h"
#include "scene/object_tree.h"
#include "vm/engine_config.h"
#include "vm/evaluator.h"
#include "vm/script_code.h"
#include "vm/thread_commands.h"
#include <cstdlib>

ScriptThreadRecord* g_CurrentThread = nullptr;
ObjectNode* g_CurrentThreadNode = nullptr;
uint32_t g_CurrentInstruction = 0;
int32_t g_LastHandlerResult = 0;
int64_t g_RerunThreshold = 0;

static uint64_t g_handlerCallCount = 0;
static uint8_t g_cornerBits = 0;
// Numbers the walks of the whole tree (never 0, the value of a new record).
static uint64_t g_walkSerial = 0;

int CmdDefault() {
  ReportScriptError(900050, 1);
  return -1;
}

int CmdNop() { return 0; }

ScriptThreadRecord* AttachThreadRecord(ObjectNode* node) {
  ScriptThreadRecord* r = (ScriptThreadRecord*)calloc(1, sizeof(ScriptThreadRecord));
  BlockFrame* b = (BlockFrame*)calloc(1, sizeof(BlockFrame));
  CallFrame* c = (CallFrame*)calloc(1, sizeof(CallFrame));
  CountedLoopFrame* l = (CountedLoopFrame*)calloc(1, sizeof(CountedLoopFrame));
  if (!r || !b || !c || !l) {
    free(r);
    free(b);
    free(c);
    free(l);
    ReportError(100010, 1);
    return nullptr;
  }
  r->blockFrames[0] = b;
  r->callFrames[0] = c;
  r->loopFrames[0] = l;
  r->runFlagA = 1;
  r->runFlagB = 1;
  if (node) node->extension = r;
  return r;
}

int AttachStandingThreadRecords(ObjectNode* root) {
  if (!AttachThreadRecord(root)) return 1;
  ObjectNode* group = CreateObjectNode(root, "", 1, 100);
  ObjectNode* system = group && AttachThreadRecord(group) ? CreateObjectNode(root, "SYSTEM", 0, 100) : nullptr;
  ScriptThreadRecord* r = system ? AttachThreadRecord(system) : nullptr;
  if (!r) return 1;
  r->systemThread = 1;
  return 0;
}

void FreeThreadRecords(ObjectNode* node) {
  if (!node) return;
  for (ObjectNode* c = node->firstChild; c; c = c->nextSibling) FreeThreadRecords(c);
  ScriptThreadRecord* r = (ScriptThreadRecord*)node->extension;
  if (!r) return;
  for (auto* f : r->blockFrames) free(f);
  for (auto* f : r->callFrames) {
    if (!f) continue;
    for (int k = 0; k < kThreadParamCount; ++k) {
      free(f->received.strings[k]);
      free(f->returned.strings[k]);
    }
    free(f);
  }
  for (auto* f : r->loopFrames) free(f);
  for (auto* s : r->stringParams) free(s);
  free(r);
  node->extension = nullptr;
}

void FreeThreadNodeTree(ObjectNode* node) {
  FreeThreadRecords(node);
  FreeObjectNodeTree(node);
}

int EnsureThreadFrames(ScriptThreadRecord* r, int blockDepth, int loopDepth) {
  for (int k = 0; k <= blockDepth && k < kBlockFrameMax; ++k)
    if (!r->blockFrames[k] && !(r->blockFrames[k] = (BlockFrame*)calloc(1, sizeof(BlockFrame)))) goto fail;
  for (int k = 0; k <= loopDepth && k < kLoopFrameMax; ++k)
    if (!r->loopFrames[k] && !(r->loopFrames[k] = (CountedLoopFrame*)calloc(1, sizeof(CountedLoopFrame)))) goto fail;
  return 0;
fail:
  ReportError(100010, 1);
  return -1;
}

void BindThreadToFile(ScriptThreadRecord* r, uint16_t file) {
  const ScriptCode* code = g_ScriptCodeTable[file];
  r->handlerTables = code->handlerTables;
  r->operands = code->operands;
  r->argCounts = code->argCounts;
  r->firstArgs = code->firstArgs;
  r->exprArea = code->exprArea;
  r->exprSize = code->exprSize;
  SetEvalCodeArea(code->exprArea, code->exprSize);
  r->lineTable = code->lineTable;
  r->assignPlans = code->assignPlans;
  r->decoded = code->decoded;
  r->instructionCount = code->instructionCount;
  r->scriptFile = file;
}

void ApplyPendingTextReset(ScriptThreadRecord* r) {
  if (!r->textResetRequest) return;
  r->textResetRequest = 0;
  if (g_VmHost.resetTextStream) g_VmHost.resetTextStream();
}


int PausedCommandGate() {
  while (InactivePauseActive()) {
    if (!g_VmHost.pausedGateWait) break;
    if (g_VmHost.pausedGateWait() != 0 || g_StopFlag) return 1;
  }
  const ScriptThreadRecord* t = g_CurrentThread;
  if (g_CurrentInstruction >= t->instructionCount) return CmdDefault();
  return t->handlerTables[1][g_CurrentInstruction]();
}

static void CheckCorners() {
  int32_t x, y;
  if (!g_VmHost.cursorPosition || !g_VmHost.cursorPosition(&x, &y)) return;
  int32_t w = g_DesktopWidth, h = g_DesktopHeight;
  if (x <= 8 && y <= 8)
    g_cornerBits |= 1;
  else if (x <= 8 && y >= h - 9)
    g_cornerBits |= 2;
  else if (x >= w - 9 && y <= 8)
    g_cornerBits |= 4;
  else if (x >= w - 9 && y >= h - 9)
    g_cornerBits |= 8;
  if (g_cornerBits == 15) {
    g_cornerBits = 0;
    if (g_VmHost.cornerStopQuestion && g_VmHost.cornerStopQuestion()) SetStopFlag();
  }
}

// One loop per setting of the developer switch, so that the usual one tests
// nothing for the corner check. The result stays in a register while the
// thread runs (no handler reads the global copy); the global gets the one
// that ended the run, for error reports and the code after it.
template <bool kDiagnostics>
static void RunThreadLoop(ScriptThreadRecord* t) {
  int32_t result;
  for (;;) {
    uint32_t pc = t->pc;
    g_CurrentInstruction = pc;
    // Running off the end of the code (or a jump past it) is an error, not a
    // call through memory beyond the handler table. A record bound to no
    // code has no instructions (BindThreadToFile sets the tables and the
    // count together).
    if (pc >= t->instructionCount) {
      ReportScriptError(900050, 1);
      result = -1;
      break;
    }
    t->pc = pc + 1;
    // The decoded form unless the inactive-window pause is on (asked before
    // every instruction, so read in place rather than through a call); the
    // pause takes the gate of table 0.
    if (__builtin_expect(InactivePauseActive(), 0)) {
      result = t->handlerTables[0][pc]();
    } else {
      const DecodedInstruction& d = t->decoded[pc];
      result = d.run(t, d.operand);
    }
    if (kDiagnostics && (++g_handlerCallCount & 1023) == 0) CheckCorners();
    // One test for both reasons to stop: the result's low byte and the stop flag.
    if (((uint32_t)result & 0xFF) | g_StopFlag) break;
  }
  g_LastHandlerResult = result;
}

static void RunThread(ScriptThreadRecord* t) {
  g_LastHandlerResult = 0;
  SetEvalCodeArea(t->exprArea, t->exprSize);
  if (g_StopFlag) return;
  if (g_EngineConfig.developerSwitch != 0)
    RunThreadLoop<true>(t);
  else
    RunThreadLoop<false>(t);
}

int RunScriptThreads(ObjectNode* parent) {
  if (!parent) return 0;
  if (parent == g_ThreadTree) ++g_walkSerial;
  for (int64_t pos = parent->childCount; pos >= 1; --pos) {
    ObjectNode* child = GetNthChild(parent, pos);
    if (!child) continue;
    if (g_RerunRequest == 0 && g_RerunThreshold != 0) {
      if (child->z > g_RerunThreshold) continue;
      g_RerunThreshold = 0;
    }
    ScriptThreadRecord* t = (ScriptThreadRecord*)child->extension;
    if (!t || (t->runFlagA & t->runFlagB) == 0) continue;
    // A thread that deleted a sibling below it moves down one position and
    // is met again: it runs once per pass.
    if (t->walkSerial == g_walkSerial) continue;
    if (child->group) {
      RunScriptThreads(child);
      continue;
    }
    g_CurrentThread = t;
    g_CurrentThreadNode = child;
    t->passStamp = (int64_t)g_RunnerPassCounter;
    t->walkSerial = g_walkSerial;
    ApplyPendingTextReset(t);
    if (t->waitFrames) t->waitFrames--;
    if (t->waitDeadline && (int32_t)(t->waitDeadline - ClockMs()) <= 0) t->waitDeadline = 0;
    if (t->waitFrames || t->waitDeadline) continue;
    RunThread(t);
    if (g_StopFlag) break;
    // A thread that deleted the group being walked ends the walk of it.
    if (ThreadNodeDetached(parent)) break;
  }
  return 0;
}
