// The image floor's wiring for its test programs (floor_wiring.h).
#include "floor_wiring.h"
#include "image/image_command_bindings.h"
#include "media/media_command_bindings.h"
#include "text/text_command_bindings.h"
#include "vm/script_code.h"
#include "vm/vm_command_bindings.h"

namespace {
// The floors' order, as the roof's table lists them, without the roof's own.
const CommandBindingSet* const kImageFloorSets[] = {&kVmCommandBindings, &kMediaCommandBindings,
                                                   &kTextCommandBindings, &kImageCommandBindings};
}  // namespace

void WireImageFloor() {
  WireTextFloor();
  WireGpuFloor();
  UseCommandSets(kImageFloorSets);
}
