#include "vm/script_vm.h"
#include "core/error_report.h"
#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "scene/object_tree.h"
#include "vm/evaluator.h"
#include "vm/script_code.h"
#include "vm/script_thread.h"
#include "vm/small_commands.h"
#include "vm/table_files.h"
#include "vm/thread_commands.h"
#include "vm/variables.h"

static const char kSystemStartLabel[] = "SYSTEM_START";

bool CurrentScriptPosition(const char** file, int32_t* line) {
  const ScriptThreadRecord* t = g_CurrentThread;
  if (!t || !t->lineTable || g_CurrentInstruction >= t->instructionCount) return false;
  *file = ScriptFileName(t->scriptFile);
  *line = (int32_t)t->lineTable[g_CurrentInstruction];
  return true;
}

int StartScriptVM() {
  InitExprOpcodeTable(1);
  InitEvalTables();
  InitAssignOpTables();
  InitCommandSwitchTable();
  InitCommandTable();
  if (LoadErrorTexts() || LoadCommandDefinitions() || LoadVariableTableHeader() || LoadScriptFileList() ||
      LoadVariableDeclarations() || CreateDeclaredVariables(-1) || LoadLabelTable())
    return 1;
  int label = FindLabel(kSystemStartLabel, sizeof kSystemStartLabel - 1);
  if (label < 0) {
    ReportErrorF(108180, 1, kSystemStartLabel);
    return 1;
  }
  ObjectNode* node = FindObjectByPath(g_ThreadTree, "SYSTEM", 0);
  ScriptThreadRecord* t = node ? (ScriptThreadRecord*)node->extension : nullptr;
  if (!t) return -1;
  if (CheckLabelTarget((uint32_t)label) != 0) return 1;
  const LabelRecord& l = g_LabelTable[label];
  if (EnsureThreadFrames(t, l.blockDepth, l.loopDepth) != 0) return 1;
  BindThreadToFile(t, l.file);
  t->pc = l.target;
  t->blockDepth = (int8_t)(l.blockDepth & 0x7F);
  t->loopDepth = (int8_t)(l.loopDepth & 0x3F);
  return 0;
}

// A threshold is for the pass that follows the run-now request that set it.
// Clearing it at the end of every pass that asked for no further pass keeps
// it from holding back "SYSTEM" in every later frame when no thread at or
// below it was met.
int RunScriptPass() {
  // No handler runs between passes: what threads deleted can go now.
  ReleaseDeletedThreads();
  int r = RunScriptThreads(g_ThreadTree);
  if (g_RerunRequest == 0) g_RerunThreshold = 0;
  return r;
}

void ShutdownScriptVM() {
  g_CurrentThread = nullptr;
  g_CurrentThreadNode = nullptr;
  ReleaseDeletedThreads();
  FreeCompiledTables();
}
