/*
 * Walks byte buffers once from front to back and hands each field, line or token to a callback as
 * a pointer and length, without copying. Almost all of these point into the caller's text, so they
 * last no longer than it does; the comment-end token points to a static string. Nothing is kept
 * between calls except the block-comment flag, which the caller carries from line to line.
 */
#include "vm/text_walks.h"
#include "core/sjis.h"

// ---------------------------------------------------------------- CSV fields

int64_t CsvWalk(const char* data, size_t length, CsvFieldFn onField, void* context) {
  const unsigned char* p = (const unsigned char*)data;
  int64_t count = 0;
  bool doubleQuote = false, singleQuote = false;
  bool lineHasField = false;  // a comma or a byte other than blank, tab, quote
  // Set once the current field has a byte other than blank, tab or quote. Until then a blank moves
  // the field's start forward.
  bool fieldMetOther = false;
  size_t start = 0, i = 0;
  auto emit = [&](size_t end) {
    if (onField) onField(context, data + start, end - start);
    ++count;
  };
  while (i < length) {
    unsigned char c = p[i];
    if (c == '\r' || c == '\n') {
      if (lineHasField) emit(i);
      size_t next = i + 1;
      if (c == '\r' && next < length && p[next] == '\n') ++next;
      i = start = next;
      doubleQuote = lineHasField = fieldMetOther = false;
      continue;
    }
    if (c == '"') {
      doubleQuote = !doubleQuote;
    } else if (c == '\'') {
      singleQuote = !singleQuote;
    } else if (c == ' ' || c == '\t') {
      // Quotes do not move the start themselves: "ab" in double quotes is reported with both
      // quotes, but with a blank after the opening quote that quote is dropped too.
      if (!fieldMetOther) start = i + 1;
    } else if (c == ',' && !doubleQuote && !singleQuote) {
      emit(i);
      // A comma makes the line count even when nothing follows: "a," gives "a" and an empty field.
      lineHasField = true;
      fieldMetOther = false;
      start = i + 1;
    } else {
      lineHasField = fieldMetOther = true;
      i += SjisStep(p, i, length);
      continue;
    }
    ++i;
  }
  if (lineHasField) emit(length);
  return count;
}

// ---------------------------------------------------------------- text lines

void SplitTextLines(const char* data, size_t length, TextLineFn onLine, void* context) {
  const unsigned char* p = (const unsigned char*)data;
  size_t start = 0, i = 0;
  while (i < length) {
    unsigned char c = p[i];
    if (c == '\r' || c == '\n') {
      if (onLine(context, data + start, i - start, true)) return;
      ++i;
      // CR LF counts as one break; without this step the LF would give an extra empty line.
      if (c == '\r' && i < length && p[i] == '\n') ++i;
      start = i;
      continue;
    }
    i += SjisStep(p, i, length);
  }
  onLine(context, data + start, length - start, false);
}

// ---------------------------------------------------------------- tokenizer

namespace {

// Of the high bytes, 0xC7 and 0xC8 are left out: they end a word and come out as kTokenOther.
bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' ||
         (c >= 0x81 && c <= 0xC6) || (c >= 0xC9 && c <= 0xFC);
}

enum TokenizerState { kStart, kWord, kString, kBlanks, kTabs, kBlockComment };

struct Tokenizer {
  const char* text;
  const unsigned char* p;
  size_t length;
  TokenFn onToken;
  void* context;
  int64_t n = 0;

  void Emit(int kind, size_t from, size_t count) {
    if (onToken) onToken(context, kind, text + from, count, n);
    ++n;
  }
  void EmitText(int kind, const char* t, size_t count) {
    if (onToken) onToken(context, kind, t, count, n);
    ++n;
  }
  // Reads 0 past the end, so the last byte never matches a two-byte operator.
  unsigned char At(size_t i) const { return i < length ? p[i] : 0; }
};

}  // namespace

