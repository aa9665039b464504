// The text floor's wiring for its test programs (floor_wiring.h).
#include "floor_wiring.h"
#include "text/message_text.h"
#include "text/text_command_bindings.h"
#include "text/text_host.h"
#include "vm/script_code.h"
#include "vm/vm_command_bindings.h"
#include "vm/vm_host.h"
#ifdef _WIN32
#include "text/text_gdi.h"
#endif

namespace {
// Names the vm set again because UseCommandSets replaces the list that WireVmFloor installed and
// does not extend it.
const CommandBindingSet* const kTextFloorSets[] = {&kVmCommandBindings, &kTextCommandBindings};
void ResetTextStream() { ResetTextStreamRecord(); }
}  // namespace

// Leaves the text floor's list in force, so a wiring that combines floors must set its own list
// after this call.
void WireTextFloor() {
  WireVmFloor();
  UseCommandSets(kTextFloorSets);
  g_VmHost.messageBufferText = MessageBufferText;
  g_VmHost.messageBufferWrite = WriteMessageBuffer;
  g_VmHost.resetTextStream = ResetTextStream;
#ifdef _WIN32
  g_TextHost.drawGlyph = DrawGlyphGdi;
#endif
}
