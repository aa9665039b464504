// The variable commands: edit and convert elements (number and text
// conversion, cutting runs of characters, width and case conversion, 1-D
// array resize, insert and delete, putting globals back to their initial
// values), and answer questions about a variable (type, dimensions, text
// length, first character, searches in an array).
#pragma once
#include <cstdint>

// Command slots.
constexpr int kEvalOnly101Slot = 101, kVarOperationSlot = 102, kVarInfoSlot = 103;

int CmdEvalOnly101();
int CmdVarOperation();
int CmdVarInfo();

// New size of a one-dimensional variable, checked against the element limit
// before anything is allocated; a refused resize keeps the old storage and
// sizes. 0, or -1 after a report (101100, 100010).
int ResizeArray1D(uint32_t variable, int64_t newSize);
