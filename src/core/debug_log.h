// The debug log behind the scripts' log function: entries appended to a
// text file in the program folder, a dated header at the first write of the
// run, and a warning with every entry once the 10 MB budget is spent.
#pragma once
#include <cstdint>
#include <cstdarg>

constexpr int kLogBufferSize = 2048;
constexpr int32_t kLogBudgetBytes = 10485760;

struct LogTime {
  int year, month, day, hour, minute, second;
};

// Local time for the header; tests replace it.
extern void (*g_LogClock)(LogTime* out);

// Formats the three header lines (without the final LF) into buf.
void FormatLogHeader(char* buf, int size, const LogTime& t);
// Appends an entry (printf-formatted, cut to fit 2047 bytes with its LF) to
// "<program folder>\<name>"; the first write of the run deletes the file
// first when asked and writes the header. Returns the bytes appended.
int32_t WriteLogLine(const char* name, uint8_t deleteAtFirst, int32_t budget, const char* fmt, ...);
int32_t WriteLogLineV(const char* name, uint8_t deleteAtFirst, int32_t budget, const char* fmt, va_list ap);
// Appends the text and a LF under the engine lock; returns the bytes written
// (0 when the file cannot be opened, which is not reported).
int32_t AppendTextToFile(const char* path, const char* text);
// Deletes "<program folder>\debuglog.txt".
void DeleteDebugLog();
// For tests: the next write is the run's first again.
void ResetDebugLog();
