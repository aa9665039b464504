// Compiled script code: the command table binding command slots to their
// handlers, the per-file code loaded from "kzbin\kzt%05d.qbn" (descrambled,
// bound, with constant labels pre-resolved and every instruction decoded
// into the form the runner calls) and the label lookup.
#pragma once
#include <cstddef>
#include <cstdint>
#include "vm/assign_plans.h"
#include "vm/kzbin_format.h"
#include "vm/script_thread.h"

extern CommandHandler CommandTable[kCommandSlotCount];

// One command slot and its handler.
struct CommandBinding {
  int slot;
  CommandHandler handler;
};
// One floor's commands: each floor that has commands keeps its bindings on
// its own floor (vm/vm_command_bindings.h, media/..., text/..., image/...,
// and the roof's Windows-only ones).
struct CommandBindingSet {
  const CommandBinding* bindings;
  size_t count;
};
// The sets of commands this engine has, handed over when the program wires
// its parts (app/command_table.h: every floor's set, in order) or by a test
// program that runs scripts at one floor (only the sets it links).
extern const CommandBindingSet* const* g_CommandBindingSets;
extern size_t g_CommandBindingSetCount;
// Fills the table: CmdDefault everywhere, then the handed sets' bindings in
// their order, then the host's commands.
void InitCommandTable();

struct ScriptCode {
  uint32_t instructionCount;
  CommandHandler* handlerTables[2];
  uint16_t* operands;
  uint8_t* argCounts;
  const ArgumentRecord** firstArgs;
  ArgumentRecord* args;  // every argument record, decoded and aligned
  const uint8_t* exprArea;
  uint32_t exprSize;
  const uint32_t* lineTable;
  AssignPlan** assignPlans;  // per instruction: its plan, or null
  AssignPlan* assignPlanStore;
  // Per instruction: the handler-table slot the runner calls, or the direct
  // form of a command that has one (an assignment with a plan, LOOP END),
  // chosen when the handler bound to the slot is that command's own.
  DecodedInstruction* decoded;
  uint8_t* fileData;  // owns everything the tables point into
  uint32_t fileSize;
};

extern ScriptCode** g_ScriptCodeTable;  // one slot per script file
extern uint32_t g_ScriptFileCount;

// 1 when the file's code is loaded (now or before), 0 after a report.
int LoadScriptCode(uint32_t file);
// The code is loaded from inside handlers (goto, gosub, thread start): its
// label pre-resolution runs the evaluator, so handlers take what they need
// from the evaluator and ArgumentSlots before they load a file.
// The parser under LoadScriptCode: takes ownership of data (freed on
// failure). Returns the record or null after reporting 104010 naming name.
ScriptCode* ParseScriptCode(uint8_t* data, size_t size, const char* name);
void FreeScriptCode(ScriptCode* code);

struct LabelRecord {
  char* name;
  uint32_t hash;
  uint32_t target;
  uint16_t file;
  uint8_t blockDepth;
  uint8_t loopDepth;
};
extern LabelRecord* g_LabelTable;
extern uint32_t g_LabelCount;
extern uint32_t g_LabelBucketStarts[256];

// Label number, or -1.
int FindLabel(const char* name, size_t length);
// A label whose file is in the list and whose target lies inside that file's
// code (loads the file). 0, or -1 after a report (104010 for the label file).
int CheckLabelTarget(uint32_t label);
