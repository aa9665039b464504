// Numbered error reports and plain message boxes. A report looks up the
// code's text (built-in texts first, then the compiled error table, then the
// internal-error default), optionally prefixes the current script position,
// fills in the arguments of the call site, applies the fatal flag to the stop
// flag and shows the first report of the run in the error dialog.
//
// A text is data (the game's error table supplies most of them), never a
// printf format: the arguments travel as typed records and only conversions
// that match them are carried out (see error_report_text.h).
//
// Showing is a seam: the program installs presenters that open the dialog or
// message box (or write the KZ_TEST_LOG record); without one, nothing shows.
#pragma once
#include <cstdint>
#include "core/core_host.h"
#include <cstdarg>
#include "core/error_report_text.h"

constexpr int kReportBufferSize = 1024;
constexpr int kCompiledErrorMax = 256;

void ReportError(uint32_t code, int8_t fatal);
void ReportScriptError(uint32_t code, int8_t fatal);
void ReportErrorArgs(uint32_t code, int8_t fatal, const ReportArg* args, int count);
void ReportScriptErrorArgs(uint32_t code, int8_t fatal, const ReportArg* args, int count);

// Reports with arguments: texts (const char*) and integers of any width.
// Each argument's kind is fixed here, at the call site, so a text from the
// table can never make the report read one kind of argument as another.
template <typename... Args>
void ReportErrorF(uint32_t code, int8_t fatal, Args... args) {
  const ReportArg list[] = {MakeReportArg(args)..., ReportArg{}};
  ReportErrorArgs(code, fatal, list, (int)sizeof...(Args));
}
template <typename... Args>
void ReportScriptErrorF(uint32_t code, int8_t fatal, Args... args) {
  const ReportArg list[] = {MakeReportArg(args)..., ReportArg{}};
  ReportScriptErrorArgs(code, fatal, list, (int)sizeof...(Args));
}

// printf-formatted message box (formats written in the engine only); a null caption is shown as the system's
// default caption. Returns the box's answer (its default button's under
// KZ_TEST_LOG).
int ShowMessageF(const char* caption, const char* fmt, ...);
int ShowMessageV(const char* caption, const char* fmt, va_list ap);

const char* LookupErrorText(uint32_t code);
const char* FormatErrorWithPosition(uint32_t code, int8_t fatal);
const char* FormatErrorPlain(uint32_t code, int8_t fatal);
void ShowErrorDialog(const char* text);

// The compiled error table (kzbin\kze.qbn): texts are owned by the caller
// and must outlive their use; count is clamped to kCompiledErrorMax.
void SetCompiledErrorTable(int count, const uint32_t* codes, const char* const* texts);

// The script's position and the presenters of the boxes come from the
// ground's host record (core/core_host.h).

// Error caption: "QUELIX Debug Info." unless changed (the licence notice).
extern const char* g_ErrorCaption;
// Jump target of the editor button: the file of the last positioned report.
extern const char* g_JumpFile;
extern int32_t g_JumpLine;
extern uint8_t g_ErrorShownOnce;
// Code of the report being shown (for the test log record).
extern uint32_t g_LastReportCode;

// For tests: forget the shown-once flag and the compiled table.
void ResetErrorReportState();
