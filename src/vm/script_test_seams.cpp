/*
 * Drives unattended script runs from environment switches: it seeds variables, logs changes,
 * pauses the scripts at chosen values and samples frame times and process counters.
 * LoadScriptTestSeams parses the switches into g_ScriptTestSeams, and the frame then calls
 * ScriptTestSeamsBeforeScripts and ScriptTestSeamsAfterScripts around its script pass. A frame's
 * length is known only when the next one starts, so the second call leaves the frame number and
 * script position for the next first call to file with the measured gap. The resume request is
 * kept apart as an atomic because another thread posts it.
 */
#include "vm/script_test_seams.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "core/test_log.h"
#include "vm/variables.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <time.h>

ScriptTestSeams g_ScriptTestSeams = {};


// Set by the window procedure's thread, read by the frame's.
static std::atomic<bool> g_resumeRequest{false};

// Moves p past the number only on success; text without digits leaves both p and out untouched.
static bool ParseNumber(const char*& p, int64_t* out) {
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  if (end == p) return false;
  *out = v;
  p = end;
  return true;
}

// A null text, as from an unset switch, gives 0. Entries that fail to parse take up no capacity,
// and whatever follows once out is full is ignored.
int ParseSeamElements(const char* text, bool withValue, SeamElement* out, int capacity) {
  int count = 0;
  const char* p = text;
  while (p && *p && count < capacity) {
    const char* next = std::strchr(p, ',');
    const char* end = next ? next : p + std::strlen(p);
    SeamElement e = {};
    int64_t variable = 0, index = 0, value = 0;
    const char* q = p;
    // The chain stops at the first mismatch, so q ends where parsing stopped. With withValue,
    // "12:3=5" gives variable 12, index 3, value 5.
    bool ok = ParseNumber(q, &variable) && *q == ':' && (++q, ParseNumber(q, &index)) && variable >= 0 &&
              variable <= 0xFFFFFFFFll && index >= 0;
    if (ok && withValue) ok = *q == '=' && (++q, ParseNumber(q, &value));
    // The entry must be used up entirely: "12:3x" is dropped, and so is "12:3=5" in a list that
    // takes no values.
    if (ok && q == end) {
      e.variable = (uint32_t)variable;
      e.index = index;
      e.value = value;
      out[count++] = e;
    }
    p = next ? next + 1 : nullptr;
  }
  return count;
}

void LoadScriptTestSeams() {
  g_ScriptTestSeams = {};
  g_resumeRequest.store(false);
  if (!TestLogActive()) return;
  ScriptTestSeams& s = g_ScriptTestSeams;
  s.setCount = ParseSeamElements(std::getenv("KZ_TEST_SET"), true, s.sets, kMaxSeamElements);
  s.watchCount = ParseSeamElements(std::getenv("KZ_TEST_WATCH"), false, s.watches, kMaxSeamElements);
  s.pauseCount = ParseSeamElements(std::getenv("KZ_TEST_PAUSE"), true, s.pauses, kMaxSeamElements);
  s.roundCount = ParseSeamElements(std::getenv("KZ_TEST_SOAK_ROUND"), false, s.rounds, kMaxSeamElements);
  const char* soak = std::getenv("KZ_TEST_SOAK");
  if (soak && *soak) {
    long long every = std::strtoll(soak, nullptr, 10);
    // Zero, negative, unreadable or too large counts become 0, which turns the soak records off.
    s.soakEvery = every > 0 && every <= 0x7FFFFFFF ? (uint32_t)every : 0;
  }
}

// Must hold before ElementText or a direct FindVariable dereference, as those do not test for
// null. The parser has already refused negative indexes.
static bool ElementExists(const SeamElement& e) {
  VariableRecord* v = FindVariable(e.variable);
  return v && v->type != kVarUndeclared && e.index < v->elementCount;
}

