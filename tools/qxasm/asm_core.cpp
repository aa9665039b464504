// The assembler's statement reader: directives that fill the tables
// (config, vars, error, command, errno, keycode, script, decl, label) and
// the form table through which every instruction mnemonic is assembled.
#include "tools/qxasm/asm.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {
// The function-local static is built on the first call, so a form can be registered during static
// initialisation in another source file. AsmFindForm hands out pointers into this vector, and a
// later push_back may move its elements; AssembleText therefore registers the built-in forms
// before it reads a statement.
std::vector<AsmInstructionForm>& Forms() {
  static std::vector<AsmInstructionForm> forms;
  return forms;
}
// EndScript runs these hooks in the order they were registered and stops at the first one that
// fails.
std::vector<AsmScriptEndHook>& EndHooks() {
  static std::vector<AsmScriptEndHook> hooks;
  return hooks;
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Unsigned or signed integer with C prefixes; false when the text is not one.
bool ParseInt(const std::string& text, int64_t* out) {
  std::string t = AsmTrim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  bool negative = t[0] == '-';
  // Base 0 makes the prefix choose the radix: "0x10" is 16, "010" is 8 and "10" is ten.
  uint64_t v = strtoull(negative ? t.c_str() + 1 : t.c_str(), &end, 0);
  // Leftover text such as the "ab" in "12ab" refuses the whole number. AsmParseOperand relies on
  // this to tell a numeric jump target from a label name.
  if (!end || *end) return false;
  // Negated as unsigned: "-9223372036854775808" is INT64_MIN, not an overflow.
  *out = (int64_t)(negative ? 0 - v : v);
  return true;
}

// A double-quoted text with \" \\ \n \t \xHH escapes.
bool ParseQuoted(const std::string& text, std::string* out, size_t* used = nullptr) {
  // With used given, the caller gets the offset just past the closing quote and goes on parsing
  // from there. Without it, the quoted text must be everything, and only blanks may follow it.
  size_t p = 0;
  while (p < text.size() && isspace((unsigned char)text[p])) ++p;
  if (p >= text.size() || text[p] != '"') return false;
  out->clear();
  for (++p; p < text.size(); ++p) {
    char c = text[p];
    if (c == '"') {
      if (used) *used = p + 1;
      else if (!AsmTrim(text.substr(p + 1)).empty()) return false;
      return true;
    }
    if (c == '\\' && p + 1 < text.size()) {
      char e = text[++p];
      if (e == 'n') c = '\n';
      else if (e == 't') c = '\t';
      else if (e == 'x' && p + 2 < text.size()) {
        // Exactly two characters after the x are taken, so \x41 gives 'A'. The step of 2 lands on
        // the second digit, and the loop's own ++p then leaves the escape.
        c = (char)strtoul(text.substr(p + 1, 2).c_str(), nullptr, 16);
        p += 2;
      } else c = e;
    }
    out->push_back(c);
  }
  // The text ended before a closing quote was found.
  return false;
}

// Splits "word rest" at the first blank.
void Word(const std::string& text, std::string* word, std::string* rest) {
  // The trimmed copy is taken before either output is written, so a caller may pass the same
  // string as input and as rest. DoCommand, DoDecl and Statement peel off one word after another
  // that way.
  std::string t = AsmTrim(text);
  size_t sp = 0;
  while (sp < t.size() && !isspace((unsigned char)t[sp])) ++sp;
  *word = t.substr(0, sp);
  *rest = AsmTrim(t.substr(sp));
}

// key=value pairs separated by blanks; values may be quoted.
bool KeyValues(const std::string& text, std::vector<std::pair<std::string, std::string>>* out) {
  // Pairs are kept in source order, duplicates included, so a caller that stores them one by one
  // lets the last one win. Blanks before '=' are trimmed off the key, but a blank straight after
  // '=' ends the value as an empty one.
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && isspace((unsigned char)text[p])) ++p;
    if (p >= text.size()) break;
    size_t eq = text.find('=', p);
    if (eq == std::string::npos) return false;
    std::string key = AsmTrim(text.substr(p, eq - p));
    p = eq + 1;
    std::string value;
    if (p < text.size() && text[p] == '"') {
      size_t used = 0;
      if (!ParseQuoted(text.substr(p), &value, &used)) return false;
      // used was counted from the opening quote, where p stands, so adding it moves p just past
      // the closing quote.
      p += used;
    } else {
      size_t start = p;
      while (p < text.size() && !isspace((unsigned char)text[p])) ++p;
      value = text.substr(start, p - start);
    }
    out->push_back({key, value});
  }
  return true;
}

