#include "core/test_log.h"
#include "core/engine_lock.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static int g_testLogState = -1;  // -1 unknown, 0 off, 1 on
static std::string g_testLogPath;
// Opened at the first record and kept: an open per record asks the
// system (under Wine, its server) two or three times, and a frame that
// writes records would wait whenever the server is slow to answer. Each
// record is flushed whole, so a reader sees it at once and a crash loses
// nothing written.
static FILE* g_testLogFile = nullptr;

void TestLogReset() {
  EngineLockGuard guard;
  if (g_testLogFile) std::fclose(g_testLogFile);
  g_testLogFile = nullptr;
  g_testLogState = -1;
}

const char* TestLogPath() {
  if (g_testLogState < 0) {
    const char* p = std::getenv("KZ_TEST_LOG");
    g_testLogState = (p && *p) ? 1 : 0;
    g_testLogPath = g_testLogState ? p : "";
  }
  return g_testLogState ? g_testLogPath.c_str() : nullptr;
}

bool TestLogActive() { return TestLogPath() != nullptr; }

static void AppendEscaped(std::string& out, const char* s) {
  if (!s) { out += "\\0"; return; }
  for (; *s; ++s) {
    switch (*s) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += *s;
    }
  }
}

void TestLogAppend(const char* kind, const char* caption, const char* text, int64_t code, bool hasCode) {
  const char* path = TestLogPath();
  if (!path) return;
  std::string line = kind ? kind : "";
  line += '\t';
  AppendEscaped(line, caption);
  line += '\t';
  AppendEscaped(line, text ? text : "");
  line += '\t';
  if (hasCode) line += std::to_string(code);
  line += '\n';
  EngineLockGuard guard;
  if (!g_testLogFile) g_testLogFile = std::fopen(path, "ab");
  if (g_testLogFile) {
    std::fwrite(line.data(), 1, line.size(), g_testLogFile);
    std::fflush(g_testLogFile);
  }
}
