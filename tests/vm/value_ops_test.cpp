// The value operators of script arguments: each operator plain, with both
// bounds and with a lower bound only; divide by zero and unknown operators
// keep the current value; arithmetic wraps around in 64 bits.
#include <gtest/gtest.h>
#include <cstdint>
#include "vm/value_ops.h"

namespace {

struct OpCase {
  int op;
  int64_t current, operand;
  int64_t plain, clamped, min;  // clamped to 0..256, min held at 1
};

TEST(ValueOps, OperatorTable) {
  const OpCase cases[] = {
      {0, 200, 300, 300, 300, 300},   // set is never clamped
      {0, 200, -5, -5, -5, -5},
      {1, 200, 100, 300, 256, 300},   // add: maximum only
      {1, 200, -300, -100, -100, -100},
      {2, 3, 5, -2, 0, 1},            // subtract: minimum only (z by subtract 5 on 3 gives 1)
      {2, 3, -500, 503, 503, 503},
      {3, 100, 3, 300, 256, 300},     // multiply: both
      {3, 100, -3, -300, 0, 1},
      {4, 100, 3, 33, 33, 33},        // divide truncates toward zero
      {4, -100, 3, -33, 0, 1},
      {4, 7, 0, 7, 7, 7},             // divide by zero leaves the value
      {4, 300, 0, 300, 300, 300},     // ... even outside the bounds
      {5, 42, 9, 42, 42, 42},         // any other operator leaves it too
      {-1, 42, 9, 42, 42, 42},
      {255, 42, 9, 42, 42, 42},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " on " << c.current << " with " << c.operand);
    EXPECT_EQ(ApplyValueOp(c.op, c.current, c.operand), c.plain);
    EXPECT_EQ(ApplyValueOpClamped(c.op, c.current, c.operand, 0, 256), c.clamped);
    EXPECT_EQ(ApplyValueOpMin(c.op, c.current, c.operand, 1), c.min);
  }
}

// Results that leave the 64-bit range wrap (and never trap, which the
// sanitizer build would report).
TEST(ValueOps, WrapsAround) {
  EXPECT_EQ(ApplyValueOp(1, INT64_MAX, 1), INT64_MIN);
  EXPECT_EQ(ApplyValueOp(2, INT64_MIN, 1), INT64_MAX);
  EXPECT_EQ(ApplyValueOp(3, INT64_MAX, 2), -2);
  EXPECT_EQ(ApplyValueOp(4, INT64_MIN, -1), INT64_MIN);
  // The clamp applies to the wrapped result.
  EXPECT_EQ(ApplyValueOpClamped(1, INT64_MAX, 1, 0, 256), INT64_MIN);
  EXPECT_EQ(ApplyValueOpMin(4, INT64_MIN, -1, 1), 1);
}

}  // namespace
