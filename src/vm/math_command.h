// The math function command: one numeric function per call (trigonometric,
// hyperbolic, exponential, logarithmic, square root, absolute value, power),
// a random integer in a range from the engine's MT19937 generator, the
// CRC-32 of a text and the value of an integer expression written as text.
#pragma once

// Command slots.
constexpr int kMathFunctionSlot = 60;

int CmdMathFunction();
