#include "app/command_table.h"
#ifdef _WIN32
#include "app/menu_commands_win.h"
#include "app/window_commands_win.h"
#endif
#include "image/image_command_bindings.h"
#include "media/media_command_bindings.h"
#include "text/text_command_bindings.h"
#include "vm/vm_command_bindings.h"

#ifdef _WIN32
namespace {
const CommandBinding kRoofBindings[] = {
    // Windows, menus and the tray icon.
    {kWindowSlot, CmdWindow}, {kWindowHideSlot, CmdWindowHide}, {kWindowInfoSlot, CmdWindowInfo},
    {kMenuSetSlot, CmdMenuSet}, {kMenuPopupSlot, CmdMenuPopup}, {kMenuDeleteSlot, CmdMenuDelete},
    {kMenuInfoSlot, CmdMenuInfo}, {kTrayIconSlot, CmdTrayIcon},
};
}  // namespace
const CommandBindingSet kRoofCommandBindings = {kRoofBindings, sizeof kRoofBindings / sizeof kRoofBindings[0]};
#else
const CommandBindingSet kRoofCommandBindings = {nullptr, 0};
#endif

// No slot is named by two sets, so their order decides nothing; it is the
// floors' order, from the script machine up.
const CommandBindingSet* const kCommandBindingSets[] = {&kVmCommandBindings, &kMediaCommandBindings,
                                                        &kTextCommandBindings, &kImageCommandBindings,
                                                        &kRoofCommandBindings};
const size_t kCommandBindingSetCount = sizeof kCommandBindingSets / sizeof kCommandBindingSets[0];
