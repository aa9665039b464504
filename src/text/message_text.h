// The message text stream: the text of the message a script is building
// (literal text lines and printed values) with a parallel string of one
// code per character ('1' one byte, '2' two bytes, 'E' end of message), the
// message-end command that closes it and yields, and the copy of text slot
// 0's style that the font-info command reports.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kMessageBufferSize = 8192;
constexpr int32_t kMessageTextLimit = 8190;
constexpr int32_t kMessageValueMax = 1024;

struct MessageTextStreamRecord {
  int32_t size;
  int32_t cellHeight;
  int32_t colourA;
  int32_t colourB;
  uint8_t gradientType;
  uint8_t orientation;
  uint8_t bold;
  uint8_t blend;
  uint8_t antiAlias;
  uint8_t resetPending;
  char* chars;  // kMessageBufferSize bytes
  char* codes;  // kMessageBufferSize bytes
  int32_t charCount;
  int32_t codeCount;
  int32_t reserved[2];
};
// Null until CreateTextStreamRecord ran.
extern MessageTextStreamRecord* MessageTextStream;

// 0, or 1 when memory ran out. Binds the runner's reset and the writes of
// system variables 122 and 123 to the stream.
int CreateTextStreamRecord();
void FreeTextStreamRecord();
int ResetTextStreamRecord();
// Sets reset pending and empties the stream (the text-file command's reset).
void ForceTextStreamReset();

// The text of system variable 122 (characters) or 123 (codes); empty
// without a stream.
const char* MessageBufferText(uint32_t id);
// Assignment to 122 or 123: the buffer takes the text (cut to the buffer)
// and its count follows, so that later appends continue after it.
void WriteMessageBuffer(uint32_t id, const char* text, size_t length);

// Appends a value's text as the value command does: 0, or the error code
// (102000, 102030) with the stream unchanged.
uint32_t AppendMessageValueText(const char* text, size_t length);
// Appends literal text: 0, or 102000 with the stream unchanged.
uint32_t AppendMessageLiteral(const char* text, size_t length);
// Appends the end marker while there is room (never past the buffer).
void AppendMessageEnd();

// Command slots.
constexpr int kMessageTextSlot = 108, kMessageValueSlot = 112, kMessageEndSlot = 81;

int CmdMessageText();
int CmdMessageValue();
int CmdMessageEnd();
