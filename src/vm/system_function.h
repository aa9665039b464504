// The system-function command (slot 116): a numbered set of operations
// reaching the host and engine switches. The platform-free functions live in
// system_function.cpp; those that need Win32 come from a second table of the
// program build (system_function_host_win.cpp), which the native build has
// empty, so there they are numbers without an entry (no effect).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kSystemTextMax = 1023;
constexpr int kListingMax = 8192;
constexpr int32_t kScriptLogBudget = 10485760;

struct SystemFunctionCall {
  int64_t number;
  char a[kSystemTextMax + 1];  // text A, cut at a character boundary
  char b[kSystemTextMax + 1];  // text B
  int64_t n2, n3, n4, n5;
  uint32_t outVariable;
  int64_t outElement;  // -1: no receiving element
};

typedef int (*SystemFunctionFn)(SystemFunctionCall* call);
struct SystemFunctionEntry {
  int64_t number;
  SystemFunctionFn fn;
};
extern const SystemFunctionEntry kHostSystemFunctions[];
extern const int kHostSystemFunctionCount;

// Result writers: nothing without a receiving element.
void StoreCallNumber(const SystemFunctionCall* call, int64_t value);
void StoreCallText(const SystemFunctionCall* call, const char* text);

// The bytes function 52 has written to the debug log in this run.
extern int32_t g_ScriptLogWritten;
// The text of the last text dialog closed with OK (function 10205).
extern char g_TextDialogResult[4096];

// Command slots.
constexpr int kSystemFunctionSlot = 116;

int CmdSystemFunction();
