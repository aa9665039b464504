/*
 * Runs the math command: the argument present among ids 4 to 22 selects the function, operands
 * come from ids 1 to 3, and the result goes to the variable element that argument 0 refers to. The
 * checks run in a fixed order and the first match returns, so if several selectors are present
 * only one takes effect. Operands are evaluated only after the choice, because the function
 * decides between floating-point and integer evaluation.
 */
#include "vm/math_command.h"
#include "files/hashes.h"
#include "vm/command_args.h"
#include "vm/evaluator.h"
#include "vm/int_expression_text.h"
#include "vm/mersenne.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include <cmath>
#include <cstring>

namespace {

constexpr int kOperandX = 1, kOperandY = 2, kText = 3;

// An operand is a raw expression only when the command's definition makes
// it one; otherwise its decoded value stands (a slot's raw pointer may be
// left from an earlier command). An absent operand is 0.
bool RawOperand(int id) {
  const CommandDefinition& def = CommandDefinitions[kMathFunctionSlot];
  // The id is checked against argCount before argTypes is indexed, and the raw pointer counts only
  // for type 2.
  return def.argTypes && id < def.argCount && def.argTypes[id] == 2 && Arg(id).raw;
}

double OperandDouble(int id, bool floatArithmetic) {
  if (!ArgPresent(id)) return 0.0;
  const ArgumentSlot& a = Arg(id);
  if (!RawOperand(id)) return (double)a.value;
  // This forces floating-point arithmetic throughout, whereas the table below picks the evaluator
  // by the expression's own type.
  if (floatArithmetic) return EvalToDouble(a.raw, a.length);
  return EvalDoubleTable[a.exprType](a.raw, a.length);
}

int64_t OperandInt(int id) {
  if (!ArgPresent(id)) return 0;
  const ArgumentSlot& a = Arg(id);
  if (!RawOperand(id)) return a.value;
  return EvalIntTable[a.exprType](a.raw, a.length);
}

typedef double (*UnaryFn)(double);
struct UnaryFunction {
  int id;
  UnaryFn fn;
  bool floatArithmetic;  // x always evaluated with floating-point arithmetic
};

// These wrappers give each function a single double signature, since the std names are overloaded
// and the tables need plain pointers.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Atan(double x) { return std::atan(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Abs(double x) { return std::fabs(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }

// In the command's order of precedence; 12 and 19 take two operands.
const UnaryFunction kUnaryBefore12[] = {{4, Sin, true},    {7, Cos, true},    {10, Tan, false},
                                        {5, Asin, false},  {8, Acos, false},  {6, Sinh, false},
                                        {9, Cosh, false},  {13, Tanh, false}, {11, Atan, false}};
// Kept apart from the first table because selector 12 is checked between them: with 12 and 14 both
// present, 12 wins, but 13 would win over 12.
const UnaryFunction kUnaryAfter12[] = {{14, Sqrt, false}, {15, Abs, false}, {16, Exp, false},
                                       {17, Log, false},  {18, Log10, false}};

void StoreDouble(double value) {
  const ArgumentSlot& to = Arg(0);
  // Without a destination the result is dropped, though the operands have been evaluated by then.
  if (!ArgPresent(0)) return;
  SetElementFromDouble(to.refVariable, to.refElement, value);
}

void StoreInt(int64_t value) {
  const ArgumentSlot& to = Arg(0);
  if (!ArgPresent(0)) return;
  SetNumberElement(to.refVariable, to.refElement, value);
}

}  // namespace

int CmdMathFunction() {
  if (FetchCommandArgs(kMathFunctionSlot) != 0) return -1;
  for (const UnaryFunction& f : kUnaryBefore12) {
    if (ArgPresent(f.id)) {
      StoreDouble(f.fn(OperandDouble(kOperandX, f.floatArithmetic)));
      return 0;
    }
  }
  if (ArgPresent(12)) {
    double x = OperandDouble(kOperandX, false);
    double y = OperandDouble(kOperandY, false);
    // X is the first argument of atan2, the numerator: x = 1 and y = 0 give half of pi.
    StoreDouble(std::atan2(x, y));
    return 0;
  }
  for (const UnaryFunction& f : kUnaryAfter12) {
    if (ArgPresent(f.id)) {
      // The absolute value of every operand type is |x| by its own
      // arithmetic (integer types in integer arithmetic).
      StoreDouble(f.fn(OperandDouble(kOperandX, false)));
      return 0;
    }
  }
  if (ArgPresent(19)) {
    double x = OperandDouble(kOperandX, false);
    double y = OperandDouble(kOperandY, false);
    StoreDouble(std::pow(x, y));
    return 0;
  }
  if (ArgPresent(20)) {
    int64_t x = OperandInt(kOperandX);
    int64_t y = OperandInt(kOperandY);
    // The random number is drawn before StoreInt looks for a destination, so the call happens even
    // when the result is dropped.
    StoreInt(MtRandomBetween(x, y));
    return 0;
  }
  if (ArgPresent(21)) {
    const char* text = ArgPresent(kText) ? ArgText(kText) : "";
    // The checksum covers the bytes before the terminator; an absent text counts as empty.
    StoreInt((int64_t)Crc32(text, strlen(text)));
    return 0;
  }
  if (ArgPresent(22)) {
    StoreInt(EvalIntExpressionText(ArgPresent(kText) ? ArgText(kText) : ""));
    return 0;
  }
  // With no selector present the command succeeds and leaves the destination untouched.
  return 0;
}
