// kzbin\kze.qbn, the error texts, and then every report the engine makes,
// each with the arguments its call site passes, over every code of the
// table: a text from the game is data and must never steer the formatting.
#include <cstdint>
#include "core/error_report.h"
#include "fuzz_support.h"
#include "vm/table_files.h"

namespace {
const long long kValue = -1234567890123LL;
// One row per kind of call in the engine (code, then the arguments' kinds).
typedef void (*Shape)(uint32_t code, bool positioned);
void None(uint32_t c, bool p) { p ? ReportScriptError(c, 1) : ReportError(c, 1); }
void Text(uint32_t c, bool p) { p ? ReportScriptErrorF(c, 1, "a\\b.png") : ReportErrorF(c, 0, "a\\b.png"); }
void Number(uint32_t c, bool p) { p ? ReportScriptErrorF(c, 1, 4000000) : ReportErrorF(c, 1, 100); }
void TwoTexts(uint32_t c, bool p) { p ? ReportScriptErrorF(c, 1, "p.qpf", "n") : ReportErrorF(c, 1, "p.qpf", "n"); }
void ThreeTexts(uint32_t c, bool p) { p ? ReportScriptErrorF(c, 1, "BREAK", "BREAK", "IF") : ReportErrorF(c, 1, "B", "B", "I"); }
void TextsNumber(uint32_t c, bool p) { p ? ReportScriptErrorF(c, 1, "LOOP", "LOOP", 64) : ReportErrorF(c, 1, "L", "L", 64); }
void Range(uint32_t c, bool p) { p ? ReportScriptErrorF(c, 1, "CMD", "arg", kValue, -5, 8) : ReportErrorF(c, 1, "C", "a", kValue, 0, 8); }
void Low(uint32_t c, bool p) { p ? ReportScriptErrorF(c, 1, "CMD", "arg", kValue, 1) : ReportErrorF(c, 1, "C", "a", kValue, 1); }
void Value(uint32_t c, bool p) { p ? ReportScriptErrorF(c, 1, "CMD", "arg", kValue) : ReportErrorF(c, 1, "C", "a", kValue); }
const Shape kShapes[] = {None, Text, Number, TwoTexts, ThreeTexts, TextsNumber, Range, Low, Value};

struct EngineReport {
  uint32_t code;
  Shape shape;
};
// The reports of the engine whose texts the table can supply.
const EngineReport kEngineReports[] = {
    {100230, Text},  {100242, Text},       {108180, Text},  {101100, Number}, {101300, ThreeTexts},
    {101600, TextsNumber}, {101000, Range}, {101010, Low},  {101210, Low},    {101020, Value},
    {101030, Value}, {101220, Value},      {900050, None},  {101140, None},
};

bool Position(const char** file, int32_t* line) {
  *file = "main%s%n.kzs";
  *line = 7;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInit();
  FuzzResetEngine();
  g_CoreHost.scriptPosition = Position;
  if (ParseErrorTexts(FuzzHeapCopy(data, size), size) == 0) {
    FuzzReached();
    for (const EngineReport& r : kEngineReports) {
      r.shape(r.code, true);
      r.shape(r.code, false);
    }
    for (int i = 0; i < g_ErrorTextCount; ++i)
      for (Shape s : kShapes) {
        s(ErrorTextTable[i].code, true);
        s(ErrorTextTable[i].code, false);
      }
  }
  g_CoreHost.scriptPosition = nullptr;
  FuzzResetEngine();
  return 0;
}
