// The integer expression written as text that the math command evaluates
// (for example a number read from a file): + - * / % and brackets over
// decimal integers, 64-bit with wrap-around, tolerant of what it cannot read.
#pragma once
#include <cstdint>

// The text ends at its terminator or at the first line feed. Brackets nest
// up to kIntExpressionDepthMax deep; a bracket beyond that reads as a
// factor that cannot start (0), so no text can exhaust the stack.
constexpr int kIntExpressionDepthMax = 512;
int64_t EvalIntExpressionText(const char* text);
