#include "vm/declare_assign.h"
#include "core/window_events.h"
#include "core/error_report.h"
#include "scene/object_tree.h"
#include "vm/assign_plans.h"
#include "vm/command_args.h"
#include "vm/kzbin_format.h"
#include "vm/evaluator.h"
#include "vm/script_code.h"
#include "vm/script_thread.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include <cstdlib>
#include <cstring>


constexpr int kOperatorCount = 9;
constexpr uint8_t kOpSet = 0, kOpAppend = 1, kOpSubtract = 2, kOpMultiply = 3, kOpDivide = 4;

// Each command keeps its own work buffer, allocated on first use.
static char* WorkBuffer(char** buffer) {
  if (!*buffer) {
    *buffer = (char*)malloc(kEvalStringSize);
    if (!*buffer) {
      ReportError(100010, 1);
      return nullptr;
    }
  }
  (*buffer)[0] = 0;  // a numeric result leaves the buffer as it was
  return *buffer;
}

static int Fatal(uint32_t code) {
  ReportScriptError(code, 1);
  return -1;
}

// The current instruction's argument records, or null when it has fewer
// than the command needs (a damaged file).
static const ArgumentRecord* Records(int needed) {
  const ScriptThreadRecord* t = g_CurrentThread;
  if (!t || !t->argCounts || g_CurrentInstruction >= t->instructionCount) return nullptr;
  if (t->argCounts[g_CurrentInstruction] < needed) {
    ReportScriptError(900030, 1);
    return nullptr;
  }
  return t->firstArgs[g_CurrentInstruction];
}

static inline const uint8_t* ExprOf(const ArgumentRecord& r) {
  return RecordCode(g_CurrentThread->exprArea, g_CurrentThread->exprSize, r.offset);
}

// Evaluates a record for its reference result only; false after a report.
static bool EvaluateReference(const ArgumentRecord& r) {
  g_Eval.kind = (r.exprType >= 1 && r.exprType <= 4) ? r.exprType : 1;
  return RunExpression(ExprOf(r), r.length) == 0;
}

// ---------------------------------------------------------------- declarations

// Record 1 in declaration form names the variable and gives its sizes as
// indices. The old sizes come back when the new ones are refused, so that
// the element storage and the dimensions always agree.
static int Declare(int slot, int8_t type) {
  static char* stringBuffer = nullptr;
  if (FetchCommandArgs(slot) != 0) return -1;
  const ArgumentRecord* rec = Records(2);
  if (!rec) return -1;
  g_Eval.declarationMode = 1;
  bool ok = EvaluateReference(rec[0]);
  g_Eval.declarationMode = 0;
  if (!ok) return -1;
  uint32_t var = g_Eval.refVariable;
  VariableRecord* v = FindVariable(var);
  if (!v) return Fatal(108010);
  int count = g_Eval.indexCount;
  if (count > kMaxDimensions) return Fatal(107020);
  VariableRecord saved = *v;
  v->dimCount = (int8_t)count;
  for (int k = 0; k < kMaxDimensions; ++k) v->dims[k] = k < count ? (uint32_t)g_Eval.indices[k] : 0;
  const ArgumentRecord& init = rec[1];
  int result;
  if (type == kVarInt) {
    int64_t value = EvalIntTable[init.exprType](ExprOf(init), init.length);
    result = InitIntVariable(var, value);
  } else if (type == kVarFloat) {
    double value = EvalDoubleTable[init.exprType](ExprOf(init), init.length);
    result = InitFloatVariable(var, value);
  } else {
    char* buffer = WorkBuffer(&stringBuffer);
    if (!buffer) {
      result = -1;
    } else {
      int len = EvalToString(buffer, ExprOf(init), init.length);
      result = InitStringVariable(var, buffer, len > 0 ? (size_t)len : 0);
    }
  }
  if (result != 0 && v->elementCount == saved.elementCount && v->type == saved.type) {
    v->dimCount = saved.dimCount;
    memcpy(v->dims, saved.dims, sizeof v->dims);
  }
  return result != 0 ? -1 : 0;
}

int CmdVarDeclareInt() { return Declare(kVarDeclareIntSlot, kVarInt); }
int CmdVarDeclareFloat() { return Declare(kVarDeclareFloatSlot, kVarFloat); }
int CmdVarDeclareStr() { return Declare(kVarDeclareStrSlot, kVarString); }

