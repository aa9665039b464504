/*
 * Computes the new value of a property or variable from its current value, an operand and an
 * operator code, in a plain form and two limited ones. The three functions share the wrapping
 * helpers and differ only in which results they limit. They keep no state.
 */
#include "vm/value_ops.h"

// Wrap-around arithmetic is done on the unsigned twins, where it is defined.
static int64_t WrapAdd(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
static int64_t WrapSub(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
static int64_t WrapMul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
// INT64_MIN / -1 traps on x86; its wrapped quotient is INT64_MIN itself.
static int64_t WrapDiv(int64_t a, int64_t b) { return b == -1 ? WrapSub(0, a) : a / b; }

// The zero test has to come before WrapDiv, which would divide by the operand.
int64_t ApplyValueOp(int op, int64_t current, int64_t operand) {
  switch (op) {
    case kValueOpSet: return operand;
    case kValueOpAdd: return WrapAdd(current, operand);
    case kValueOpSubtract: return WrapSub(current, operand);
    case kValueOpMultiply: return WrapMul(current, operand);
    case kValueOpDivide: return operand ? WrapDiv(current, operand) : current;
    default: return current;
  }
}

static int64_t AtLeast(int64_t v, int64_t minimum) { return v < minimum ? minimum : v; }
static int64_t AtMost(int64_t v, int64_t maximum) { return v > maximum ? maximum : v; }

// Limits apply to the result after wrapping. With limits 0 and 100, 90 plus 20 gives 100 and 5
// minus 9 gives 0.
int64_t ApplyValueOpClamped(int op, int64_t current, int64_t operand, int64_t minimum, int64_t maximum) {
  switch (op) {
    case kValueOpSet: return operand;
    case kValueOpAdd: return AtMost(WrapAdd(current, operand), maximum);
    case kValueOpSubtract: return AtLeast(WrapSub(current, operand), minimum);
    case kValueOpMultiply: return AtMost(AtLeast(WrapMul(current, operand), minimum), maximum);
    case kValueOpDivide:
      // A zero divisor returns the current value as it is, even when it lies outside the limits.
      return operand ? AtMost(AtLeast(WrapDiv(current, operand), minimum), maximum) : current;
    default: return current;
  }
}

// With minimum 1, 7 divided by 10 truncates to 0 and is raised to 1.
int64_t ApplyValueOpMin(int op, int64_t current, int64_t operand, int64_t minimum) {
  switch (op) {
    case kValueOpSet: return operand;
    case kValueOpAdd: return WrapAdd(current, operand);
    case kValueOpSubtract: return AtLeast(WrapSub(current, operand), minimum);
    case kValueOpMultiply: return AtLeast(WrapMul(current, operand), minimum);
    case kValueOpDivide: return operand ? AtLeast(WrapDiv(current, operand), minimum) : current;
    default: return current;
  }
}
