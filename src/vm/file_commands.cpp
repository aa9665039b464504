#include "vm/file_commands.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "files/file_locator.h"
#include "vm/command_args.h"
#include "vm/script_thread.h"
#include "vm/text_walks.h"
#include "vm/variables.h"
#include <cstdlib>
#include <cstring>

void SlashesToBackslashes(char* text) {
  unsigned char* p = (unsigned char*)text;
  size_t len = strlen(text);
  for (size_t i = 0; i < len;) {
    if (p[i] == '/') p[i] = '\\';
    i += SjisStep(p, i, len);
  }
}

bool PrepareScriptFileName(char* out, const char* name) {
  size_t len = strlen(name);
  if (len > kScriptFileNameMax) {
    CopySjis(out, kScriptFileNameMax + 1, name);
    return false;
  }
  memcpy(out, name, len + 1);
  ToLowerSjis(out);
  SlashesToBackslashes(out);
  return true;
}

// Finds and loads the file of argument 0 (absent: the empty name, which no
// source has). extra bytes of room follow the data. 0 or -1 after a report.
static int LoadNamedFile(char** data, size_t* size, size_t extra) {
  char name[kScriptFileNameMax + 1];
  const char* given = ArgPresent(0) ? ArgText(0) : "";
  *data = nullptr;
  if (!PrepareScriptFileName(name, given)) {
    // A name longer than any path cannot be in any source.
    ReportErrorF(104060, 1, name);
    return -1;
  }
  uint8_t* loaded;
  uint32_t length;
  if (ReadEngineFile(name, &loaded, &length) != 0) return -1;
  char* buffer = (char*)malloc(length + extra + 1);
  if (!buffer) {
    free(loaded);
    ReportError(100010, 1);
    return -1;
  }
  if (length) memcpy(buffer, loaded, length);
  free(loaded);
  *data = buffer;
  *size = length;
  return 0;
}

// The variable an argument names, or null for a literal or an unknown number.
static VariableRecord* ReferencedVariable(int id, uint32_t* number) {
  if (!ArgPresent(id)) return nullptr;
  const ArgumentSlot& a = Arg(id);
  if (a.refElement < 0) return nullptr;
  *number = a.refVariable;
  return FindVariable(a.refVariable);
}

namespace {
struct FieldSink {
  uint32_t variable;
  bool store;
  int64_t next;
  int64_t limit;
};
}  // namespace

static void StoreField(void* context, const char* text, size_t length) {
  FieldSink* s = (FieldSink*)context;
  if (s->store && s->next < s->limit) StoreStringElement(s->variable, s->next, text, length);
  ++s->next;
}

int CmdCsvReadStr() {
  if (FetchCommandArgs(kCsvReadStrSlot) != 0) return -1;
  FieldSink sink{0, false, 0, 0};
  if (VariableRecord* v = ReferencedVariable(1, &sink.variable)) {
    sink.store = true;
    sink.limit = v->elementCount;
  }
  char* data;
  size_t size;
  if (LoadNamedFile(&data, &size, 2) != 0) return -1;
  data[size] = '\r';
  data[size + 1] = '\n';
  CsvWalk(data, size + 2, StoreField, &sink);
  free(data);
  return 0;
}

int CmdCsvCountFields() {
  if (FetchCommandArgs(kCsvCountFieldsSlot) != 0) return -1;
  if (!ArgPresent(1)) return 0;
  char* data;
  size_t size;
  if (LoadNamedFile(&data, &size, 0) != 0) return -1;
  // The walk stops at the data's end: no byte past the loaded size is read.
  int64_t count = CsvWalk(data, size, nullptr, nullptr);
  free(data);
  uint32_t var;
  if (ReferencedVariable(2, &var)) SetNumberElement(var, Arg(2).refElement, count);
  return 0;
}

namespace {
struct LineSink {
  uint32_t variable;
  bool store;
  int64_t next;
  int64_t limit;
  char* line;  // sized for the longest line of the file plus its CR
};
}  // namespace

static int StoreLine(void* context, const char* text, size_t length, bool broken) {
  LineSink* s = (LineSink*)context;
  if (!broken) {
    // The tail after the last break, then the empty end marker.
    if (s->store && s->next < s->limit) StoreStringElement(s->variable, s->next, text, length);
    if (s->store && s->next + 1 < s->limit) StoreStringElement(s->variable, s->next + 1, "", 0);
    return 1;
  }
  if (!s->store || s->next >= s->limit) return 1;
  memcpy(s->line, text, length);
  s->line[length] = '\r';
  StoreStringElement(s->variable, s->next, s->line, length + 1);
  ++s->next;
  return 0;
}

int CmdTextFileRead() {
  if (FetchCommandArgs(kTextFileReadSlot) != 0) return -1;
  if (ArgPresent(0)) {
    LineSink sink{0, false, 0, 0, nullptr};
    if (VariableRecord* v = ReferencedVariable(1, &sink.variable)) {
      sink.store = true;
      sink.limit = v->dimCount > 0 ? (int64_t)v->dims[0] : v->elementCount;
      if (sink.limit > v->elementCount) sink.limit = v->elementCount;
    }
    char* data;
    size_t size;
    if (LoadNamedFile(&data, &size, 2) != 0) return -1;
    data[size] = '\r';
    data[size + 1] = '\n';
    sink.line = (char*)malloc(size + 3);
    if (!sink.line) {
      free(data);
      ReportError(100010, 1);
      return -1;
    }
    SplitTextLines(data, size + 2, StoreLine, &sink);
    free(sink.line);
    free(data);
  }
  if (ArgPresent(2) && ArgValue(2) == 1 && g_VmHost.resetTextStream) g_VmHost.resetTextStream();
  return 0;
}

int CmdEvalOnly99() { return FetchCommandArgs(kEvalOnly99Slot) != 0 ? -1 : 0; }
