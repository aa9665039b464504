/*
 * Turns an error code into text, records the side effects and shows the result. Each Report
 * function first has a Format function look up the text, set the jump target and apply the fatal
 * flag, then fills g_reportBuffer and passes it to Present. Only the first report of a run reaches
 * the dialog, but later ones still update the stop flag, the jump target and the last code. The
 * ShowMessage functions are a separate path without that limit. The buffers are static, so a
 * report overwrites the one before.
 */
#include "core/error_report.h"
#include "core/engine_globals.h"
#include "core/sjis.h"
#include "core/test_log.h"
#include <cstdio>
#include <cstring>

const char* g_ErrorCaption = "QUELIX Debug Info.";
const char* g_JumpFile = nullptr;
int32_t g_JumpLine = 1;
uint8_t g_ErrorShownOnce = 0;
uint32_t g_LastReportCode = 0;

// Holds the unfilled text, with or without the position header; the Format functions return a
// pointer to it that lasts until the next report.
static char g_positionBuffer[kReportBufferSize];
// Length of the position header at the start of g_positionBuffer (0 when the
// report has none): the header holds a file name, never a format.
static size_t g_positionHeaderLength = 0;
// Separate from g_positionBuffer because filling in arguments reads the unfilled text while
// writing here.
static char g_reportBuffer[kReportBufferSize];
static int g_compiledCount = 0;
static uint32_t g_compiledCodes[kCompiledErrorMax];
static const char* g_compiledTexts[kCompiledErrorMax];

static const char kDefaultErrorText[] =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";

static const char kLicenceNotice[] =
    "■ライセンスについて\n\n"
    "このプログラムは次のオープンソースソフトウェアを使用しています。\n\n"
    "●Ogg\n"
    "Copyright (c) 2002, Xiph.org Foundation\n"
    "Redistribution and use in source and binary forms, with or without modification, "
    "are permitted under the terms of the BSD licence.\n\n"
    "●libpng\n"
    "Copyright (c) 1995-2022 The PNG Reference Library Authors.\n"
    "Distributed under the PNG Reference Library License.\n\n"
    "●zlib\n"
    "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler\n"
    "Distributed under the zlib licence.";

struct BuiltInText {
  uint32_t code;
  const char* text;
};

