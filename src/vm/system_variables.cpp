/*
 * Turns the id of a built-in variable and an index into a value, with one reader each for
 * integers, floating-point numbers and texts. Each reader is a switch over ids that draws on
 * engine globals, on the current thread and its call frame, or, through a packed reference, on
 * another script variable. Matching values have separate ids by type, such as 53, 54 and 55 for
 * one received parameter. An id without a case gives 0 from the number readers and leaves the text
 * reader's buffer alone.
 */
#include "vm/system_variables.h"
#include "core/clock.h"
#include "core/directx_probe.h"
#include "core/engine_settings.h"
#include "core/engine_globals.h"
#include "core/frame_state.h"
#include "core/key_states.h"
#include "core/sjis.h"
#include "core/startup_state.h"
#include "core/system_info.h"
#include "core/user_settings.h"
#include "core/window_events.h"
#include "core/error_report.h"
#include "scene/object_tree.h"
#include "vm/declare_assign.h"
#include "vm/engine_config.h"
#include "vm/evaluator.h"
#include "vm/script_thread.h"
#include "vm/table_files.h"
#include "vm/variables.h"
#include <cstring>

// Parameter ids take n = 1..16; anything else reads as absent.
static inline bool ParamIndex(int64_t index, int* n) {
  // The script counts from 1 and the arrays from 0: index 1 gives 0 and 16 gives 15. On false n
  // isn't written, so callers test the result before they use it.
  if (index < 1 || index > kThreadParamCount) return false;
  *n = (int)index - 1;
  return true;
}

// The depth is itself the index of the running frame, so depth 0 already has one; loops differ and
// keep theirs at depth - 1. The result is null without a thread, with a depth out of range or with
// an empty slot, and callers must test for it.
static const CallFrame* CurrentCallFrame() {
  const ScriptThreadRecord* t = g_CurrentThread;
  if (!t || t->callDepth < 0 || t->callDepth >= kCallFrameMax) return nullptr;
  return t->callFrames[t->callDepth];
}

// A reference value names a script variable and one of its elements; false
// when either is outside the table.
static bool Dereference(int64_t ref, uint32_t* var, int64_t* elem) {
  // The upper 32 bits are the variable number, the lower 32 the element: (7 << 32) + 3 means
  // variable 7, element 3. The element passes through an unsigned type and can't be negative, so
  // the check below needs only the upper bound.
  uint32_t v = (uint32_t)((uint64_t)ref >> 32);
  int64_t e = (int64_t)(uint32_t)ref;
  const VariableRecord* rec = FindVariable(v);
  if (v < kFirstScriptVariable || !rec || e >= rec->elementCount) return false;
  *var = v;
  *elem = e;
  // The resolved pair is also left in g_Eval. This happens on success only, so a refused reference
  // keeps the previous pair there.
  g_Eval.refVariable = v;
  g_Eval.refElement = e;
  return true;
}

// Index 0..7: the local time now; 8..15: the same fields at the start.
static int64_t TimeField(int64_t index) {
  // Index 10, for example, is field 2 of the start time.
  if (index >= 8 && index < 16) return g_StartTime[index - 8];
  if (index < 0 || index >= 8) return 0;
  // The clock is read afresh on each call, so two fields read one after the other can belong to
  // different moments.
  uint16_t now[8];
  ReadLocalTime(now);
  return now[index];
}

// Called for ids 5, 6 and 7 only, so the last return serves 7.
static int64_t MemoryField(uint32_t id) {
  MemoryStatus m;
  ReadMemoryStatus(&m);
  if (id == 5) return (int64_t)m.totalPhysical;
  if (id == 6) return m.loadPercent;
  return (int64_t)m.availablePhysical;
}

