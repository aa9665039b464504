// The unattended-run switch. When the environment variable KZ_TEST_LOG names
// a file, no modal box or dialog is shown: each one appends a record to that
// file and the caller gets the box's default answer.
//
// Record: one line "kind TAB caption TAB text TAB code LF". In caption and
// text, '\' '\n' '\r' '\t' are written as \\ \n \r \t and a null caption as
// \0; the bytes are otherwise the engine's own (Shift-JIS). code is decimal,
// empty when the box has none.
#pragma once
#include <cstdint>

bool TestLogActive();
// Path of the log, or null when the switch is off.
const char* TestLogPath();
void TestLogAppend(const char* kind, const char* caption, const char* text, int64_t code, bool hasCode);
// Re-reads KZ_TEST_LOG (tests change it between cases).
void TestLogReset();