// The value as a watch record shows it, and a hash that tells a change.
static uint64_t ElementText(const SeamElement& e, char* text, size_t size) {
  VariableRecord* v = FindVariable(e.variable);
  if (v->type == kVarString) {
    const char* s = GetStringElement(e.variable, e.index);
    if (!s) s = "";
    std::strncpy(text, s, size - 1);
    text[size - 1] = 0;
  } else if (v->type == kVarFloat) {
    // Seventeen significant digits tell any two different doubles apart, so a small change still
    // alters the hash.
    FormatSjis(text, size, "%.17g", GetDoubleElement(e.variable, e.index));
  } else {
    FormatSjis(text, size, "%lld", (long long)GetIntElement(e.variable, e.index));
  }
  uint64_t h = 1469598103934665603ull;
  for (const char* c = text; *c; ++c) h = (h ^ (uint8_t)*c) * 1099511628211ull;
  return h;
}

// The host's calendar clock, which an outside observer of the run (the
// soak's watch on the system's own pauses) reads as well.
static uint64_t WallClockMs() {
  timespec t;
  if (clock_gettime(CLOCK_REALTIME, &t) != 0) return 0;
  return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}

// The frame that just ended among the slowest kept, in order.
static void KeepSlowFrame(ScriptTestSeams& s, uint32_t gap) {
  // Insertion from the slow end: with 40, 30, 20 kept, a gap of 35 settles at position 1 and
  // leaves 40, 35, 30. An equal gap stays behind the earlier one, and a gap of 0 never displaces
  // an empty entry.
  int k = kSlowFramesKept;
  while (k > 0 && gap > s.slowest[k - 1].ms) --k;
  if (k == kSlowFramesKept) return;
  for (int i = kSlowFramesKept - 1; i > k; --i) s.slowest[i] = s.slowest[i - 1];
  SlowFrame& f = s.slowest[k];
  f.ms = gap;
  f.frame = s.lastFrame;
  f.wallMs = s.lastFrameStartWallMs;
  std::memcpy(f.at, s.lastAt, sizeof f.at);
}

bool ScriptTestSeamsBeforeScripts(uint32_t nowMs) {
  ScriptTestSeams& s = g_ScriptTestSeams;
  if (s.soakEvery) {
    if (s.frameStarted) {
      // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
      // gives 32.
      uint32_t gap = nowMs - s.lastFrameStartMs;
      if (!s.firstFrameTaken) {
        s.firstFrameTaken = 1;
        s.firstFrameMs = gap;
      } else {
        // Must come before the start times below are overwritten, since the entry takes the ended
        // frame's wall clock start.
        KeepSlowFrame(s, gap);
      }
    }
    s.frameStarted = 1;
    s.lastFrameStartMs = nowMs;
    s.lastFrameStartWallMs = WallClockMs();
  }
  if (!s.setsDone) {
    // Marked before the loop, so an element that does not exist at this first call is not tried
    // again.
    s.setsDone = 1;
    for (int i = 0; i < s.setCount; ++i)
      if (ElementExists(s.sets[i])) SetNumberElement(s.sets[i].variable, s.sets[i].index, s.sets[i].value);
  }
  // The exchange runs only while paused and consumes the request, so one request ends one pause.
  if (s.paused && g_resumeRequest.exchange(false)) s.paused = 0;
  return !s.paused;
}

