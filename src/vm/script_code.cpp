#include "vm/script_code.h"
#include "core/error_report.h"
#include "files/decoding_tables.h"
#include "files/hashes.h"
#include "vm/declare_assign.h"
#include "vm/engine_config.h"
#include "vm/evaluator.h"
#include "vm/flow_control.h"
#include "vm/host_commands.h"
#include "vm/table_files.h"
#include "vm/thread_commands.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

CommandHandler CommandTable[kCommandSlotCount];
ScriptCode** g_ScriptCodeTable = nullptr;
uint32_t g_ScriptFileCount = 0;
LabelRecord* g_LabelTable = nullptr;
uint32_t g_LabelCount = 0;
uint32_t g_LabelBucketStarts[256];

const CommandBindingSet* const* g_CommandBindingSets = nullptr;
size_t g_CommandBindingSetCount = 0;

void InitCommandTable() {
  for (auto& h : CommandTable) h = CmdDefault;
  for (size_t set = 0; set < g_CommandBindingSetCount; ++set) {
    const CommandBindingSet* s = g_CommandBindingSets[set];
    for (size_t k = 0; k < s->count; ++k) CommandTable[s->bindings[k].slot] = s->bindings[k].handler;
  }
  BindHostCommands();
}

void FreeScriptCode(ScriptCode* code) {
  if (!code) return;
  free(code->handlerTables[0]);  // one block for all per-instruction tables
  free(code->assignPlanStore);
  free(code->args);
  free(code->fileData);
  free(code);
}

static ScriptCode* Refuse(ScriptCode* code, uint8_t* data, const char* name) {
  if (code) {
    code->fileData = nullptr;
    FreeScriptCode(code);
  }
  free(data);
  ReportErrorF(104010, 1, name);
  return nullptr;
}

// Label names of constant jumps are resolved once at load; an expression
// that uses a variable (error flag) or names no label stays unresolved.
static int ResolveLabelExpression(const ScriptCode* code, const ArgumentRecord& r) {
  static char label[kEvalStringSize];
  label[0] = 0;
  if ((uint64_t)r.offset + r.length > code->exprSize) return -1;
  g_Eval.errorFlag = 0;
  int len = EvalToString(label, code->exprArea + r.offset, r.length);
  if (g_Eval.errorFlag || len <= 0) return -1;
  return FindLabel(label, (size_t)len);
}

// An instruction without a direct form: the handler in its table slot, read
// when it runs (whatever was bound there after the load).
static int RunTableSlot(ScriptThreadRecord*, void* slot) { return (*(CommandHandler*)slot)(); }

static void DecodeInstructions(ScriptCode* code) {
  for (uint32_t k = 0; k < code->instructionCount; ++k) {
    CommandHandler h = code->handlerTables[1][k];
    DecodedInstruction d = {RunTableSlot, &code->handlerTables[1][k]};
    if (h == CmdAssign && code->assignPlans[k]->entry)
      d = {code->assignPlans[k]->entry, code->assignPlans[k]};
    else if (h == CmdLoopEnd)
      d = {RunLoopEnd, nullptr};
    code->decoded[k] = d;
  }
  // An "=" assignment with a plan takes the step to the instruction after
  // it itself, into that one's own direct form (read here before it is
  // replaced in turn), so one runner step never runs more than two. Not
  // with the developer switch on: its corner check counts the runner's
  // steps, one per instruction.
  if (g_EngineConfig.developerSwitch != 0) return;
  for (uint32_t k = 0; k + 1 < code->instructionCount; ++k) {
    AssignPlan* p = code->assignPlans[k];
    if (code->decoded[k].operand != p || !p->entryThenNext) continue;
    p->next = code->decoded[k + 1].run;
    p->nextOperand = code->decoded[k + 1].operand;
    code->decoded[k].run = p->entryThenNext;
  }
}

