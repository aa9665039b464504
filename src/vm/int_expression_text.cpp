/*
 * Evaluates an integer expression by recursive descent with one token of lookahead. NextToken
 * loads the current token, and ParseSum, ParseProduct and ParseFactor each consume what they
 * recognise and leave the next token in the shared Parser. There is no error path: evaluation
 * stops at the first token that fits no rule, so "7 5" gives 7.
 */
#include "vm/int_expression_text.h"
#include <cstddef>

namespace {

// The parser's state: the text, the read position and the current token
// (kind 0 none, 1 number, 2 one byte).
struct Parser {
  const char* text;
  size_t pos;
  int kind;
  char byte;
  uint64_t number;
  int depth;
};

void SkipBlanks(Parser& p) {
  while (p.text[p.pos] == ' ' || p.text[p.pos] == '\t') ++p.pos;
}

void NextToken(Parser& p) {
  SkipBlanks(p);
  char c = p.text[p.pos];
  if (c == 0 || c == '\n') {
    p.kind = 0;
    return;
  }
  if (c >= '0' && c <= '9') {
    // Accumulated unsigned, so that too many digits wrap instead of being signed overflow.
    uint64_t v = 0;
    while (p.text[p.pos] >= '0' && p.text[p.pos] <= '9') v = v * 10u + (uint64_t)(p.text[p.pos++] - '0');
    p.kind = 1;
    p.number = v;
    return;
  }
  p.kind = 2;
  p.byte = c;
  ++p.pos;
}

bool IsByte(const Parser& p, char c) { return p.kind == 2 && p.byte == c; }

int64_t Wrap(uint64_t v) { return (int64_t)v; }

int64_t ParseSum(Parser& p);

int64_t ParseFactor(Parser& p) {
  if (p.kind == 1) {
    int64_t v = Wrap(p.number);
    NextToken(p);
    return v;
  }
  // Past the depth limit the bracket is not consumed, so the recursion goes no deeper and the
  // callers unwind with 0.
  if (IsByte(p, '(') && p.depth < kIntExpressionDepthMax) {
    ++p.depth;
    NextToken(p);
    int64_t v = ParseSum(p);
    if (IsByte(p, ')')) NextToken(p);
    --p.depth;
    return v;
  }
  return 0;  // left in place for the enclosing rules
}

int64_t Divide(int64_t a, int64_t b, bool remainder) {
  // Division and remainder by zero both keep the left side: 7/0 and 7%0 are 7.
  if (b == 0) return a;
  if (b == -1) return remainder ? 0 : Wrap(0u - (uint64_t)a);  // INT64_MIN / -1 wraps
  return remainder ? a % b : a / b;
}

int64_t ParseProduct(Parser& p) {
  int64_t v = ParseFactor(p);
  while (IsByte(p, '*') || IsByte(p, '/') || IsByte(p, '%')) {
    char op = p.byte;
    NextToken(p);
    if (p.kind == 0) break;  // an operator at the very end is ignored
    int64_t r = ParseFactor(p);
    if (op == '*')
      v = Wrap((uint64_t)v * (uint64_t)r);
    else
      v = Divide(v, r, op == '%');
  }
  return v;
}

int64_t ParseSum(Parser& p) {
  // A sign is accepted only at the start of a sum and covers the whole first product: -2*3 is
  // -(2*3).
  bool negate = false;
  if (IsByte(p, '+') || IsByte(p, '-')) {
    negate = p.byte == '-';
    NextToken(p);
  }
  int64_t v = ParseProduct(p);
  if (negate) v = Wrap(0u - (uint64_t)v);
  while (IsByte(p, '+') || IsByte(p, '-')) {
    char op = p.byte;
    NextToken(p);
    if (p.kind == 0) break;
    int64_t r = ParseProduct(p);
    v = Wrap(op == '+' ? (uint64_t)v + (uint64_t)r : (uint64_t)v - (uint64_t)r);
  }
  return v;
}

}  // namespace

int64_t EvalIntExpressionText(const char* text) {
  Parser p{text ? text : "", 0, 0, 0, 0, 0};
  NextToken(p);
  return ParseSum(p);
}
