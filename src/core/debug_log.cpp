/*
 * Turns a printf-style call into appended text. WriteLogLine forwards to WriteLogLineV, which
 * formats into static buffers and passes each piece to AppendTextToFile, where the file is opened,
 * written and closed again. One first-write flag serves every log name, so only the name written
 * first in a run gets the header and the optional deletion.
 */
#include "core/debug_log.h"
#include "core/engine_globals.h"
#include "core/engine_lock.h"
#include "core/error_report.h"
#include "core/file_system.h"
#include "core/sjis.h"
#include <cstdio>
#include <cstring>
#include <ctime>

static void LocalClock(LogTime* out) {
  std::time_t now = std::time(nullptr);
  std::tm tmv;
#ifdef _WIN32
  tmv = *std::localtime(&now);
#else
  localtime_r(&now, &tmv);
#endif
  *out = {tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec};
}
void (*g_LogClock)(LogTime*) = LocalClock;

static uint8_t g_logFirstWrite = 1;
static char g_logHeaderBuffer[kLogBufferSize];
static char g_logEntryBuffer[kLogBufferSize];

void ResetDebugLog() { g_logFirstWrite = 1; }

static const char kRule[] = "//----------------------------------------------------------------------------";

// The year keeps two digits, so 2005 prints as 05. The closing rule carries no LF because
// AppendTextToFile adds one.
void FormatLogHeader(char* buf, int size, const LogTime& t) {
  FormatSjis(buf, (size_t)size, "%s\n//■%02d/%02d/%02d time=%02d:%02d:%02d\n%s", kRule, t.year % 100, t.month,
             t.day, t.hour, t.minute, t.second, kRule);
}

int32_t AppendTextToFile(const char* path, const char* text) {
  // The text and its LF leave the file in one write, so that an entry is
  // never split by another thread's.
  char line[kLogBufferSize + 1];
  size_t n = CopySjis(line, sizeof line - 1, text);
  // The LF takes the place of the terminator; fwrite goes by the length n, so none is needed.
  line[n++] = '\n';
  EngineLockGuard guard;
  FILE* f = OpenFileForAppend(path);
  if (!f) return 0;
  size_t written = std::fwrite(line, 1, n, f);
  std::fclose(f);
  return (int32_t)written;
}

static void LogPath(char* out, size_t size, const char* name) {
  FormatSjis(out, size, "%s\\%s", g_ProgramFolder, name);
}

int32_t WriteLogLineV(const char* name, uint8_t deleteAtFirst, int32_t budget, const char* fmt, va_list ap) {
  char path[kPathMax * 2 + 2];
  LogPath(path, sizeof path, name);
  int32_t total = 0;
  if (g_logFirstWrite) {
    if (deleteAtFirst) {
      EngineLockGuard guard;
      RemoveDiskFile(path);
    }
    LogTime t;
    g_LogClock(&t);
    FormatLogHeader(g_logHeaderBuffer, sizeof g_logHeaderBuffer, t);
    total += AppendTextToFile(path, g_logHeaderBuffer);
    // Cleared even when the header append returned 0, so a file that could not be opened does not
    // get its header later in the run.
    g_logFirstWrite = 0;
  }
  // One byte stays free for the LF the append adds.
  FormatSjisV(g_logEntryBuffer, sizeof g_logEntryBuffer - 1, fmt, ap);
  total += AppendTextToFile(path, g_logEntryBuffer);
  // The budget is only tested here, never reduced; the returned total is what a caller can count
  // against it. The header buffer is free for reuse because its text is already appended.
  if (budget <= 0) {
    FormatSjis(g_logHeaderBuffer, sizeof g_logHeaderBuffer,
               "log が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n"
               "\t\t\t\t\t\t\t\t\t%s を削除していただくか、\n別の場所に待避させてください。",
               name);
    total += AppendTextToFile(path, g_logHeaderBuffer);
    // Passed through "%s" so that a '%' in the log's name is not read as a conversion.
    ShowMessageF("", "%s", g_logHeaderBuffer);
  }
  return total;
}

int32_t WriteLogLine(const char* name, uint8_t deleteAtFirst, int32_t budget, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int32_t n = WriteLogLineV(name, deleteAtFirst, budget, fmt, ap);
  va_end(ap);
  return n;
}

void DeleteDebugLog() {
  char path[kPathMax * 2 + 2];
  LogPath(path, sizeof path, "debuglog.txt");
  EngineLockGuard guard;
  RemoveDiskFile(path);
}