// Key code of axis (id - 543) of joystick n, or of joystick button n.
static int64_t JoystickKeyCode(uint32_t id, int64_t n) {
  if (id < 547) return (n >= 0 && n < kJoystickMax) ? kJoystickKeyBase + kJoystickKeyStride * n + (id - 543) : 0;
  // Buttons are numbered through all joysticks, 32 to each: n = 37 is button 5 of joystick 1, so
  // its code is the button base plus one stride plus 5.
  return (n >= 0 && n < kJoystickMax * 32) ? kJoystickButtonBase + kJoystickKeyStride * (n / 32) + n % 32 : 0;
}

// Hold counter (kind 0) or key state (kind 1) of a key code.
static int64_t KeyValue(int kind, int64_t key) {
  // The check also catches the -1 of JoystickAxis and JoystickButton, so a joystick that doesn't
  // exist reads as 0.
  if (key < 0 || key >= kKeyTableSize) return 0;
  return kind == 0 ? g_Keys.hold[key] : g_Keys.state[key];
}

// Key code of joystick n's axis, or of joystick button n (n = joystick * 32
// + button); -1 when n names none.
static int64_t JoystickAxis(int64_t n, uint32_t axis) {
  // The failure value is -1 and not 0 because KeyValue accepts 0 as a key code and would return
  // that key's entry.
  return (n >= 0 && n < kJoystickMax) ? kJoystickKeyBase + kJoystickKeyStride * n + axis : -1;
}
static int64_t JoystickButton(int64_t n) {
  return (n >= 0 && n < kJoystickMax * 32) ? kJoystickButtonBase + kJoystickKeyStride * (n / 32) + n % 32 : -1;
}

static int64_t CountChildren(const ObjectNode* n) { return n ? n->childCount : 0; }