void ScriptTestSeamsAfterScripts(uint64_t frame) {
  ScriptTestSeams& s = g_ScriptTestSeams;
  char caption[48], text[4096];
  if (s.soakEvery) {
    // Where this frame's scripts stopped: a slow frame names its line.
    const char* file = nullptr;
    int32_t line = 0;
    s.lastFrame = frame;
    if (g_CoreHost.scriptPosition && g_CoreHost.scriptPosition(&file, &line) && file)
      FormatSjis(s.lastAt, sizeof s.lastAt, "%s:%d", file, line);
    else
      FormatSjis(s.lastAt, sizeof s.lastAt, "-");
  }
  for (int i = 0; i < s.watchCount; ++i) {
    SeamElement& e = s.watches[i];
    if (!ElementExists(e)) continue;
    uint64_t h = ElementText(e, text, sizeof text);
    // The seen flag makes the first value always count as a change, whatever its hash.
    if (e.seen && h == e.lastHash) continue;
    e.seen = 1;
    e.lastHash = h;
    FormatSjis(caption, sizeof caption, "%u:%lld", e.variable, (long long)e.index);
    TestLogAppend("watch", caption, text, (int64_t)frame, true);
  }
  if (!s.paused) {
    for (int i = 0; i < s.pauseCount; ++i) {
      SeamElement& e = s.pauses[i];
      if (e.fired || !ElementExists(e)) continue;
      VariableRecord* v = FindVariable(e.variable);
      if (v->type == kVarString || GetIntElement(e.variable, e.index) != e.value) continue;
      // An element pauses the run once, even if it reaches the value again later. The break below
      // leaves other matching elements unfired, so they are tested again after the resume.
      e.fired = 1;
      s.paused = 1;
      // A resume posted before this pause belongs to an earlier one.
      g_resumeRequest.store(false);
      FormatSjis(caption, sizeof caption, "%u:%lld", e.variable, (long long)e.index);
      FormatSjis(text, sizeof text, "%lld", (long long)e.value);
      TestLogAppend("paused", caption, text, (int64_t)frame, true);
      break;
    }
  }
  for (int i = 0; i < s.roundCount; ++i) {
    SeamElement& e = s.rounds[i];
    if (!ElementExists(e) || FindVariable(e.variable)->type == kVarString) continue;
    int64_t value = GetIntElement(e.variable, e.index);
    // For rounds, value holds the previous reading. Readings of 1, 1, 2 write one record, for 2,
    // because the first only sets the baseline.
    bool changed = e.seen && value != e.value;
    e.seen = 1;
    e.value = value;
    if (!changed) continue;
    ProcessCounters c = {};
    g_VmHost.readProcessCounters(&c);
    FormatSjis(text, sizeof text, "round=%lld frame=%llu private=%llu handles=%u", (long long)value,
               (unsigned long long)frame, (unsigned long long)c.privateBytes, c.handles);
    TestLogAppend("soak-round", "", text, 0, false);
  }
  // The zero test also guards the modulo. The current frame's own gap is not measured yet, so the
  // slowest list reaches only to the frame before it.
  if (s.soakEvery && frame % s.soakEvery == 0) {
    ProcessCounters c = {};
    g_VmHost.readProcessCounters(&c);
    const SlowFrame& top = s.slowest[0];
    FormatSjis(text, sizeof text,
               "frame=%llu private=%llu handles=%u longest_ms=%u longest_frame=%llu first_ms=%u longest_at=%s",
               (unsigned long long)frame, (unsigned long long)c.privateBytes, c.handles, top.ms,
               (unsigned long long)top.frame, s.firstFrameMs, top.at[0] ? top.at : "-");
    TestLogAppend("soak", "", text, 0, false);
    for (const SlowFrame& f : s.slowest) {
      // A time of 0 marks an entry that was never filled, as when fewer frames than the list holds
      // were measured.
      if (!f.ms) continue;
      FormatSjis(text, sizeof text, "frame=%llu ms=%u wall_ms=%llu at=%s", (unsigned long long)f.frame, f.ms,
                 (unsigned long long)f.wallMs, f.at[0] ? f.at : "-");
      TestLogAppend("soak-slow", "", text, 0, false);
    }
    // Starts the next interval empty; firstFrameMs is kept, so later records repeat it.
    for (SlowFrame& f : s.slowest) f = SlowFrame{};
  }
}

// Only raises the flag; the pause ends at the next ScriptTestSeamsBeforeScripts call, on the
// frame's thread.
void ResumeScriptTestSeams() { g_resumeRequest.store(true); }