// ---------------------------------------------------------------- script variables

static char* g_assignBuffer = nullptr;

// A text is a value of the wrong type for a number variable.
static inline bool ResultIsString() { return g_Eval.stack[0].str != 0; }

static int AssignStringElement(uint32_t var, int64_t elem, uint8_t op, const ArgumentRecord& value) {
  if (op != kOpSet && op != kOpAppend) return Fatal(101140);
  char* buffer = WorkBuffer(&g_assignBuffer);
  if (!buffer) return -1;
  int len = EvalStringTable[value.exprType](buffer, ExprOf(value), value.length);
  if (len < 0) len = 0;
  const VariableRecord& v = g_VariableTable[var];
  if (elem < 0 || elem >= v.elementCount) return 0;
  if (op == kOpSet) return StoreStringElement(var, elem, buffer, (size_t)len) != 0 ? -1 : 0;
  // The evaluated text's own length decides, not its expression's: the
  // joined text must fit the work buffer with its terminator.
  const char* current = v.strings[elem];
  size_t curLen = current ? strlen(current) : 0;
  if (curLen + (size_t)len >= (size_t)kEvalStringSize) return 0;
  memmove(buffer + curLen, buffer, (size_t)len + 1);
  memcpy(buffer, current, curLen);
  return StoreStringElement(var, elem, buffer, curLen + (size_t)len) != 0 ? -1 : 0;
}

static int AssignScriptVariable(uint32_t var, int64_t elem, bool whole, uint8_t op, const ArgumentRecord& value) {
  VariableRecord& v = g_VariableTable[var];
  const uint8_t* expr = ExprOf(value);
  if (whole) {
    switch (v.type) {
      case kVarInt: {
        int64_t n = EvalIntTable[value.exprType](expr, value.length);
        if (ResultIsString()) return Fatal(101140);
        return InitIntVariable(var, n) ? -1 : 0;
      }
      case kVarFloat: {
        double d = EvalDoubleTable[value.exprType](expr, value.length);
        if (ResultIsString()) return Fatal(101140);
        return InitFloatVariable(var, d) ? -1 : 0;
      }
      case kVarString: {
        char* buffer = WorkBuffer(&g_assignBuffer);
        if (!buffer) return -1;
        int len = EvalStringTable[value.exprType](buffer, expr, value.length);
        return InitStringVariable(var, buffer, len > 0 ? (size_t)len : 0) ? -1 : 0;
      }
      default: return Fatal(101140);
    }
  }
  switch (v.type) {
    case kVarInt: {
      int64_t n = EvalIntTable[value.exprType](expr, value.length);
      if (ResultIsString()) return Fatal(101140);
      IntAssignOpTable[op](var, elem, n);
      return 0;
    }
    case kVarFloat: {
      double d = EvalFloatTable[value.exprType](expr, value.length);
      if (ResultIsString()) return Fatal(101140);
      FloatAssignOpTable[op](var, elem, d);
      return 0;
    }
    case kVarString: return AssignStringElement(var, elem, op, value);
    default: return Fatal(101140);
  }
}

// ---------------------------------------------------------------- system variables

static CallFrame* CurrentCallFrame() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (!t || t->callDepth < 0 || t->callDepth >= kCallFrameMax) return nullptr;
  return t->callFrames[t->callDepth];
}

static int64_t ApplyIntOperator(int64_t cur, uint8_t op, int64_t value) {
  switch (op) {
    case 0: return value;
    case 1: return (int64_t)((uint64_t)cur + (uint64_t)value);
    case 2: return (int64_t)((uint64_t)cur - (uint64_t)value);
    case 3: return (int64_t)((uint64_t)cur * (uint64_t)value);
    case 4: return value == 0 ? cur : value == -1 ? (int64_t)(0 - (uint64_t)cur) : cur / value;
    case 5: return (value == 0 || value == -1) ? (value == 0 ? cur : 0) : cur % value;
    case 6: return cur & value;
    case 7: return cur | value;
    default: return cur ^ value;
  }
}

// A reference value names a script variable (high 32 bits) and its element.
static bool ReferencedVariable(int64_t ref, int8_t type, uint32_t* var, int64_t* elem, bool* typeOk) {
  *var = (uint32_t)((uint64_t)ref >> 32);
  *elem = (int64_t)(uint32_t)ref;
  const VariableRecord* v = FindVariable(*var);
  *typeOk = v && *var >= kFirstScriptVariable && v->type == type;
  return v && *var >= kFirstScriptVariable;
}