// The id decides what the index means: a field number, a parameter counted from 1, a key code, a
// joystick or button number, or a packed reference. Most plain globals ignore it. Runs of ids that
// share a formula are handled under default.
int64_t ReadSystemIntVariable(uint32_t id, int64_t index) {
  int n;
  const CallFrame* f;
  const ScriptThreadRecord* t = g_CurrentThread;
  switch (id) {
    case 0: return TimeField(index);
    case 1: return index == 0 ? (int64_t)ClockMs() : (index <= 4 ? (int64_t)ScriptClockValue((int)index - 1, ClockMs()) : 0);
    case 2: return g_OsCode;
    case 3: return g_DirectXVersion;
    // The low byte is taken as signed: 200 becomes -56 and so gives 0.
    case 4: return (int8_t)g_EngineConfig.soundKeepAlive > 0 ? 1 : 0;
    case 5: case 6: case 7: return MemoryField(id);
    case 9: return g_WorkingFolderReadOnly;
    case 11: return g_EngineConfig.developerSwitch;
    case 13: return g_ArgumentCount;
    case 15: return DroppedFileCount();
    // A loop at depth l keeps its frame at index l - 1.
    case 48: return (t && t->loopDepth > 0 && t->loopFrames[t->loopDepth - 1]) ? t->loopFrames[t->loopDepth - 1]->counter : 0;
    case 49: return 999;
    case 50: {
      uint32_t v;
      int64_t e;
      if (!Dereference(index, &v, &e)) return 0;
      // Dereference has checked the variable number and the element, so the table is indexed
      // directly.
      const VariableRecord& r = g_VariableTable[v];
      if (r.type == kVarInt) return r.ints[e];
      if (r.type == kVarFloat) return TruncateToInt64(r.doubles[e]);
      return 0;
    }
    case 53:
      f = CurrentCallFrame();
      // Received integers have their own count, and a parameter at or beyond it reads as 0. The
      // presence ids 56 to 59 let a script tell an absent parameter from one passed as 0.
      return (f && ParamIndex(index, &n) && n < f->received.intCount) ? f->received.ints[n] : 0;
    case 56: case 57: case 58: case 59:
      f = CurrentCallFrame();
      if (!f || !ParamIndex(index, &n)) return 0;
      if (id == 57) return f->received.intPresent[n];
      if (id == 58) return f->received.floatPresent[n];
      if (id == 59) return f->received.stringPresent[n];
      // Id 56 is left here: it asks whether the parameter came in as any of the three types.
      return (f->received.intPresent[n] || f->received.floatPresent[n] || f->received.stringPresent[n]) ? 1 : 0;
    case 60:
      f = CurrentCallFrame();
      return (f && ParamIndex(index, &n)) ? f->returned.ints[n] : 0;
    // The same layout as 56 to 59, for returned values: 63 asks for any type, 64 to 66 for
    // integer, floating-point and string.
    case 63: case 64: case 65: case 66:
      f = CurrentCallFrame();
      if (!f || !ParamIndex(index, &n)) return 0;
      if (id == 64) return f->returned.intPresent[n];
      if (id == 65) return f->returned.floatPresent[n];
      if (id == 66) return f->returned.stringPresent[n];
      return (f->returned.intPresent[n] || f->returned.floatPresent[n] || f->returned.stringPresent[n]) ? 1 : 0;
    // Ids 67 to 69 read the parameters held by the thread itself, not those of its current call.
    case 67: return (t && ParamIndex(index, &n)) ? t->intParams[n] : 0;
    case 70: {
      // Only the variable half of the reference is used, so the type can be read even when the
      // element is out of range. g_Eval isn't changed.
      uint32_t v = (uint32_t)((uint64_t)index >> 32);
      const VariableRecord* r = FindVariable(v);
      return (v >= kFirstScriptVariable && r) ? r->type : 0;
    }
    case 108: return 555;
    case 109: return (int64_t)g_FrameCounter;
    case 110: return (int64_t)g_RunnerPassCounter;
    // The same clock as id 1 with index 1.
    case 111: return (int64_t)ScriptClockValue(0, ClockMs());
    case 112: return g_SaveLocation;
    // Off from the start without the E-mote library, and after any fall-back
    // to CPU drawing.
    case 113: return g_GpuDrawing ? 1 : 0;
    case 114: return g_DesktopDepth;
    // The desktop: the monitor that holds the main window once it moved.
    case 115: return g_DesktopWidth;
    case 116: return g_DesktopHeight;
    case 117: return g_MaximiseEvent;
    case 118: return g_MinimiseEvent;
    case 119: return g_CloseEvent;
    case 120: return g_CaptionDoubleClickEvent;
    case 121: return g_UserSettings.scriptOption10;
    case 132: return (int64_t)g_LastMenuChoice;
    case 145: return g_LastKey;
    case 146: return g_MouseButtonLatch;
    // Two ids share cursor entry 0, then each has its own: 135 to 137 read entries 1 to 3. The y
    // values repeat this pattern from 138 on.
    case 133: case 134: return g_Cursor[0].x;
    case 135: case 136: case 137: return g_Cursor[id - 134].x;
    case 138: case 139: return g_Cursor[0].y;
    case 140: case 141: case 142: return g_Cursor[id - 139].y;
    // Here the index is a key code itself, not a position in g_KeyCodeTable.
    case 144: return index >= 1 ? KeyValue(0, index) : 0;
    case 280: return KeyValue(0, JoystickButton(index));
    case 414: return KeyValue(1, JoystickButton(index));
    case 124: return g_VariableTableWord;
    case 126: return CountChildren(g_ThreadTree);
    default:
      // Three runs of ids go through the same key table: 150, 284 and 418 all use entry 3, for its
      // hold counter, its state and the key code itself.
      if (id >= 147 && id <= 275) return KeyValue(0, g_KeyCodeTable[id - 147]);
      if (id >= 276 && id <= 279) return KeyValue(0, JoystickAxis(index, id - 276));
      if (id >= 281 && id <= 408) return KeyValue(1, g_KeyCodeTable[id - 281]);
      if (id >= 410 && id <= 413) return KeyValue(1, JoystickAxis(index, id - 410));
      if (id >= 415 && id <= 542) return g_KeyCodeTable[id - 415];
      // These return a key code instead of a key's value; the code can then serve as the index of
      // id 144.
      if (id >= 543 && id <= 547) return JoystickKeyCode(id, index);
      return 0;
  }
}