bool ParseVariable(const std::string& text, uint16_t* var) {
  int64_t v;
  // The number goes through ParseInt, so "v12" is variable 12 and "v0x10" is variable 16. A bare
  // "v" has no digits and is refused by the size test.
  if (text.size() < 2 || text[0] != 'v' || !ParseInt(text.substr(1), &v) || v < 0 || v > 65535) return false;
  *var = (uint16_t)v;
  return true;
}

// ------------------------------------------------------------ directives

bool DoConfig(AsmContext& ctx, const std::string& rest, std::string* error) {
  std::vector<std::pair<std::string, std::string>> kv;
  if (!KeyValues(rest, &kv)) return Fail(error, "config expects key=value pairs");
  KzbinConfig& c = ctx.program.config;
  // Each row ties a key to a pointer to member, so one loop stores all the plain numeric settings.
  // A new setting of this sort needs only another row here.
  static const std::pair<const char*, uint32_t KzbinConfig::*> words[] = {
      {"width", &KzbinConfig::width},         {"height", &KzbinConfig::height},
      {"show", &KzbinConfig::windowByte},     {"threaded", &KzbinConfig::threaded},
      {"developer", &KzbinConfig::developer}, {"sound", &KzbinConfig::sound},
      {"resizable", &KzbinConfig::resizable}, {"frame", &KzbinConfig::frameStyle},
      {"unused", &KzbinConfig::unused},       {"loose_unpacked", &KzbinConfig::looseUnpacked},
      {"loose_packed", &KzbinConfig::loosePacked}};
  for (auto& [key, value] : kv) {
    if (key == "title") {
      c.title = value;
      continue;
    }
    if (key == "images" || key == "sounds") {
      uint8_t* order = key == "images" ? c.imageOrder : c.soundOrder;
      size_t max = key == "images" ? 8 : 4;
      // Clearing first means a shorter list leaves no old entries behind: two items for images set
      // the first two bytes and leave the other six zero.
      memset(order, 0, max);
      // An empty value still splits into one empty item, which ParseInt refuses, so an empty list
      // is an error and does not clear the order.
      std::vector<std::string> items = AsmSplitOperands(value);
      if (items.size() > max) return Fail(error, "too many entries in " + key);
      for (size_t i = 0; i < items.size(); ++i) {
        int64_t v;
        if (!ParseInt(items[i], &v)) return Fail(error, "bad number in " + key);
        order[i] = (uint8_t)v;
      }
      continue;
    }
    bool known = false;
    for (auto& w : words)
      if (key == w.first) {
        int64_t v;
        if (!ParseInt(value, &v)) return Fail(error, "bad number for " + key);
        c.*(w.second) = (uint32_t)v;
        known = true;
      }
    if (!known) return Fail(error, "unknown config key " + key);
  }
  return true;
}

