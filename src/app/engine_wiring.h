// The program's wiring: the one place where the floors below learn of the
// ones above. Each floor that calls up has one host record
// (core/core_host.h, scene/scene_host.h, vm/vm_host.h, text/text_host.h,
// image/image_host.h, gpu/gpu_host.h), and only these two calls fill them.
#pragma once

// Hands the script machine its command table and fills every host entry
// that works inside the process: the thread and sound trees' records, the
// message buffers, the key states' writes, the script position of the
// reports, the inactive pause's word to the sound thread, the E-mote time
// and release, and where windows exist the glyph drawing, the windows' part
// in the layer tree and the Direct3D side's view of the roof. Start-up calls
// it first; test and tool programs call it before they use the engine.
void WireEngine();

// The sound tree's standing records (the root's and "S0"'s) belong to the
// sound system, whose shutdown frees them: only programs that run it (the
// program and the sound tools; the sound and movie floor's tests wire them
// with that floor alone) wire them.
void WireSoundTree();

#ifdef _WIN32
// The entries that reach the person at the desktop, which only the program
// fills (a test program would wait on them): the modal boxes, the system
// cursor and the mouse command's cursor, the engine settings' window side,
// the inactive pause's wait, the developer's corner check and the soak's
// process counters.
void WireDesktop();
#endif
