// The expression evaluator: postfix bytecode run on one global value stack
// (not re-entrant), giving an integer, a double or a string, and naming the
// variable element the expression addressed so that commands can write back.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kEvalStackMax = 1024;
constexpr int kEvalStringSlots = 1024;  // slots 1..1023
constexpr int kEvalStringSize = 4096;
constexpr int kEvalBracketMax = 127;

// Kinds: 1 integer, 2 floating point, 3 string with integer arithmetic,
// 4 string with floating-point arithmetic.
struct EvalEntry {
  int64_t i;
  double f;
  uint16_t str;  // 0 = a number, else a string slot
};

struct EvalBracket {
  int32_t depth;  // stack depth at the opening
  uint32_t variable;
  uint8_t prefix;
};

struct EvalState {
  EvalEntry stack[kEvalStackMax];
  int32_t depth;
  char* strings[kEvalStringSlots];
  uint16_t stringLengths[kEvalStringSlots];
  uint16_t nextString;
  EvalBracket brackets[kEvalBracketMax];
  int32_t bracketDepth;
  int64_t indices[8];
  int32_t indexCount;
  int kind;
  // Reference result: reset to (0, -1) by every evaluation, so that a
  // literal never carries an earlier expression's target.
  uint32_t refVariable;
  int64_t refElement;
  uint8_t refPrefix;
  uint8_t refFlag;
  uint8_t declarationMode;
  uint8_t errorFlag;
  // Expression section of the code being run: an expression that starts
  // inside it must also end inside it. Argument records keep jump targets
  // in their length field, so the loader cannot refuse every long length.
  uintptr_t areaBegin, areaEnd;
};
extern EvalState g_Eval;

typedef int (*ExprOpHandler)(const uint8_t* operand, uint32_t length);
extern ExprOpHandler ExprOpcodeTable[256];
// mode 1 binds 'H', 'V', 'v' to the variable handlers; 0 to OpVariableRejected.
void InitExprOpcodeTable(int mode);

// Sets (or with null clears) the expression section that RunExpression
// bounds expressions starting inside it by.
void SetEvalCodeArea(const uint8_t* area, uint32_t size);
// True when an expression of length bytes at code stays inside the section.
bool ExprInsideCodeArea(const uint8_t* code, uint64_t length);
int RunExpression(const uint8_t* code, uint32_t length);
int64_t EvalToInt(const uint8_t* code, uint32_t length);
int64_t EvalFloatToInt(const uint8_t* code, uint32_t length);
double EvalIntToDouble(const uint8_t* code, uint32_t length);
double EvalToDouble(const uint8_t* code, uint32_t length);
// The buffer must hold kEvalStringSize bytes. A numeric result leaves it as
// it was and gives 0.
int EvalToString(char* buffer, const uint8_t* code, uint32_t length);
int EvalToStringFloat(char* buffer, const uint8_t* code, uint32_t length);
int PushStringValue(int position, const char* text, size_t length);

typedef int64_t (*EvalIntFn)(const uint8_t*, uint32_t);
typedef double (*EvalDoubleFn)(const uint8_t*, uint32_t);
typedef int (*EvalStringFn)(char*, const uint8_t*, uint32_t);
// Indexed by the argument's expression type 1..4 (0 and 5..255 fall back to
// type 1's entry so that a damaged type byte never calls through null).
// The code of an argument record in an expression section: an offset past
// the section (a record that is never meant to be evaluated may hold any)
// points at the section's end, where the evaluator refuses any expression.
inline const uint8_t* RecordCode(const uint8_t* area, uint32_t size, uint32_t offset) {
  return area + (offset <= size ? offset : size);
}

extern EvalIntFn EvalIntTable[256];
extern EvalDoubleFn EvalDoubleTable[256];
extern EvalDoubleFn EvalFloatTable[256];
extern EvalStringFn EvalStringTable[256];
void InitEvalTables();

// Assignment operators 0..8: = += -= *= /= %= &= |= ^=.
typedef void (*IntAssignOp)(uint32_t variable, int64_t index, int64_t value);
typedef void (*FloatAssignOp)(uint32_t variable, int64_t index, double value);
extern IntAssignOp IntAssignOpTable[9];
extern FloatAssignOp FloatAssignOpTable[9];
void InitAssignOpTables();
