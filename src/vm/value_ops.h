// The value operators of script arguments: an argument may set a property
// or add to, subtract from, multiply or divide its current value. Used by
// the layer command and by the movie, Flash and variable commands.
#pragma once
#include <cstdint>

enum ValueOperator : int {
  kValueOpSet = 0,
  kValueOpAdd = 1,
  kValueOpSubtract = 2,
  kValueOpMultiply = 3,
  kValueOpDivide = 4,
};

// Signed 64-bit with wrap-around; division truncates toward zero and a zero
// divisor (or an unknown operator) leaves the current value.
int64_t ApplyValueOp(int op, int64_t current, int64_t operand);
// As ApplyValueOp, but add is limited to maximum, subtract to minimum,
// multiply and divide to both. Set is never clamped.
int64_t ApplyValueOpClamped(int op, int64_t current, int64_t operand, int64_t minimum, int64_t maximum);
// As ApplyValueOp, but subtract, multiply and divide are held at minimum or
// above. Set and add are never clamped.
int64_t ApplyValueOpMin(int op, int64_t current, int64_t operand, int64_t minimum);