// command SLOT NAME (arg type check)[*N] ...
bool DoCommand(AsmContext& ctx, const std::string& rest, std::string* error) {
  std::string slotText, tail, name;
  Word(rest, &slotText, &tail);
  int64_t slot;
  if (!ParseInt(slotText, &slot) || slot < 0 || slot >= kCommandSlotCount)
    return Fail(error, "command slot 0..120 expected");
  Word(tail, &name, &tail);
  if (name.empty()) return Fail(error, "command name expected");
  // The command is built in a local and stored in its slot only once the whole line has parsed. A
  // second command for the same slot replaces the first.
  KzbinCommand c;
  c.defined = true;
  c.name = name;
  size_t p = 0;
  while (p < tail.size()) {
    while (p < tail.size() && isspace((unsigned char)tail[p])) ++p;
    if (p >= tail.size()) break;
    if (tail[p] != '(') return Fail(error, "'(' expected in the argument list");
    size_t close = tail.find(')', p);
    if (close == std::string::npos) return Fail(error, "')' expected");
    std::string argName, typeText, checkText, extra;
    Word(tail.substr(p + 1, close - p - 1), &argName, &extra);
    // What is left after the type must be a single number, so a fourth word inside the parentheses
    // makes ParseInt fail on checkText.
    Word(extra, &typeText, &checkText);
    int64_t type, check, repeat = 1;
    if (!ParseInt(typeText, &type) || !ParseInt(checkText, &check)) return Fail(error, "(name type check) expected");
    p = close + 1;
    if (p < tail.size() && tail[p] == '*') {
      // Letters are accepted in the scan so that a count with a prefix, such as *0x10, reaches
      // ParseInt whole.
      size_t start = ++p;
      while (p < tail.size() && isalnum((unsigned char)tail[p])) ++p;
      if (!ParseInt(tail.substr(start, p - start), &repeat) || repeat < 1) return Fail(error, "bad repeat count");
    }
    for (int64_t k = 0; k < repeat; ++k) {
      // Repeated arguments are numbered by their place in the whole list, not within the repeat:
      // "(a 1 0) (b 1 0)*2" gives a, b1 and b2. A repeat of 1 keeps the plain name.
      std::string n = repeat > 1 ? argName + std::to_string(c.args.size()) : argName;
      c.args.push_back({n, (uint8_t)type, (uint8_t)check});
    }
  }
  if (c.args.size() > 255) return Fail(error, "at most 255 arguments");
  ctx.program.commands[slot] = c;
  return true;
}

// decl SCOPE vN TYPE[dims] = VALUE [attr=N]
// SCOPE: global | kept | file=N
bool DoDecl(AsmContext& ctx, const std::string& rest, std::string* error) {
  KzbinDeclaration d;
  std::string scope, tail, varText, typeText;
  Word(rest, &scope, &tail);
  if (scope == "global") d.scope = kScopeGlobal;
  else if (scope == "kept") d.scope = kScopeGlobalKept;
  else if (scope.rfind("file=", 0) == 0) {
    int64_t f;
    if (!ParseInt(scope.substr(5), &f) || f < 0 || f > 65535) return Fail(error, "bad file number");
    d.scope = kScopeFile;
    d.file = (uint16_t)f;
  } else if (scope.rfind("scope=", 0) == 0) {
    int64_t s;
    if (!ParseInt(scope.substr(6), &s)) return Fail(error, "bad scope");
    d.scope = (uint8_t)s;
  } else
    return Fail(error, "scope global, kept, file=N or scope=N expected");
  Word(tail, &varText, &tail);
  if (!ParseVariable(varText, &d.variable)) return Fail(error, "variable vN expected");
  // The first '=' parts the type and dimensions on the left from the initial value on the right.
  // Without one, the value stays empty.
  size_t eq = tail.find('=');
  std::string head = AsmTrim(eq == std::string::npos ? tail : tail.substr(0, eq));
  std::string value = eq == std::string::npos ? "" : AsmTrim(tail.substr(eq + 1));
  // A trailing "attr=N" belongs to the declaration, not the value.
  size_t attr = value.rfind(" attr=");
  // For "5 attr=2" the match is at 1, the number starts six characters on, and the value is cut
  // back to "5". Searching from the end picks the last such suffix when the value itself holds the
  // same text.
  if (attr != std::string::npos) {
    int64_t a;
    if (!ParseInt(value.substr(attr + 6), &a)) return Fail(error, "bad attr");
    d.attribute = (uint8_t)a;
    value = AsmTrim(value.substr(0, attr));
  }
  size_t bracket = head.find('[');
  // Without a bracket the length is npos, so the whole head is taken as the type.
  typeText = AsmTrim(head.substr(0, bracket));
  if (bracket != std::string::npos) {
    size_t close = head.find(']', bracket);
    if (close == std::string::npos) return Fail(error, "']' expected");
    // Empty brackets give one empty item and fail as a bad dimension; a declaration without
    // dimensions has to leave the brackets out.
    for (const std::string& s : AsmSplitOperands(head.substr(bracket + 1, close - bracket - 1))) {
      int64_t n;
      if (!ParseInt(s, &n) || n < 0 || n > 0xFFFFFFFFll) return Fail(error, "bad dimension");
      d.dims.push_back((uint32_t)n);
    }
  }
  if (typeText == "int" || typeText == "1") d.type = 1;
  else if (typeText == "float" || typeText == "2") d.type = 2;
  else if (typeText == "string" || typeText == "3") d.type = 3;
  else {
    int64_t t;
    if (!ParseInt(typeText, &t)) return Fail(error, "type int, float or string expected");
    d.type = (uint8_t)t;  // any other number: for damaged-file fixtures
  }
  if (d.type == 1) {
    if (!value.empty() && !ParseInt(value, &d.intValue)) return Fail(error, "integer initial value expected");
  } else if (d.type == 2) {
    if (!value.empty()) {
      char* end = nullptr;
      d.floatValue = strtod(value.c_str(), &end);
      if (!end || *end) return Fail(error, "float initial value expected");
    }
  } else {
    // Every type other than 1 and 2 comes here, including the odd numbers accepted above, and has
    // its value compiled as an expression even when it is empty.
    std::string message;
    if (!CompileExpression(value, &d.stringExpr, &message, AsmOperandColumn(ctx, value)))
      return Fail(error, "initial value: " + message);
  }
  ctx.program.declarations.push_back(d);
  return true;
}

