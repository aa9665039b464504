/*
 * Builds the command-line tail that makes an editor open a file at a line. FileNameFromPath
 * reduces an executable's path to the name that BuildEditorParameters looks up in kEditors, and
 * FormatRow then fills that row's format. Text that does not fit is cut between characters, and
 * the output is always terminated when it has room for a byte.
 */
#include "core/editor_jump.h"
#include "core/sjis.h"
#include <cstring>
#include <strings.h>

int FileNameFromPath(char* out, size_t size, const char* path) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!path) return 0;
  const char* start = path;
  for (const unsigned char* p = (const unsigned char*)path; *p; ++p) {
    // A trail byte can be 0x5C, the code of '\', so both bytes of a character are stepped over
    // together. A lead byte right before the terminator ends the scan, or p would run past the
    // string.
    if (IsSjisLead(*p)) {
      if (!p[1]) break;
      ++p;
    } else if (*p == '\\' || *p == '/') {
      start = (const char*)p + 1;
    }
  }
  CopySjis(out, size, start);
  return out[0] ? 1 : 0;
}

namespace {
// How each editor's format takes its values: L line, P path, Q quote.
struct EditorRow {
  const char* exe;
  const char* format;
  const char* order;
};
const EditorRow kEditors[] = {
    {"apsaly.exe", " /j%d %s", "LP"},
    {"EmEditor.exe", " %c%s%c /l %d", "QPQL"},
    {"Ginnie.exe", " %c%s%c /r%d", "QPQL"},
    {"GinnieFE.exe", " %c%s%c /r%d", "QPQL"},
    {"Jcref.exe", " %c%s%c /r%d", "QPQL"},
    {"JmEdit2.exe", " %c%s%c/%d", "QPQL"},
    {"K2Editor.exe", " %s /j%d", "PL"},
    {"MIW.exe", " %c%s+%d%c", "QPLQ"},
    {"oseditor2.exe", " /j%d %s", "LP"},
    {"otbedit.exe", " %s /r%d", "PL"},
    {"QXW32.exe", " -J%d %c%s%c", "LQPQ"},
    {"tepa.exe", " /j%d %c%s%c", "LQPQ"},
    {"TeraPad.exe", " /jl=%d %s", "LP"},
    {"whinny.exe", " %c%s/%d%c", "QPLQ"},
    {"WZEDITOR.exe", " %s /j%d", "PL"},
    {"sakura.exe", " %c%s%c -Y=%d", "QPQL"},
    {"hidemaru.exe", " /j%d %c%s%c", "LQPQ"},
};

// Formats one row by walking its conversions in order, so that a '%' in the
// path is never read as a conversion.
void FormatRow(char* out, size_t size, const EditorRow& row, const char* path, int32_t line) {
  size_t n = 0;
  const char* order = row.order;
  auto put = [&](const char* s, size_t len) {
    // One byte stays reserved for the terminator. With size 8 and n at 5, room is 2, and a longer
    // piece is cut to 2 bytes, or to 1 if the second byte starts a double-byte character.
    if (n + 1 >= size) return;
    size_t room = size - 1 - n;
    if (len > room) len = SjisBoundary(s, room);
    std::memcpy(out + n, s, len);
    n += len;
  };
  for (const char* f = row.format; *f; ++f) {
    if (*f != '%') { put(f, 1); continue; }
    ++f;
    char k = *order++;
    if (k == 'L') {
      char num[16];
      size_t len = FormatSjis(num, sizeof num, "%d", (int)line);
      put(num, len);
    } else if (k == 'P') {
      put(path, std::strlen(path));
    } else {
      put("\"", 1);
    }
  }
  out[n] = 0;
}
}  // namespace

void BuildEditorParameters(char* out, size_t size, const char* exeName, const char* path, int32_t line) {
  if (!out || size == 0) return;
  // exeName and path must not be null: one goes to strcasecmp, the other to strlen.
  for (const EditorRow& row : kEditors) {
    if (strcasecmp(row.exe, exeName) == 0) {
      FormatRow(out, size, row, path, line);
      return;
    }
  }
  static const EditorRow kOther = {"", " %s", "P"};
  FormatRow(out, size, kOther, path, line);
}