// Ids 51, 54, 61 and 68 are the floating-point partners of the integer ids 50, 53, 60 and 67.
double ReadSystemFloatVariable(uint32_t id, int64_t index) {
  int n;
  const CallFrame* f;
  switch (id) {
    case 10: return 3.141592653589793;
    case 51: {
      uint32_t v;
      int64_t e;
      if (!Dereference(index, &v, &e)) return 0.0;
      const VariableRecord& r = g_VariableTable[v];
      if (r.type == kVarFloat) return r.doubles[e];
      // Integers beyond 2^53 can lose their lowest digits in this conversion.
      if (r.type == kVarInt) return (double)r.ints[e];
      return 0.0;
    }
    case 54:
      f = CurrentCallFrame();
      return (f && ParamIndex(index, &n)) ? f->received.floats[n] : 0.0;
    case 61:
      f = CurrentCallFrame();
      return (f && ParamIndex(index, &n)) ? f->returned.floats[n] : 0.0;
    case 68: return (g_CurrentThread && ParamIndex(index, &n)) ? g_CurrentThread->floatParams[n] : 0.0;
    default: return 0.0;
  }
}


// A null text leaves the buffer as it was instead of emptying it, so what the caller put there
// beforehand remains the result.
static void Put(char* buffer, size_t size, const char* text) {
  if (text) CopySjis(buffer, size, text);
}

void ReadSystemStringVariable(uint32_t id, char* buffer, size_t size, int64_t index) {
  int n;
  const CallFrame* f;
  switch (id) {
    case 12:
      if (index >= 0 && index < kArgumentSlots) Put(buffer, size, g_ArgumentSlots[index]);
      break;
    case 14:
      if (!ReadDroppedFile(index, buffer, size)) ReportScriptError(107010, 1);
      break;
    case 52: {
      uint32_t v;
      int64_t e;
      // Numbers aren't turned into text: a reference to a numeric variable leaves the buffer
      // unchanged.
      if (Dereference(index, &v, &e) && g_VariableTable[v].type == kVarString) Put(buffer, size, g_VariableTable[v].strings[e]);
      break;
    }
    case 55:
      f = CurrentCallFrame();
      if (f && ParamIndex(index, &n)) Put(buffer, size, f->received.strings[n]);
      break;
    case 62:
      f = CurrentCallFrame();
      if (f && ParamIndex(index, &n)) Put(buffer, size, f->returned.strings[n]);
      break;
    case 69:
      if (g_CurrentThread && ParamIndex(index, &n)) Put(buffer, size, g_CurrentThread->stringParams[n]);
      break;
    case 103: Put(buffer, size, g_ProgramFolder); break;
    case 104: Put(buffer, size, g_WorkingFolder); break;
    case 105: Put(buffer, size, g_SaveFolder); break;
    case 106: Put(buffer, size, g_AppDataFolder); break;
    case 107: Put(buffer, size, g_PersonalFolder); break;
    // The hook is optional; without it the text counts as null and nothing is copied.
    case 122: case 123: Put(buffer, size, g_VmHost.messageBufferText ? g_VmHost.messageBufferText(id) : nullptr); break;
    case 125:
      if (g_CurrentThreadNode) Put(buffer, size, g_CurrentThreadNode->name);
      break;
    case 127:
      // Makes a one-byte text out of the index, which needs room for the byte and its terminator.
      // 65 gives "A", and so does 321, since only the low byte is kept; 0 gives an empty text.
      if (size >= 2) {
        buffer[0] = (char)index;
        buffer[1] = 0;
      }
      break;
    case 128: Put(buffer, size, g_LayerBasePath); break;
    case 129: Put(buffer, size, g_SoundBasePath); break;
    case 130: Put(buffer, size, g_ThreadBasePath); break;
    case 131: Put(buffer, size, g_MenuBasePath); break;
    default: break;
  }
}
