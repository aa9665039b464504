// Declarations and assignment: the commands that declare (or re-dimension)
// a variable with an initial value for every element, and the general
// assignment with its nine operators, which also writes the writable system
// variables. The handlers read their argument records by position.
#pragma once
#include <cstddef>
#include <cstdint>
#include "vm/vm_host.h"
#include "core/key_states.h"

// Command slots.
constexpr int kVarDeclareIntSlot = 50, kVarDeclareFloatSlot = 25, kVarDeclareStrSlot = 92, kAssignSlot = 53;

int CmdVarDeclareInt();
int CmdVarDeclareFloat();
int CmdVarDeclareStr();
int CmdAssign();

// The key-state system variables are written through this seam: kind says
// what is written, index is the key code (already bounded to
// kKeyCodeCount; the kinds are the key states', core/key_states.h) go out
// through g_VmHost.inputVariableWrite (vm/vm_host.h); while it is empty the
// writes of 144, 147..280 and 281..414 change nothing.
// Key codes: 384 keyboard codes, then 36 per joystick for 16 joysticks
// (axes at 384 + 36 j + axis, buttons at 388 + 36 j + button).
constexpr int32_t kKeyCodeCount = 384 + 36 * 16;
constexpr int kJoystickMax = 16;
constexpr int kJoystickKeyBase = 384, kJoystickKeyStride = 36, kJoystickButtonBase = 388;

// The message text stream's character (122) and code (123) buffers are
// written through g_VmHost.messageBufferWrite.