static void WriteInput(int kind, int32_t index, int64_t value) {
  if (g_VmHost.inputVariableWrite) g_VmHost.inputVariableWrite(kind, index, value);
}

// Joystick key codes for an element E: axes by joystick, buttons packed as
// joystick * 32 + button; false when E names no joystick key.
static bool JoystickAxisKey(int64_t joystick, uint32_t axis, int32_t* key) {
  if (joystick < 0 || joystick >= kJoystickMax) return false;
  *key = kJoystickKeyBase + kJoystickKeyStride * (int32_t)joystick + (int32_t)axis;
  return true;
}
static bool JoystickButtonKey(int64_t e, int32_t* key) {
  if (e < 0 || e >= kJoystickMax * 32) return false;
  *key = kJoystickButtonBase + kJoystickKeyStride * (int32_t)(e / 32) + (int32_t)(e % 32);
  return true;
}

static int AssignSystemInt(uint32_t id, int64_t elem, uint8_t op, int64_t value) {
  int32_t key;
  if (id == 15) {
    SetDroppedFileCount(value);
  } else if (id == 50) {
    uint32_t var;
    int64_t e;
    bool typeOk;
    if (!ReferencedVariable(elem, kVarInt, &var, &e, &typeOk) || !typeOk) return Fatal(108230);
    IntAssignOpTable[op](var, e, value);
  } else if (id == 53) {
    CallFrame* f = CurrentCallFrame();
    int count = f ? (f->received.intCount > kThreadParamCount ? kThreadParamCount : f->received.intCount) : 0;
    if (f && elem >= 1 && elem <= count) f->received.ints[elem - 1] = ApplyIntOperator(f->received.ints[elem - 1], op, value);
  } else if (id >= 117 && id <= 120) {
    uint8_t* events[4] = {&g_MaximiseEvent, &g_MinimiseEvent, &g_CloseEvent, &g_CaptionDoubleClickEvent};
    *events[id - 117] = (uint8_t)value;
  } else if (id == 132) {
    g_LastMenuChoice = (uint64_t)value;
  } else if (id == 145) {
    g_LastKey = (int32_t)value;
  } else if (id == 146) {
    g_MouseButtonLatch = (int32_t)value;
  } else if (id == 144) {
    if (elem >= 1 && elem < kKeyCodeCount) WriteInput(kWriteHoldCounter, (int32_t)elem, value);
  } else if (id >= 147 && id <= 275) {
    WriteInput(kWriteHoldCounter, g_KeyCodeTable[id - 147], value);
  } else if (id >= 276 && id <= 279) {
    if (JoystickAxisKey(elem, id - 276, &key)) WriteInput(kWriteHoldCounter, key, value);
  } else if (id == 280) {
    if (JoystickButtonKey(elem, &key)) WriteInput(kWriteHoldCounter, key, value);
  } else if (id >= 281 && id <= 409) {
    WriteInput(kWriteKeyState, g_KeyCodeTable[id - 281], value);
  } else if (id >= 410 && id <= 413) {
    if (JoystickAxisKey(elem, id - 410, &key)) WriteInput(kWriteKeyState, key, value);
  } else if (id == 414) {
    if (JoystickButtonKey(elem, &key)) WriteInput(kWriteKeyState, key, value);
  } else {
    return Fatal(101150);
  }
  return 0;
}

static int AssignSystemFloat(uint32_t id, int64_t elem, uint8_t op, double value) {
  if (id == 51) {
    uint32_t var;
    int64_t e;
    bool typeOk;
    if (!ReferencedVariable(elem, kVarFloat, &var, &e, &typeOk) || !typeOk) return Fatal(108230);
    FloatAssignOpTable[kOpSet](var, e, value);
  } else if (id == 54) {
    CallFrame* f = CurrentCallFrame();
    int count = f ? (f->received.floatCount > kThreadParamCount ? kThreadParamCount : f->received.floatCount) : 0;
    if (!f || elem < 1 || elem > count) return 0;
    double& p = f->received.floats[elem - 1];
    switch (op) {
      case kOpSet: p = value; break;
      case kOpAppend: p += value; break;
      case kOpSubtract: p -= value; break;
      case kOpMultiply: p *= value; break;
      case kOpDivide:
        if (value != 0.0) p /= value;
        break;
      default: break;
    }
  }
  return 0;
}

