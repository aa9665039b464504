// Script threads: the record each thread node of the thread tree carries,
// its block, call and counted-loop frames, and the runner's globals through
// which command handlers find the thread and instruction they serve.
#pragma once
#include <cstdint>
#include "vm/vm_host.h"
#include "core/engine_globals.h"
#include "core/key_states.h"
#include "vm/kzbin_format.h"

struct ObjectNode;
struct AssignPlan;

typedef int (*CommandHandler)();

struct ScriptThreadRecord;
// An instruction as the runner calls it while no pause holds: a handler that
// is handed its thread and what was resolved for it when the file loaded
// (an assignment's plan, a handler-table slot), so that the commands run
// most often do not look them up again on every step.
typedef int (*InstructionRun)(ScriptThreadRecord* thread, void* operand);
struct DecodedInstruction {
  InstructionRun run;
  void* operand;
};

constexpr int kBlockFrameMax = 128;
constexpr int kCallFrameMax = 64;
constexpr int kLoopFrameMax = 64;
constexpr int kThreadParamCount = 16;

struct BlockFrame {
  uint8_t savedLoopDepth;
  uint32_t start;
  uint32_t end;
};

struct CountedLoopFrame {
  uint8_t savedBlockDepth;
  uint32_t start;
  uint32_t end;
  int64_t counter;
  int64_t count;  // -1 = endless
};

struct CallParameters {
  int64_t ints[kThreadParamCount];
  double floats[kThreadParamCount];
  char* strings[kThreadParamCount];
  uint8_t intPresent[kThreadParamCount];
  uint8_t floatPresent[kThreadParamCount];
  uint8_t stringPresent[kThreadParamCount];
  uint8_t intCount, floatCount, stringCount;
};

struct CallFrame {
  uint8_t savedBlockDepth;
  uint8_t savedLoopDepth;
  uint32_t returnIndex;
  uint16_t returnFile;
  uint32_t callLine;
  CallParameters received;  // what this level was called with
  CallParameters returned;  // what the subroutine it called gave back
};

struct ScriptThreadRecord {
  int64_t passStamp;
  uint64_t walkSerial;  // the runner's walk that last met this thread
  uint8_t systemThread;
  uint8_t textResetRequest;
  uint32_t messageMarker[2];
  uint8_t runFlagA, runFlagB;
  uint32_t waitFrames;
  uint32_t waitDeadline;  // ClockMs value, 0 = none
  uint32_t pc;
  // Copies of the current file's code tables.
  CommandHandler* const* handlerTables;  // [2] tables of instructionCount handlers
  const uint16_t* operands;
  const uint8_t* argCounts;
  const ArgumentRecord* const* firstArgs;
  const uint8_t* exprArea;
  uint32_t exprSize;
  const uint32_t* lineTable;
  AssignPlan* const* assignPlans;  // the file's prepared assignments
  const DecodedInstruction* decoded;  // instructionCount entries
  uint32_t instructionCount;
  uint16_t scriptFile;
  int8_t blockDepth;
  BlockFrame* blockFrames[kBlockFrameMax];
  int8_t callDepth;
  CallFrame* callFrames[kCallFrameMax];
  int8_t loopDepth;
  CountedLoopFrame* loopFrames[kLoopFrameMax];
  int64_t intParams[kThreadParamCount];
  double floatParams[kThreadParamCount];
  char* stringParams[kThreadParamCount];
};

// The runner's globals, kept after each thread so that error reports and
// handlers find them.
extern ScriptThreadRecord* g_CurrentThread;
extern ObjectNode* g_CurrentThreadNode;
extern uint32_t g_CurrentInstruction;
extern int32_t g_LastHandlerResult;
// z threshold of a run-now pass (0 = none); set by the thread command.
extern int64_t g_RerunThreshold;

// The runner's step from one instruction to the next, taken by a direct
// form that runs the instruction after its own (an assignment that cannot
// fail nor move the program counter): nothing when the runner would stop or
// the pause holds (the runner meets them itself), else the next instruction
// through its direct form next.
inline int StepOnTo(ScriptThreadRecord* t, InstructionRun next, void* operand) {
  if (g_StopFlag | InactivePauseActive()) return 0;
  uint32_t pc = t->pc;
  g_CurrentInstruction = pc;
  t->pc = pc + 1;
  return next(t, operand);
}

// PausedCommandGate waits through g_VmHost.pausedGateWait, and the
// developer's corner check reads g_VmHost.cursorPosition (vm/vm_host.h).

ScriptThreadRecord* AttachThreadRecord(ObjectNode* node);
// The thread tree's standing records (the object trees call it through
// g_SceneHost.threadStanding): the root's record, the unnamed group and "SYSTEM",
// both z 100, each with its record. 0, or 1 after the report.
int AttachStandingThreadRecords(ObjectNode* root);
// Frees the thread records of a subtree (g_SceneHost.threadRecordsFree).
void FreeThreadRecords(ObjectNode* node);
// Frees a detached thread subtree with its thread records.
void FreeThreadNodeTree(ObjectNode* node);
int RunScriptThreads(ObjectNode* parent);
void ApplyPendingTextReset(ScriptThreadRecord* record);
int PausedCommandGate();
int CmdDefault();
int CmdNop();
// Copies a loaded file's tables into the record (file must be loaded).
void BindThreadToFile(ScriptThreadRecord* record, uint16_t file);
// Makes sure frames exist up to the given depths (zeroed). 0 or -1 (100010).
int EnsureThreadFrames(ScriptThreadRecord* record, int blockDepth, int loopDepth);
