// The byte walks of the file and tokenizer commands, over plain buffers so
// that they are tested and fuzzed natively: the CSV field walk, the split of
// a text file into lines and the source-line tokenizer. Every walk steps
// over two-byte characters with the bounded step of sjis.h.
#pragma once
#include <cstddef>
#include <cstdint>

// ------------------------------------------------------------ CSV fields
// Called for every field in file order with its bytes (not terminated).
typedef void (*CsvFieldFn)(void* context, const char* text, size_t length);
// Walks data[0..length) by the field rules: '"' and '\'' toggle quote states
// (a line end clears only the double-quote one), a comma outside both ends
// a field, CR LF / lone CR / lone LF end a line, leading blanks and tabs
// (and a quote before them) are dropped, a line of only blanks, tabs and
// quotes gives no field, and the end of the data acts as a line end.
// onField may be null (counting only). Returns the number of fields.
int64_t CsvWalk(const char* data, size_t length, CsvFieldFn onField, void* context);

// ------------------------------------------------------------ text lines
// Called for every line (without its line-break bytes); brokenLine is
// false for the bytes after the last line break. Non-zero stops the walk.
typedef int (*TextLineFn)(void* context, const char* text, size_t length, bool brokenLine);
// Splits at CR LF, lone CR and lone LF; a two-byte character is never split
// and its second byte is never read as a break. The tail after the last
// break is always reported (possibly empty) unless the walk was stopped.
void SplitTextLines(const char* data, size_t length, TextLineFn onLine, void* context);

// ------------------------------------------------------------ tokenizer
enum SourceTokenKind {
  kTokenCommentEnd = 0,
  kTokenIncrement = 11,
  kTokenAddAssign = 12,
  kTokenMulAssign = 14,
  kTokenDivAssign = 15,
  kTokenOther = 16,
  kTokenString = 31,
  kTokenWord = 32,
  kTokenBackslash = 51,
  kTokenOpen = 52,
  kTokenClose = 53,
  kTokenComma = 54,
  kTokenAt = 55,
  kTokenDollar = 56,
  kTokenHash = 57,
  // Not a token: the closed block comment's text, written at the next
  // token's place without being counted.
  kTokenCommentText = -1,
};
// Called for every token with its kind and text; a kTokenCommentText call
// does not count.
typedef void (*TokenFn)(void* context, int kind, const char* text, size_t length, int64_t index);
// Tokenizes text[0..length); *comment carries the block-comment state in
// and out (non-zero: inside a block comment). Returns the token count.
int64_t TokenizeLine(const char* text, size_t length, int64_t* comment, TokenFn onToken, void* context);
