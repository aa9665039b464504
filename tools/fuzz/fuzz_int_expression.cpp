// The integer expression text of the math command: texts come from script
// data and files, so any bytes (and any depth of brackets) must parse.
#include <cstdint>
#include <cstring>
#include <vector>
#include "fuzz_support.h"
#include "vm/int_expression_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  // No open: the text goes to the evaluator as it stands.
  if (size > 0) FuzzReached();
  volatile int64_t v = EvalIntExpressionText(text.data());
  (void)v;
  return 0;
}
