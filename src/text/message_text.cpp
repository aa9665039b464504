/*
 * Fills two parallel buffers, characters and per-character codes, from the text, value and end
 * commands and from assignments to ids 122 and 123. The append functions check the room and then
 * write through one shared routine that checks nothing itself. Ending a message only marks the
 * stream for reset, so the finished text stays readable until ResetTextStreamRecord next runs.
 */
#include "text/message_text.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "vm/command_args.h"
#include "vm/declare_assign.h"
#include "vm/evaluator.h"
#include "vm/script_thread.h"
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

MessageTextStreamRecord* MessageTextStream = nullptr;

void FreeTextStreamRecord() {
  if (!MessageTextStream) return;
  free(MessageTextStream->chars);
  free(MessageTextStream->codes);
  free(MessageTextStream);
  MessageTextStream = nullptr;
}

int CreateTextStreamRecord() {
  FreeTextStreamRecord();
  MessageTextStreamRecord* s = (MessageTextStreamRecord*)calloc(1, sizeof(MessageTextStreamRecord));
  if (!s) return 1;
  s->chars = (char*)malloc(kMessageBufferSize);
  s->codes = (char*)malloc(kMessageBufferSize);
  // Either allocation may have failed; free accepts null, so one branch covers each case.
  if (!s->chars || !s->codes) {
    free(s->chars);
    free(s->codes);
    free(s);
    return 1;
  }
  s->size = 20;
  s->cellHeight = 20;
  s->colourA = 0xFFFFFF;
  s->colourB = -1;
  s->gradientType = 1;
  s->antiAlias = 1;
  s->resetPending = 1;
  // The record must be published first: the reset works on the global, and resetPending, set
  // above, lets it through to clear the uninitialised buffers.
  MessageTextStream = s;
  ResetTextStreamRecord();
  return 0;
}

// Does nothing unless a reset is pending, so calling it in the middle of a message keeps the text
// gathered so far.
int ResetTextStreamRecord() {
  MessageTextStreamRecord* s = MessageTextStream;
  if (!s || !s->resetPending) return 0;
  s->resetPending = 0;
  s->charCount = s->codeCount = 0;
  s->reserved[0] = s->reserved[1] = 0;
  memset(s->chars, 0, kMessageBufferSize);
  memset(s->codes, 0, kMessageBufferSize);
  return 0;
}

void ForceTextStreamReset() {
  if (!MessageTextStream) return;
  MessageTextStream->resetPending = 1;
  ResetTextStreamRecord();
}

const char* MessageBufferText(uint32_t id) {
  if (!MessageTextStream) return "";
  return id == 123 ? MessageTextStream->codes : MessageTextStream->chars;
}

void WriteMessageBuffer(uint32_t id, const char* text, size_t length) {
  MessageTextStreamRecord* s = MessageTextStream;
  if (!s || (id != 122 && id != 123)) return;
  char* buffer = id == 123 ? s->codes : s->chars;
  // The limit is 8191, one below the buffer size, so that the zero fill still has room for a
  // terminator.
  size_t n = SjisBoundary(text, length < (size_t)kMessageBufferSize - 1 ? length : (size_t)kMessageBufferSize - 1);
  memcpy(buffer, text, n);
  memset(buffer + n, 0, (size_t)kMessageBufferSize - n);
  (id == 123 ? s->codeCount : s->charCount) = (int32_t)n;
}

// Appends bytes with their codes; the caller has checked the room.
static void Append(const char* text, size_t length, bool printableOnly) {
  MessageTextStreamRecord* s = MessageTextStream;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)text[i];
    // A pair takes two bytes in chars but one code: a two-byte character followed by "A" adds
    // three bytes and the codes "21". A lead byte that ends the text has no partner and is handled
    // as a single byte.
    if (IsSjisLead(c) && i + 1 < length) {
      s->chars[s->charCount++] = (char)c;
      s->chars[s->charCount++] = text[++i];
      s->codes[s->codeCount++] = '2';
    } else {
      // Value text blanks single bytes outside printable ASCII, which includes half-width
      // katakana; literal text keeps them.
      s->chars[s->charCount++] = (printableOnly && (c < 0x20 || c > 0x7E)) ? ' ' : (char)c;
      s->codes[s->codeCount++] = '1';
    }
  }
  s->chars[s->charCount] = 0;
  s->codes[s->codeCount] = 0;
}