int64_t TokenizeLine(const char* text, size_t length, int64_t* comment, TokenFn onToken, void* context) {
  Tokenizer t{text, (const unsigned char*)text, length, onToken, context};
  static const char kCr[] = "\r";
  int64_t f = comment ? *comment : 0;
  TokenizerState state = f ? kBlockComment : kStart;
  size_t i = 0, s = 0;
  while (i < length) {
    unsigned char c = t.p[i], d = t.At(i + 1);
    switch (state) {
      case kStart:
        s = i;
        // A minus can begin a word but not continue one: "3-5" gives "3" and "-5".
        if ((c >= '0' && c <= '9') || c == '-' || IsWordByte(c)) {
          state = kWord;
          i += SjisStep(t.p, i, length);
        } else if (c == '"') {
          state = kString;
          ++i;
        } else if (c == ' ') {
          state = kBlanks;
          ++i;
        } else if (c == '\t') {
          state = kTabs;
          ++i;
        } else if (c == '/' && d == '/') {
          // The rest of the line is dropped and a single CR token stands for it.
          t.EmitText(kTokenCommentEnd, kCr, 1);
          if (comment) *comment = f;
          return t.n;
        } else if (c == '/' && d == '*') {
          state = kBlockComment;
          f = 1;
          ++i;
        } else if (c == '\\' || c == '(' || c == ')' || c == ',' || c == '@' || c == '$') {
          static const char kSingles[] = "\\(),@$";
          int kind = kTokenBackslash;
          // Counts up from 51 along the string, so its order must match the token kinds: a comma,
          // at index 3, gives 54.
          for (int k = 0; kSingles[k] != (char)c; ++k) ++kind;
          t.Emit(kind, i, 1);
          ++i;
        } else if (c == '#') {
          t.Emit(kTokenHash, i, 1);
          i += d == '=' ? 2 : 1;
        } else if (c == '+' && d == '+') {
          t.Emit(kTokenIncrement, i, 2);
          i += 2;
        } else if (c == '+' && d == '=') {
          t.Emit(kTokenAddAssign, i, 2);
          i += 2;
        } else if (c == '*' && d == '=') {
          t.Emit(kTokenMulAssign, i, 2);
          i += 2;
        } else if (c == '/' && d == '=') {
          t.Emit(kTokenDivAssign, i, 2);
          i += 2;
        } else if (c == ';') {
          ++i;
        } else {
          size_t step = SjisStep(t.p, i, length);
          // Reports just the first byte, though the walk steps over the whole character.
          t.Emit(kTokenOther, i, 1);
          i += step;
        }
        break;
      case kWord:
        // A slash continues a word, so "a//b" is one word and starts no comment.
        if (IsWordByte(c) || c == '/') {
          i += SjisStep(t.p, i, length);
        } else {
          // The ending byte is not consumed; kStart handles it next. A word is emitted on meeting
          // that byte, so one that runs to the end of the text gives no token.
          t.Emit(kTokenWord, s, i - s);
          state = kStart;
        }
        break;
      case kString:
        if (c == '"' || c == '\r') {
          // The text includes the opening quote and the byte that ended it, quote or CR.
          // Single-byte steps suffice, since a Shift-JIS second byte is 0x40 or above.
          t.Emit(kTokenString, s, i - s + 1);
          ++i;
          state = kStart;
        } else {
          ++i;
        }
        break;
      case kBlanks:
      case kTabs:
        if (c == (state == kBlanks ? ' ' : '\t')) ++i;
        else state = kStart;
        break;
      case kBlockComment:
        if (c == '*' && d == '/') {
          size_t end = i + 2 <= length ? i + 2 : length;
          // Starts at the opening slash, or at the start of the text when the comment was carried
          // in.
          if (onToken) onToken(context, kTokenCommentText, text + s, end - s, t.n);
          i += 2;
          s = i;
          f = 0;
          state = kStart;
        } else if (c == '\r') {
          // A line break inside the comment still gives a token, and the comment stays open.
          t.EmitText(kTokenCommentEnd, kCr, 1);
          ++i;
        } else {
          ++i;
        }
        break;
    }
  }
  if (comment) *comment = f;
  return t.n;
}