// These texts are needed before or while the compiled table loads, so they
// always win over it.
static const BuiltInText kBuiltInTextTable[] = {
    {100000, kLicenceNotice},
    {100010, "メモリ不足です。"},
    {104010, "[%s]ファイルを\n読み込めませんでした。"},
    {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {104060, "[%s]ファイルが\n存在しません。"},
    {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {104110, "フォルダの数が多すぎます。"},
    {104111, "フォルダの階層が深すぎます。"},
    {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
    {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};

// Replaces the previous table. Codes are copied but texts are kept as pointers, so the strings
// must outlive their use here; entries beyond kCompiledErrorMax are dropped.
void SetCompiledErrorTable(int count, const uint32_t* codes, const char* const* texts) {
  if (count < 0) count = 0;
  if (count > kCompiledErrorMax) count = kCompiledErrorMax;
  g_compiledCount = count;
  for (int i = 0; i < count; ++i) {
    g_compiledCodes[i] = codes[i];
    g_compiledTexts[i] = texts[i];
  }
}

// g_StopFlag and g_LastReportCode are left as they are.
void ResetErrorReportState() {
  g_compiledCount = 0;
  g_ErrorShownOnce = 0;
  g_JumpFile = nullptr;
  g_JumpLine = 1;
  g_ErrorCaption = "QUELIX Debug Info.";
}

// Never returns null. A compiled entry with a null text is passed over, so its code falls through
// to a later entry with the same code or to the default text. Code 104060 gives the built-in text
// even if the compiled table has it too.
const char* LookupErrorText(uint32_t code) {
  for (const BuiltInText& b : kBuiltInTextTable)
    if (b.code == code) return b.text;
  for (int i = 0; i < g_compiledCount; ++i)
    if (g_compiledCodes[i] == code && g_compiledTexts[i]) return g_compiledTexts[i];
  return kDefaultErrorText;
}

const char* FormatErrorPlain(uint32_t code, int8_t fatal) {
  g_positionHeaderLength = 0;
  // Cleared so that the edit button cannot open the script of an earlier report.
  g_JumpFile = nullptr;
  g_JumpLine = 1;
  CopySjis(g_positionBuffer, sizeof g_positionBuffer, LookupErrorText(code));
  // Applied while formatting, before anything is shown, so a fatal report stops the run even when
  // its dialog is suppressed.
  ApplyFatalToStopFlag(fatal);
  return g_positionBuffer;
}

const char* FormatErrorWithPosition(uint32_t code, int8_t fatal) {
  g_positionHeaderLength = 0;
  g_JumpFile = nullptr;
  g_JumpLine = 1;
  const char* text = LookupErrorText(code);
  const char* file = nullptr;
  int32_t line = 1;
  // All three must hold: a hook is installed, it reports a current instruction, and it gave a file
  // name. Otherwise the text goes out without a header and the jump target stays empty.
  if (g_CoreHost.scriptPosition && g_CoreHost.scriptPosition(&file, &line) && file) {
    size_t n = FormatSjis(g_positionBuffer, sizeof g_positionBuffer,
                          "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n", file, (int)line);
    // The length marks where the code's own text begins, which is where ReportScriptErrorArgs
    // starts filling in arguments.
    g_positionHeaderLength = n;
    CopySjis(g_positionBuffer + n, sizeof g_positionBuffer - n, text);
    // This keeps the hook's pointer, not a copy, so the name must stay valid while the dialog can
    // use it.
    g_JumpFile = file;
    g_JumpLine = line;
  } else {
    CopySjis(g_positionBuffer, sizeof g_positionBuffer, text);
  }
  ApplyFatalToStopFlag(fatal);
  return g_positionBuffer;
}

void ShowErrorDialog(const char* text) {
  if (g_ErrorShownOnce) return;
  // Set before the presenter runs: a modal dialog dispatches messages, and a report raised from
  // one of them must return at once instead of opening a second dialog.
  g_ErrorShownOnce = 1;
  if (g_CoreHost.errorDialog) {
    g_CoreHost.errorDialog(g_ErrorCaption, text, g_LastReportCode);
  } else if (TestLogActive()) {
    TestLogAppend("dialog", g_ErrorCaption, text, g_LastReportCode, true);
  }
}

// A text reported without arguments is shown as it stands: a '%' in a
// compiled text is not a conversion.
static void Present(uint32_t code, const char* formatted) {
  // Stored first because ShowErrorDialog passes this code on.
  g_LastReportCode = code;
  ShowErrorDialog(formatted);
}

void ReportError(uint32_t code, int8_t fatal) {
  const char* text = FormatErrorPlain(code, fatal);
  CopySjis(g_reportBuffer, sizeof g_reportBuffer, text);
  Present(code, g_reportBuffer);
}

void ReportScriptError(uint32_t code, int8_t fatal) {
  const char* text = FormatErrorWithPosition(code, fatal);
  CopySjis(g_reportBuffer, sizeof g_reportBuffer, text);
  Present(code, g_reportBuffer);
}

void ReportErrorArgs(uint32_t code, int8_t fatal, const ReportArg* args, int count) {
  const char* text = FormatErrorPlain(code, fatal);
  // The text serves as the format here, so args must match its conversions: 104100 takes two
  // strings, 104130 one integer.
  FormatReportText(g_reportBuffer, sizeof g_reportBuffer, text, args, count);
  Present(code, g_reportBuffer);
}

void ReportScriptErrorArgs(uint32_t code, int8_t fatal, const ReportArg* args, int count) {
  const char* text = FormatErrorWithPosition(code, fatal);
  // The header goes over as it stands; only the code's text is filled in.
  size_t head = g_positionHeaderLength;
  // Both buffers have the same size, so the header fits. With no header, head is 0, nothing is
  // copied and the whole text is filled in.
  std::memcpy(g_reportBuffer, text, head);
  FormatReportText(g_reportBuffer + head, sizeof g_reportBuffer - head, text + head, args, count);
  Present(code, g_reportBuffer);
}

int ShowMessageV(const char* caption, const char* fmt, va_list ap) {
  // A local buffer keeps a message from disturbing a report still held in g_reportBuffer.
  char text[kReportBufferSize];
  FormatSjisV(text, sizeof text, fmt, ap);
  if (g_CoreHost.messageBox) return g_CoreHost.messageBox(caption, text, 0x1000 /* MB_SYSTEMMODAL */);
  if (TestLogActive()) TestLogAppend("msgbox", caption, text, 0, false);
  // With no presenter the caller goes on as if the user had pressed OK.
  return 1;  // IDOK
}

int ShowMessageF(const char* caption, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = ShowMessageV(caption, fmt, ap);
  va_end(ap);
  return r;
}