uint32_t AppendMessageLiteral(const char* text, size_t length) {
  MessageTextStreamRecord* s = MessageTextStream;
  if (!s) return 0;
  // The literal may fill the text up to 8190 bytes: on an empty stream 8190 gives 8189 and passes,
  // 8191 gives 8190 and is refused. Value text stops one byte earlier.
  if ((int64_t)s->charCount + (int64_t)length - 1 >= kMessageTextLimit) return 102000;
  // The code buffer may hold end markers past the text: keep its bound too.
  if ((int64_t)s->codeCount + (int64_t)length >= kMessageBufferSize) return 102000;
  Append(text, length, false);
  return 0;
}

uint32_t AppendMessageValueText(const char* text, size_t length) {
  MessageTextStreamRecord* s = MessageTextStream;
  if (!s) return 0;
  if ((int64_t)s->charCount + (int64_t)length >= kMessageTextLimit) return 102000;
  if (length > (size_t)kMessageValueMax) return 102030;
  if ((int64_t)s->codeCount + (int64_t)length >= kMessageBufferSize) return 102000;
  Append(text, length, true);
  return 0;
}

// No zero is written after the marker, because resets and assignments clear the rest of the code
// buffer and appends write no further than their own terminator.
void AppendMessageEnd() {
  MessageTextStreamRecord* s = MessageTextStream;
  if (!s) return;
  s->resetPending = 1;
  // The last byte stays the terminator however many messages end at once.
  if (s->codeCount < kMessageBufferSize - 1) s->codes[s->codeCount++] = 'E';
}

// The first argument record of the current instruction and its code in the
// expression area; false when there is none or it lies outside the area.
static const ArgumentRecord* FirstArgument() {
  ScriptThreadRecord* t = g_CurrentThread;
  if (!t || !t->argCounts || g_CurrentInstruction >= t->instructionCount) return nullptr;
  if (t->argCounts[g_CurrentInstruction] == 0) return nullptr;
  return t->firstArgs[g_CurrentInstruction];
}

static bool FirstArgumentCode(const ArgumentRecord** record, const uint8_t** code) {
  ScriptThreadRecord* t = g_CurrentThread;
  const ArgumentRecord* r = FirstArgument();
  // The sum is taken in 64 bits, so a large offset cannot wrap round and pass the bound.
  if (!r || !t->exprArea || (uint64_t)r->offset + r->length > t->exprSize) return false;
  *record = r;
  *code = t->exprArea + r->offset;
  return true;
}

static int Refuse(uint32_t code) {
  ReportScriptError(code, 1);
  return -1;
}

int CmdMessageText() {
  if (FetchCommandArgs(kMessageTextSlot) != 0) return -1;
  const ArgumentRecord* r;
  const uint8_t* code;
  if (!FirstArgumentCode(&r, &code)) return 0;
  // The raw text ends at its terminator or at the record's length.
  size_t length = strnlen((const char*)code, r->length);
  if (length == 0) return 0;
  uint32_t error = AppendMessageLiteral((const char*)code, length);
  return error ? Refuse(error) : 0;
}

int CmdMessageValue() {
  if (FetchCommandArgs(kMessageValueSlot) != 0) return -1;
  const ArgumentRecord* r;
  const uint8_t* code;
  if (!FirstArgumentCode(&r, &code)) return 0;
  static char text[kEvalStringSize];
  int length = 0;
  // Expression types other than 1 to 3 leave the length at 0, so an empty value is appended.
  switch (r->exprType) {
    case 1: length = snprintf(text, sizeof text, "%" PRId64, EvalIntTable[1](code, r->length)); break;
    case 2: length = snprintf(text, sizeof text, "%f", EvalFloatTable[2](code, r->length)); break;
    case 3:
      text[0] = 0;
      length = EvalStringTable[3](text, code, r->length);
      break;
    default: break;
  }
  if (length < 0) length = 0;
  // snprintf returns the length the full text would have had, which can exceed what was stored.
  if (length >= (int)sizeof text) length = (int)sizeof text - 1;
  uint32_t error = AppendMessageValueText(text, (size_t)length);
  return error ? Refuse(error) : 0;
}

// Copies the first argument's record itself, without evaluating it, as the thread's marker. The
// result is -1 on success too, which is how this command yields.
int CmdMessageEnd() {
  ScriptThreadRecord* t = g_CurrentThread;
  const ArgumentRecord* r = FirstArgument();
  if (t && r) memcpy(t->messageMarker, r, sizeof t->messageMarker);
  AppendMessageEnd();
  if (t) t->textResetRequest = 1;
  return -1;
}