// Runs when the next script statement begins and once more at the end of the text, and does
// nothing when no script is open. Waiting until then lets a jump name a label that stands further
// down in the script.
bool EndScript(AsmContext& ctx, std::string* error) {
  if (!ctx.script) return true;
  // The hooks run before the jumps are resolved and while ctx.script is still set, so label jumps
  // that a hook adds are resolved in the loop below.
  for (AsmScriptEndHook hook : EndHooks())
    if (!hook(ctx, error)) return false;
  for (const AsmLabelJump& j : ctx.labelJumps) {
    const KzbinLabel* found = nullptr;
    // DoLabel refuses a name given twice, so at most one label can match.
    for (const KzbinLabel& l : ctx.program.labels)
      if (l.name == j.label) found = &l;
    if (!found) return Fail(error, "line " + std::to_string(j.sourceLine) + ": no label " + j.label);
    // The argument receives only the label's target, an instruction index with no file number, so
    // a label of another file cannot be expressed.
    if (found->file != ctx.script->number)
      return Fail(error, "line " + std::to_string(j.sourceLine) + ": label " + j.label + " is in another file");
    // The jump was recorded by instruction and argument index because both vectors may have moved
    // their elements since; a stored reference could have gone stale.
    KzbinArgument& a = ctx.script->code[j.instruction].args[j.arg];
    a.fixedLength = true;
    a.length = found->target;
  }
  // The next script starts with no pending jumps and with block and loop depth 0, which DoLabel
  // copies into its labels.
  ctx.labelJumps.clear();
  ctx.blocks.clear();
  ctx.blockDepth = ctx.loopDepth = 0;
  ctx.script = nullptr;
  return true;
}

// script N ["name"] [value=V]
bool DoScript(AsmContext& ctx, const std::string& rest, std::string* error) {
  // The previous script must be closed first, as its jumps are patched through ctx.script, which
  // is about to point to the new one.
  if (!EndScript(ctx, error)) return false;
  std::string numberText, tail;
  Word(rest, &numberText, &tail);
  int64_t n;
  if (!ParseInt(numberText, &n) || n < 0 || n > 65535) return Fail(error, "script number 0..65535 expected");
  // Numbers must be unique because AssembleText later places each script at the index equal to its
  // number.
  for (const KzbinScript& s : ctx.program.scripts)
    if (s.number == (uint32_t)n) return Fail(error, "script " + numberText + " given twice");
  KzbinScript s;
  s.number = (uint32_t)n;
  char name[32];
  // Script 7 is named kzt00007.kzs unless a quoted name follows. The range check above keeps the
  // number to five digits, so the buffer is large enough.
  snprintf(name, sizeof name, "kzt%05d.kzs", (int)n);
  s.name = name;
  if (!tail.empty() && tail[0] == '"') {
    size_t used = 0;
    if (!ParseQuoted(tail, &s.name, &used)) return Fail(error, "bad script name");
    tail = AsmTrim(tail.substr(used));
  }
  if (!tail.empty()) {
    std::vector<std::pair<std::string, std::string>> kv;
    int64_t v;
    if (!KeyValues(tail, &kv) || kv.size() != 1 || kv[0].first != "value" || !ParseInt(kv[0].second, &v))
      return Fail(error, "value=N expected");
    s.value = (uint32_t)v;
  }
  ctx.program.scripts.push_back(s);
  // The pointer survives later push_backs because AssembleText reserved 65536 entries, which is as
  // many scripts as there are distinct numbers from 0 to 65535.
  ctx.script = &ctx.program.scripts.back();
  return true;
}

