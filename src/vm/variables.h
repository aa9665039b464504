// Numbered script variables: typed arrays (integer, double, string) of up to
// eight dimensions, their element accessors (used by every command that
// writes an output argument) and the table that holds them. Numbers below
// 1000 are system variables whose reads are computed (system_variables.h).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kMaxDimensions = 8;
constexpr int64_t kMaxElementCount = 4000000;
constexpr uint32_t kFirstScriptVariable = 1000;

enum VariableType : int8_t { kVarUndeclared = 0, kVarInt = 1, kVarFloat = 2, kVarString = 3 };

struct VariableRecord {
  uint8_t attribute;
  int8_t type;
  int8_t dimCount;
  uint32_t dims[kMaxDimensions];
  int64_t elementCount;
  int64_t* ints;
  double* doubles;
  char** strings;
  uint16_t* capacities;
};

// N + 1 records (numbers 0..N); built by the variable table header loader.
extern VariableRecord* g_VariableTable;
extern uint32_t g_VariableCount;  // N + 1
// Changes whenever a variable's type, element count or element storage may
// change (declaration, clearing, a new table). Code that keeps element
// pointers between runs (the assignment's translations) is valid only
// while it is unchanged.
extern uint64_t g_VariableGeneration;

// Allocates count zeroed records (freeing any earlier table). 0 or -1 (100010 reported).
int AllocVariableTable(uint32_t count);
void FreeVariableTable();
inline VariableRecord* FindVariable(uint32_t number) {
  return number < g_VariableCount ? &g_VariableTable[number] : nullptr;
}

int64_t GetIntElement(uint32_t variable, int64_t index);
double GetDoubleElement(uint32_t variable, int64_t index);
// Null when there is no text (callers treat it as empty).
const char* GetStringElement(uint32_t variable, int64_t index);
int SetNumberElement(uint32_t variable, int64_t index, int64_t value);
int SetElementFromDouble(uint32_t variable, int64_t index, double value);
int SetStringElement(uint32_t variable, int64_t index, const char* text);
int SetStringElementBytes(uint32_t variable, int64_t index, const char* bytes, size_t length);
int StoreStringElement(uint32_t variable, int64_t index, const char* bytes, size_t length);

int ComputeElementCount(VariableRecord* v);
int InitIntVariable(uint32_t variable, int64_t value);
int InitFloatVariable(uint32_t variable, double value);
int InitStringVariable(uint32_t variable, const char* text, size_t length);
// Releases a record's element storage and returns it to type 0.
void ClearVariable(VariableRecord* v);

// Truncation toward zero with the x86 answer (INT64_MIN) for NaN and values
// outside the 64-bit range, which C++ leaves undefined.
int64_t TruncateToInt64(double d);