ScriptCode* ParseScriptCode(uint8_t* data, size_t size, const char* name) {
  if (!data || size < kCodeSections) return Refuse(nullptr, data, name);
  uint32_t count = ReadU32(data + kCodeInstructionCount);
  uint64_t s[4];
  for (int k = 0; k < 4; ++k) s[k] = ReadU32(data + kCodeSectionSizes + 4 * k);
  if (kCodeSections + s[0] + s[1] + s[2] + s[3] > size) return Refuse(nullptr, data, name);
  if (s[0] < (uint64_t)count * kInstructionSize || s[3] < (uint64_t)count * 4) return Refuse(nullptr, data, name);
  uint8_t* sec[4];
  sec[0] = data + kCodeSections;
  for (int k = 1; k < 4; ++k) sec[k] = sec[k - 1] + s[k - 1];
  for (int k = 0; k < 4; ++k) ScrambleSection(sec[k], (size_t)s[k], ScriptSectionKey);

  ScriptCode* code = (ScriptCode*)calloc(1, sizeof(ScriptCode));
  if (!code) {
    free(data);
    ReportError(100010, 1);
    return nullptr;
  }
  code->fileData = data;
  code->fileSize = (uint32_t)size;
  code->instructionCount = count;
  code->exprArea = sec[2];
  code->exprSize = (uint32_t)s[2];
  // Argument records and the line table are copied into aligned arrays: the
  // expression section before the line table may have any length.
  uint64_t recordCount = s[1] / kArgumentRecordSize;
  size_t n = count ? count : 1;
  size_t block = n * (2 * sizeof(CommandHandler) + sizeof(ArgumentRecord*) + sizeof(AssignPlan*) +
                      sizeof(DecodedInstruction) + sizeof(uint32_t) + sizeof(uint16_t) + 1);
  uint8_t* mem = (uint8_t*)calloc(1, block);
  code->args = (ArgumentRecord*)calloc(recordCount ? recordCount : 1, sizeof(ArgumentRecord));
  if (!mem || !code->args) {
    free(mem);
    code->fileData = nullptr;
    FreeScriptCode(code);
    free(data);
    ReportError(100010, 1);
    return nullptr;
  }
  code->handlerTables[0] = (CommandHandler*)mem;
  code->handlerTables[1] = code->handlerTables[0] + n;
  code->firstArgs = (const ArgumentRecord**)(code->handlerTables[1] + n);
  code->assignPlans = (AssignPlan**)(code->firstArgs + n);
  code->decoded = (DecodedInstruction*)(code->assignPlans + n);
  uint32_t* lines = (uint32_t*)(code->decoded + n);
  code->lineTable = lines;
  code->operands = (uint16_t*)(lines + n);
  code->argCounts = (uint8_t*)(code->operands + n);
  for (uint64_t r = 0; r < recordCount; ++r) {
    const uint8_t* p = sec[1] + r * kArgumentRecordSize;
    ArgumentRecord& a = code->args[r];
    a.id = p[0];
    a.spare = p[1];
    a.exprType = p[2];
    a.extra = p[3];
    a.length = ReadU32(p + 4);
    a.offset = ReadU32(p + 8);
    // The type and offset bytes are checked where a record is evaluated
    // (the type by the evaluator tables, the span by the evaluator): a jump
    // record keeps an instruction index in its length and may hold anything
    // in the other fields.
  }
  uint64_t used = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* ins = sec[0] + (size_t)k * kInstructionSize;
    uint8_t slot = ins[0], argc = ins[1];
    if (used + argc > recordCount) return Refuse(code, data, name);
    code->firstArgs[k] = code->args + used;
    used += argc;
    code->argCounts[k] = argc;
    code->operands[k] = ReadU16(ins + 2);
    code->handlerTables[0][k] = PausedCommandGate;
    code->handlerTables[1][k] = slot < kCommandSlotCount ? CommandTable[slot] : CmdDefault;
    lines[k] = ReadU32(sec[3] + 4 * (size_t)k);
  }
  InitExprOpcodeTable(0);
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t slot = sec[0][(size_t)k * kInstructionSize];
    ArgumentRecord* first = code->args + (code->firstArgs[k] - code->args);
    if (slot == kGotoSlot && code->argCounts[k] >= 1) {
      int label = ResolveLabelExpression(code, first[0]);
      if (label >= 0) first[0].length = kResolvedGotoBase + (uint32_t)label;
    } else if (slot == kGosubSlot) {
      for (int a = 0; a < code->argCounts[k]; ++a) {
        ArgumentRecord& r = first[a];
        if (r.id != 0) continue;
        r.exprType = 0;
        r.extra = 0;
        int label = ResolveLabelExpression(code, r);
        // The label number must fit the 16 bits the call reads back.
        if (label > 0 && label <= 0xFFFF) {
          r.exprType = (uint8_t)label;
          r.extra = (uint8_t)(label >> 8);
        }
      }
    }
  }
  InitExprOpcodeTable(1);
  // The label resolution above is done with the records: the assignments
  // are checked once here instead of at every run.
  uint32_t assignments = 0;
  for (uint32_t k = 0; k < count; ++k) assignments += sec[0][(size_t)k * kInstructionSize] == 53;
  code->assignPlanStore = (AssignPlan*)calloc(assignments ? assignments : 1, sizeof(AssignPlan));
  if (!code->assignPlanStore) {
    code->fileData = nullptr;
    FreeScriptCode(code);
    free(data);
    ReportError(100010, 1);
    return nullptr;
  }
  BuildAssignPlans(code->firstArgs, code->argCounts, sec[0], kInstructionSize, count, code->exprArea, code->exprSize,
                   code->assignPlans, code->assignPlanStore);
  DecodeInstructions(code);
  return code;
}

int LoadScriptCode(uint32_t file) {
  if (!g_ScriptCodeTable || file >= g_ScriptFileCount) {
    char name[32];
    snprintf(name, sizeof name, kScriptCodeNameFormat, (int)file);
    ReportErrorF(104060, 1, name);
    return 0;
  }
  if (g_ScriptCodeTable[file]) return 1;
  char name[32];
  snprintf(name, sizeof name, kScriptCodeNameFormat, (int)file);
  uint8_t* data;
  uint32_t size;
  if (ReadCompiledFile(name, &data, &size) != 0) return 0;
  ScriptCode* code = ParseScriptCode(data, size, name);
  if (!code) return 0;
  g_ScriptCodeTable[file] = code;
  if (CreateDeclaredVariables((int)file) != 0) return 0;
  return 1;
}

int FindLabel(const char* name, size_t length) {
  if (!g_LabelTable) return -1;
  uint32_t h = MurmurHash2(name, length);
  for (uint32_t i = g_LabelBucketStarts[h >> 24]; i < g_LabelCount; ++i) {
    const LabelRecord& l = g_LabelTable[i];
    if (l.hash == h && strnlen(l.name, length + 1) == length && memcmp(l.name, name, length) == 0) return (int)i;
  }
  return -1;
}

int CheckLabelTarget(uint32_t label) {
  if (label >= g_LabelCount) {
    ReportErrorF(104010, 1, kKzlName);
    return -1;
  }
  const LabelRecord& l = g_LabelTable[label];
  if (l.file >= g_ScriptFileCount) {
    ReportErrorF(104010, 1, kKzlName);
    return -1;
  }
  if (!LoadScriptCode(l.file)) return -1;
  if (l.target >= g_ScriptCodeTable[l.file]->instructionCount) {
    ReportErrorF(104010, 1, kKzlName);
    return -1;
  }
  return 0;
}