// label NAME [file=N target=N block=N loop=N]: the defaults come from the
// place in the current script.
bool DoLabel(AsmContext& ctx, const std::string& rest, std::string* error) {
  std::string name, tail;
  if (!rest.empty() && rest[0] == '"') {  // a quoted name may hold blanks and escapes
    size_t used = 0;
    if (!ParseQuoted(rest, &name, &used)) return Fail(error, "bad label name");
    tail = AsmTrim(rest.substr(used));
  } else {
    Word(rest, &name, &tail);
  }
  if (name.empty() || name.size() > 255) return Fail(error, "label name of 1..255 bytes expected");
  // Names are unique over the whole program, not per script, since EndScript looks a label up by
  // name alone.
  for (const KzbinLabel& l : ctx.program.labels)
    if (l.name == name) return Fail(error, "label " + name + " given twice");
  KzbinLabel l;
  l.name = name;
  if (ctx.script) {
    l.file = (uint16_t)ctx.script->number;
    // The target is the index the next emitted instruction will get: after three instructions it
    // is 3. A label at the end of a script points one past its last instruction.
    l.target = (uint32_t)ctx.script->code.size();
  }
  l.blockDepth = ctx.blockDepth;
  l.loopDepth = ctx.loopDepth;
  std::vector<std::pair<std::string, std::string>> kv;
  if (!KeyValues(tail, &kv)) return Fail(error, "key=value expected after the label name");
  // Given keys override the values taken from the current place, one at a time; keys left out keep
  // them.
  for (auto& [key, value] : kv) {
    int64_t v;
    if (!ParseInt(value, &v)) return Fail(error, "bad number for " + key);
    if (key == "file") l.file = (uint16_t)v;
    else if (key == "target") l.target = (uint32_t)v;
    else if (key == "block") l.blockDepth = (uint8_t)v;
    else if (key == "loop") l.loopDepth = (uint8_t)v;
    else return Fail(error, "unknown label key " + key);
  }
  if (!ctx.script && kv.empty()) return Fail(error, "a label outside a script needs file= and target=");
  ctx.program.labels.push_back(l);
  return true;
}