// Base paths are 256-byte buffers: a longer text is not stored.
static void SetBasePath(char* path, const char* text, size_t len) {
  if (len > 255) return;
  memcpy(path, text, len);
  path[len] = 0;
}

static int AssignSystemString(uint32_t id, int64_t elem, const ArgumentRecord& value) {
  char* buffer = WorkBuffer(&g_assignBuffer);
  if (!buffer) return -1;
  int n = EvalStringTable[value.exprType](buffer, ExprOf(value), value.length);
  size_t len = n > 0 ? (size_t)n : 0;
  if (id == 52) {
    uint32_t var;
    int64_t e;
    bool typeOk;
    if (!ReferencedVariable(elem, kVarString, &var, &e, &typeOk) || !typeOk) return Fatal(108230);
    StoreStringElement(var, e, buffer, len);
  } else if (id == 122 || id == 123) {
    if (g_VmHost.messageBufferWrite) g_VmHost.messageBufferWrite(id, buffer, len);
  } else if (id == 128) {
    SetBasePath(g_LayerBasePath, buffer, len);
  } else if (id == 131) {
    SetBasePath(g_MenuBasePath, buffer, len);
  } else {
    return Fatal(101150);
  }
  return 0;
}

static int AssignSystemVariable(uint32_t id, int64_t elem, uint8_t op, const ArgumentRecord& value) {
  const uint8_t* expr = ExprOf(value);
  switch (g_VariableTable[id].type) {
    case kVarInt: return AssignSystemInt(id, elem, op, EvalIntTable[value.exprType](expr, value.length));
    case kVarFloat: return AssignSystemFloat(id, elem, op, EvalFloatTable[value.exprType](expr, value.length));
    case kVarString: return AssignSystemString(id, elem, value);
    default: return 0;
  }
}

// ---------------------------------------------------------------- the common case

// Most assignments in loops are "vN = integer arithmetic on plain integer
// variables and literals": those run from the plans made when their file
// was loaded (assign_plans.h). Everything else takes the general way below,
// which also reports.

static inline bool PlainScriptVariable(const uint8_t* operand, uint32_t n, uint32_t* var) {
  if (n != 3 || operand[0] == 0x60 || operand[0] == '#') return false;
  *var = ReadU16(operand + 1);
  return *var >= kFirstScriptVariable && *var < g_VariableCount && g_VariableTable[*var].elementCount > 0;
}

// "vN" alone as the target: element 0 of a declared script variable. A
// record that runs past its section is left to the evaluator, which
// reports it, instead of reading the bytes after the section.
static inline bool FastTarget(const ArgumentRecord& r, uint32_t* var) {
  if (r.length != kExprHeader + 3 || (uint64_t)r.offset + r.length > g_CurrentThread->exprSize) return false;
  const uint8_t* e = ExprOf(r);
  return e[0] == kOpVariable && ReadU16(e + 1) == 3 &&
         PlainScriptVariable(e + kExprHeader, 3, var) && g_VariableTable[*var].type != kVarUndeclared;
}

int AssignGeneral(const ArgumentRecord* rec) {
  uint8_t op = rec[0].extra;
  uint32_t var;
  if (op < kOperatorCount && FastTarget(rec[0], &var)) return AssignScriptVariable(var, 0, false, op, rec[1]);
  if (!EvaluateReference(rec[0])) return -1;
  var = g_Eval.refVariable;
  int64_t elem = g_Eval.refElement;
  bool whole = g_Eval.refFlag != 0;
  if (op >= kOperatorCount) return Fatal(900030);
  if (var >= g_VariableCount) return Fatal(108010);
  if (var >= kFirstScriptVariable) return AssignScriptVariable(var, elem, whole, op, rec[1]);
  if (whole) return 0;
  return AssignSystemVariable(var, elem, op, rec[1]);
}

int AssignCurrentInstruction() {
  const ArgumentRecord* rec = Records(2);
  if (!rec) return -1;
  return AssignGeneral(rec);
}

// Handlers run from the runner (or its pause gate), which has made the
// thread current and checked the instruction against the code; bound code
// has a plan for every instruction.
int CmdAssign() { return RunAssignPlan(g_CurrentThread->assignPlans[g_CurrentInstruction]); }
