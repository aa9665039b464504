// The vm floor's wiring for its test programs (floor_wiring.h).
#include "floor_wiring.h"
#include "core/core_host.h"
#include "core/key_states.h"
#include "scene/object_tree.h"
#include "scene/scene_host.h"
#include "vm/script_code.h"
#include "vm/script_vm.h"
#include "vm/thread_commands.h"
#include "vm/script_thread.h"
#include "vm/vm_command_bindings.h"
#include "vm/vm_host.h"

namespace {
const CommandBindingSet* const kVmFloorSets[] = {&kVmCommandBindings};
}  // namespace

// The base of the other wirings, which reach it directly or through one another. It may run more
// than once, as in WireImageFloor, since it only assigns the same values again; the last command
// list set is the one that counts.
void WireVmFloor() {
  UseCommandSets(kVmFloorSets);
  g_CoreHost.scriptPosition = CurrentScriptPosition;
  g_SceneHost.threadStanding = AttachStandingThreadRecords;
  g_SceneHost.threadRecordsFree = FreeThreadRecords;
  g_VmHost.inputVariableWrite = WriteKeyVariable;
  g_VmHost.endThread = DeleteObjectNode;
}