// Handles one trimmed line with its comment removed. Directives are compared first, so a form
// registered under a directive's name would not be reached.
bool Statement(AsmContext& ctx, const std::string& text, std::string* error) {
  std::string word, rest;
  Word(text, &word, &rest);
  if (word.size() > 1 && word[0] == '@') {
    int64_t line;
    if (!ParseInt(word.substr(1), &line)) return Fail(error, "bad @line");
    ctx.codeLine = (uint32_t)line;
    Word(rest, &word, &rest);
  }
  if (word == "config") return DoConfig(ctx, rest, error);
  if (word == "vars") {
    std::string n, tail;
    Word(rest, &n, &tail);
    int64_t v, w = 0;
    if (!ParseInt(n, &v) || v < 0 || v > 0xFFFFFFFFll) return Fail(error, "vars N expected");
    if (!tail.empty() && (tail.rfind("word=", 0) != 0 || !ParseInt(tail.substr(5), &w)))
      return Fail(error, "vars N [word=W] expected");
    ctx.program.variableCount = (uint32_t)v;
    ctx.program.variableWord = (uint32_t)w;
    return true;
  }
  if (word == "error") {
    std::string codeText, tail, message;
    Word(rest, &codeText, &tail);
    int64_t code;
    if (!ParseInt(codeText, &code) || !ParseQuoted(tail, &message)) return Fail(error, "error CODE \"text\" expected");
    ctx.program.errors.push_back({(uint32_t)code, message});
    return true;
  }
  if (word == "errno") {
    std::string message;
    if (!ParseQuoted(rest, &message)) return Fail(error, "errno \"text\" expected");
    // Texts are placed by order of appearance, with no index of their own: the first errno
    // statement fills entry 0.
    if (ctx.program.errnoTexts.size() >= (size_t)kErrnoTextCount) return Fail(error, "at most 37 errno texts");
    ctx.program.errnoTexts.push_back(message);
    return true;
  }
  if (word == "keycode") {
    std::string a, b;
    Word(rest, &a, &b);
    int64_t k, v;
    if (!ParseInt(a, &k) || !ParseInt(b, &v) || k < 0 || k > 255) return Fail(error, "keycode K V expected");
    ctx.program.keyCodes[k] = (uint8_t)v;
    return true;
  }
  if (word == "command") return DoCommand(ctx, rest, error);
  if (word == "decl") return DoDecl(ctx, rest, error);
  if (word == "script") return DoScript(ctx, rest, error);
  if (word == "label") return DoLabel(ctx, rest, error);
  const AsmInstructionForm* form = AsmFindForm(word);
  if (!form) return Fail(error, "unknown statement " + word);
  if (!ctx.script) return Fail(error, "instruction " + word + " outside a script");
  // A form with a handler parses its operands itself, and its template is not looked at here.
  if (form->handler) return form->handler(ctx, *form, rest, error);
  // Template forms: positional operands "KIND ID[?]".
  uint32_t index = AsmEmit(ctx, (uint8_t)form->slot, 0);
  std::vector<std::string> slots;
  std::string templ = form->operands ? form->operands : "";
  for (size_t p = 0; p < templ.size();) {
    while (p < templ.size() && templ[p] == ' ') ++p;
    size_t start = p;
    while (p < templ.size() && templ[p] != ' ') ++p;
    if (p > start) slots.push_back(templ.substr(start, p - start));
  }
  // Splitting an empty text would give one empty operand, so a statement without operands needs
  // its own case.
  std::vector<std::string> operands = rest.empty() ? std::vector<std::string>() : AsmSplitOperands(rest);
  if (operands.size() > slots.size()) return Fail(error, word + ": too many operands");
  for (size_t k = 0; k < slots.size(); ++k) {
    bool optional = slots[k].back() == '?';
    // Operands match slots by position. With the template "i1 s2?", one operand gives an
    // instruction with one argument; a skipped optional slot adds no placeholder.
    if (k >= operands.size()) {
      if (optional) continue;
      return Fail(error, word + ": operand " + std::to_string(k + 1) + " missing");
    }
    int64_t id;
    // Drops the kind letter in front and the '?' behind: "s12?" is four characters long, of which
    // two are taken, giving id 12.
    ParseInt(slots[k].substr(1, slots[k].size() - 1 - (optional ? 1 : 0)), &id);
    if (!AsmParseOperand(ctx, index, slots[k][0], (uint8_t)id, operands[k], error)) return false;
  }
  return true;
}
}  // namespace

// The casts to unsigned char matter because isspace is undefined for negative values, which bytes
// from 0x80 up can have as plain char. A text of blanks alone becomes empty.
std::string AsmTrim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && isspace((unsigned char)text[a])) ++a;
  while (b > a && isspace((unsigned char)text[b - 1])) --b;
  return text.substr(a, b - a);
}

// A separator counts only outside quotes and brackets: split at commas, a, f(b, c), "x,y" gives
// three items. The depth counts the three bracket kinds together and does not check that they pair
// up.
std::vector<std::string> AsmSplitOperands(const std::string& text, char separator) {
  std::vector<std::string> out;
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t p = 0; p < text.size(); ++p) {
    char c = text[p];
    if (quoted) {
      // Skipping the character after a backslash keeps an escaped quote from ending the quoted
      // part.
      if (c == '\\') ++p;
      else if (c == '"') quoted = false;
    } else if (c == '"') quoted = true;
    else if (c == '(' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == ']' || c == '}') --depth;
    else if (c == separator && depth == 0) {
      out.push_back(AsmTrim(text.substr(start, p - start)));
      start = p + 1;
    }
  }
  // The last item is added even when it is empty, so the result has at least one element and a
  // trailing separator yields an empty one.
  out.push_back(AsmTrim(text.substr(start)));
  return out;
}

