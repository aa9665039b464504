// The sound and movie floor's wiring for its test programs (floor_wiring.h).
#include "floor_wiring.h"
#include "core/core_host.h"
#include "media/media_command_bindings.h"
#include "media/sound_channel.h"
#include "scene/scene_host.h"
#include "vm/script_code.h"
#include "vm/vm_command_bindings.h"

namespace {
// Must outlive the call, because UseCommandSets keeps a pointer to the array and no copy.
const CommandBindingSet* const kMediaFloorSets[] = {&kVmCommandBindings, &kMediaCommandBindings};
}  // namespace

void WireMediaFloor() {
  // Has to come before UseCommandSets: it installs the vm floor's single set, which would
  // otherwise replace this list.
  WireVmFloor();
  UseCommandSets(kMediaFloorSets);
  g_CoreHost.inactivePauseChanged = TellSoundPaused;
  g_CoreHost.keepRunningChanged = TellSoundKeepRunning;
}

void WireMediaSoundTree() { g_SceneHost.soundStanding = AttachSoundStandingRecords; }
