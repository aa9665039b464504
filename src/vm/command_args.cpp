/*
 * Turns the argument records of the current instruction into numbers, texts or raw expression
 * pointers in the one global ArgumentSlots. Both fetch functions run the same decoder, which looks
 * up a record's type and check code in the command's definition, evaluates the expression and
 * tests the value. Decoding stops at the first error, which is reported and returned as -1. A
 * fetch overwrites the slots of the one before, so a handler has to use its arguments before
 * another fetch runs.
 */
#include "vm/command_args.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "vm/engine_config.h"
#include "vm/evaluator.h"
#include "vm/script_thread.h"
#include "vm/table_files.h"
#include <cstdlib>
#include <cstring>

ArgumentSlotsRecord ArgumentSlots;

// Both bounds are inclusive.
struct CheckRange {
  int64_t lo, hi;
};
// Codes 3..25: ranges compared on the low 32 bits as unsigned numbers.
static const CheckRange kCheckRangeTable[29] = {
    {0, 0},     {0, 0},    {0, 0},    {0, 1},      {0, 2},    {0, 3},         {1, 3},       {0, 4},
    {0, 8},     {1, 8},    {0, 15},   {0, 18},     {0, 256},  {1, 256},       {0, 512},     {0, 1024},
    {1, 1024},  {128, 1024}, {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192},      {16, 8192},   {128, 8192},
    {-1, 0xFFFFFF}, {0, 0xFFFFFF}, {0, 0}, {0, 0}, {0, 3}};

uint32_t CheckArgumentValue(uint8_t code, int64_t value, int64_t* lo, int64_t* hi) {
  if (code == 0 || code > 28) return 0;
  if (code == 1) {
    *lo = 0;
    return value >= 0 ? 0 : 101010;
  }
  if (code == 2) {
    *lo = 1;
    return value >= 1 ? 0 : 101010;
  }
  if (code == 28) {
    *lo = 0;
    *hi = 3;
    return value < 0 ? 101220 : value > 3 ? 101210 : 0;
  }
  // A negative value becomes a large unsigned one and so fails the plain ranges: for code 9 (1 to
  // 8), -1 turns into 4294967295.
  uint32_t low = (uint32_t)value;
  // Codes 24 and 25 return without touching lo and hi, so the caller has to give both a starting
  // value.
  if (code == 24) return (low == 0xFFFFFFFFu || low <= 0xFFFFFF) ? 0 : 101020;
  if (code == 25) return low <= 0xFFFFFF ? 0 : 101030;
  int64_t l = kCheckRangeTable[code].lo, h = kCheckRangeTable[code].hi;
  if (code == 26 || code == 27) {
    // The main window's client size now, which follows every resize.
    l = 0;
    h = (int64_t)(code == 26 ? g_ScreenGeometry.clientWidth : g_ScreenGeometry.clientHeight) - 1;
  }
  *lo = l;
  *hi = h;
  // A client width of 0 gives h = -1, which the unsigned comparison below would take as no upper
  // limit at all.
  if (h < 0) return 101000;
  return (low >= (uint64_t)l && low <= (uint64_t)h) ? 0 : 101000;
}

static int ReportCheck(int slot, int id, uint32_t error, int64_t value, int64_t lo, int64_t hi) {
  const char* cmd = CommandName(slot);
  const char* arg = ArgumentName(slot, id);
  long long v = value;
  switch (error) {
    case 101000: ReportScriptErrorF(error, 1, cmd, arg, v, (int)lo, (int)hi); break;
    case 101010: ReportScriptErrorF(error, 1, cmd, arg, v, (int)lo); break;
    case 101210: ReportScriptErrorF(error, 1, cmd, arg, v, 3); break;
    default: ReportScriptErrorF(error, 1, cmd, arg, v); break;
  }
  return -1;
}

static int Decode(int slot, bool forCall) {
  ArgumentSlotsRecord& a = ArgumentSlots;
  // Only the ids of the previous decode can be set: clear just those.
  for (int s = 1; s <= a.argCount; ++s) a.idMap[a.slots[s].id] = 0;
  ScriptThreadRecord* t = g_CurrentThread;
  // Reset before the early return, so that a fetch without a valid instruction succeeds with no
  // arguments present.
  a.argCount = 0;
  if (!t || !t->argCounts || g_CurrentInstruction >= t->instructionCount) return 0;
  int count = t->argCounts[g_CurrentInstruction];
  const ArgumentRecord* rec = t->firstArgs[g_CurrentInstruction];
  const CommandDefinition* def = (slot >= 0 && slot < kCommandSlotCount) ? &CommandDefinitions[slot] : nullptr;
  a.argCount = count;
  for (int s = 1; s <= count; ++s) {
    const ArgumentRecord& r = rec[s - 1];
    ArgumentSlot& out = a.slots[s];
    out.id = r.id;
    out.exprType = r.exprType;
    out.extra = r.extra;
    out.length = r.length;
    out.offset = r.offset;
    // When an id occurs twice, the later record wins.
    a.idMap[r.id] = (uint8_t)s;
    // An id the command does not define is decoded as "nothing to evaluate".
    uint8_t type = 3, check = 0;
    if (def && r.id < def->argCount) {
      type = def->argTypes[r.id];
      check = def->argChecks[r.id];
    }
    // A pre-resolved goto keeps a label number where the length was.
    if (r.length >= kResolvedGotoBase) type = 3;
    const uint8_t* expr = RecordCode(t->exprArea, t->exprSize, r.offset);
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32
    // bits and pass.
    if (type <= 2 && (uint64_t)r.offset + r.length > t->exprSize) {
      ReportScriptError(900030, 1);
      return -1;
    }
    if (type == 0) {
      out.value = EvalIntTable[r.exprType](expr, r.length);
    } else if (type == 1) {
      // The buffer belongs to the slot position, not to the argument id, and is reused by later
      // fetches.
      if (!out.text) {
        out.text = (char*)malloc(kEvalStringSize);
        if (!out.text) {
          ReportError(100010, 1);
          return -1;
        }
        out.text[0] = 0;
      }
      if (forCall)
        EvalToString(out.text, expr, r.length);
      else
        EvalStringTable[r.exprType](out.text, expr, r.length);
    } else if (type == 2) {
      out.raw = expr;
    }
    if (type == 0 || type == 1) {
      // g_Eval is shared by the evaluations, so the reference is copied out before the next
      // argument can replace it.
      out.refVariable = g_Eval.refVariable;
      out.refElement = g_Eval.refElement;
      out.refFlag = g_Eval.refFlag;
    }
    int64_t lo = 0, hi = 0;
    uint32_t error = CheckArgumentValue(check, out.value, &lo, &hi);
    if (error) return ReportCheck(slot, r.id, error, out.value, lo, hi);
  }
  return 0;
}

int FetchCommandArgs(int slot) { return Decode(slot, false); }
int FetchCommandArgsForCall(int slot) { return Decode(slot, true); }