// A mnemonic registered again overwrites its entry in place, so the latest registration wins and
// each mnemonic has one entry.
void AsmRegisterForm(const AsmInstructionForm& form) {
  for (AsmInstructionForm& f : Forms())
    if (strcmp(f.mnemonic, form.mnemonic) == 0) {
      f = form;
      return;
    }
  Forms().push_back(form);
}

void AsmRegisterScriptEndHook(AsmScriptEndHook hook) {
  if (std::find(EndHooks().begin(), EndHooks().end(), hook) == EndHooks().end()) EndHooks().push_back(hook);
}

void AsmRegisterAllForms() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterBasicForms();
  RegisterFlowForms();
  RegisterLayerForms();
}

// Returns null for an unknown mnemonic. The pointer is good until another form is added.
const AsmInstructionForm* AsmFindForm(const std::string& mnemonic) {
  for (const AsmInstructionForm& f : Forms())
    if (mnemonic == f.mnemonic) return &f;
  return nullptr;
}

// Needs an open script, which Statement checks before it reaches a form. It returns an index
// because the next emit may move the instructions.
uint32_t AsmEmit(AsmContext& ctx, uint8_t slot, uint16_t operand) {
  KzbinInstruction i;
  i.slot = slot;
  i.operand = operand;
  i.line = ctx.codeLine;
  ctx.script->code.push_back(i);
  return (uint32_t)ctx.script->code.size() - 1;
}

// The reference holds only until the next AsmEmit into the same script, so keep the index across
// emits.
KzbinInstruction& AsmInstruction(AsmContext& ctx, uint32_t index) { return ctx.script->code[index]; }

// The source line is stored with the jump because a missing label is noticed only in EndScript,
// long after this line was read.
void AsmAddLabelJump(AsmContext& ctx, uint32_t instruction, uint32_t arg, const std::string& label) {
  ctx.labelJumps.push_back({instruction, arg, label, ctx.sourceLine});
}

// Parses one operand and appends it as the next argument of instruction index. On failure nothing
// is appended, except when the limit of 255 arguments is passed.
bool AsmParseOperand(AsmContext& ctx, uint32_t index, char kind, uint8_t id, const std::string& text,
                     std::string* error) {
  KzbinInstruction& ins = ctx.script->code[index];
  KzbinArgument a;
  a.id = id;
  std::string message;
  switch (kind) {
    case 'i': case 'f': case 's': case 't':
      a.exprType = kind == 'i' ? 1 : kind == 'f' ? 2 : kind == 's' ? 3 : 4;
      if (!CompileExpression(text, &a.expr, &message, AsmOperandColumn(ctx, text)))
        return Fail(error, "expression: " + message);
      break;
    case 'j': {
      int64_t target;
      // A jump argument carries its target in the length field. fixedLength marks that this length
      // is not the size of an expression.
      a.fixedLength = true;
      // Text that reads as a number is taken as the target itself, so a label whose name is a
      // number cannot be reached by that name here.
      if (ParseInt(text, &target)) {
        a.length = (uint32_t)target;
      } else {
        if (text.empty()) return Fail(error, "jump target expected");
        // The argument is appended only after the switch, so the current size of args is the index
        // it will have when EndScript patches it.
        AsmAddLabelJump(ctx, index, (uint32_t)ins.args.size(), text);
      }
      break;
    }
    case 'r': {
      std::string raw;
      if (!ParseQuoted(text, &raw)) return Fail(error, "quoted raw text expected");
      a.expr.assign(raw.begin(), raw.end());
      // The closing zero byte belongs to the data: "ab" is stored as three bytes.
      a.expr.push_back(0);
      break;
    }
    default:
      return Fail(error, std::string("unknown operand kind ") + kind);
  }
  ins.args.push_back(a);
  if (ins.args.size() > 255) return Fail(error, "at most 255 arguments");
  return true;
}

// Where text stands in line at or after from as a whole operand: not the
// tail or head of a longer word or number ("5" is not found in "55").
static size_t FindOperand(const std::string& line, const std::string& text, size_t from) {
  auto word = [](char c) { return isalnum((unsigned char)c) || c == '_' || c == '.'; };
  for (size_t at = line.find(text, from); at != std::string::npos; at = line.find(text, at + 1)) {
    size_t end = at + text.size();
    // A neighbour spoils the match only when both touching characters are word characters, so an
    // operand that begins with a bracket or quote may follow a letter directly. The text must not
    // be empty; AsmOperandColumn returns before calling with an empty one.
    bool before = at > 0 && word(line[at - 1]) && word(text.front());
    bool after = end < line.size() && word(line[end]) && word(text.back());
    if (!before && !after) return at;
  }
  return std::string::npos;
}

// Gives the operand's zero-based offset in the source line. The cursor keeps equal operands apart:
// in "add 5, 5" the first call returns 4 and moves the cursor to 5, and the second returns 7.
size_t AsmOperandColumn(AsmContext& ctx, const std::string& text) {
  if (text.empty()) return 0;
  size_t at = FindOperand(ctx.lineText, text, ctx.operandCursor);
  // Operands may be looked up out of order, so a miss after the cursor is tried again from the
  // start of the line. Text that does not stand in the line as written gives 0.
  if (at == std::string::npos) at = FindOperand(ctx.lineText, text, 0);
  if (at == std::string::npos) return 0;
  ctx.operandCursor = at + text.size();
  return at;
}

bool AssembleText(const std::string& text, KzbinProgram* out, std::string* error) {
  AsmRegisterAllForms();
  AsmContext ctx;
  // Pointers into the script list stay valid: reserve the most it can hold.
  ctx.program.scripts.reserve(65536);
  // Editors may start a UTF-8 text with a byte-order mark; it is no part of
  // the first statement.
  size_t p = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  uint32_t line = 0;
  std::string message;
  // A last line without a newline sets p to size + 1, which ends the loop.
  while (p <= text.size()) {
    size_t end = text.find('\n', p);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(p, end - p);
    p = end + 1;
    ++line;
    // "//" starts a comment outside quotes.
    bool quoted = false;
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '"' && (k == 0 || raw[k - 1] != '\\')) quoted = !quoted;
      if (!quoted && raw.compare(k, 2, "//") == 0) {
        raw.resize(k);
        break;
      }
    }
    std::string statement = AsmTrim(raw);
    if (statement.empty()) continue;
    ctx.sourceLine = line;
    ctx.codeLine = line;
    // The untrimmed line is kept, so operand columns count from the true start of the line,
    // indentation included.
    ctx.lineText = raw;
    // Operands come after the statement's first word.
    size_t first = raw.find_first_not_of(" \t");
    // Starting at the blank after the first word keeps an operand spelled like the mnemonic from
    // being found at the mnemonic.
    ctx.operandCursor = raw.find_first_of(" \t", first == std::string::npos ? 0 : first);
    if (ctx.operandCursor == std::string::npos) ctx.operandCursor = raw.size();
    if (!Statement(ctx, statement, &message)) return Fail(error, "line " + std::to_string(line) + ": " + message);
  }
  // The last script has no script statement after it to close it, so its hooks and jumps are
  // handled here.
  if (!EndScript(ctx, &message)) return Fail(error, message);
  // The list is read by file number: fill gaps with empty files, in order.
  std::vector<KzbinScript> scripts(ctx.program.scripts.begin(), ctx.program.scripts.end());
  std::sort(scripts.begin(), scripts.end(), [](const KzbinScript& a, const KzbinScript& b) { return a.number < b.number; });
  KzbinProgram& p2 = ctx.program;
  p2.scripts.clear();
  // Asks for the large reservation to be released. EndScript has already cleared ctx.script, so no
  // pointer into the old list is left in use.
  p2.scripts.shrink_to_fit();
  for (const KzbinScript& s : scripts) {
    // Scripts 0 and 3 give a list of four, with empty scripts 1 and 2 between them. From here on a
    // script's index equals its number.
    while (p2.scripts.size() < s.number) {
      KzbinScript gap;
      gap.number = (uint32_t)p2.scripts.size();
      p2.scripts.push_back(gap);
    }
    p2.scripts.push_back(s);
  }
  *out = std::move(p2);
  return true;
}
