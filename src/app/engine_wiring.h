// The program's wiring: the one place where the floors below learn of the
// ones above. It hands the script machine its command table and sets every
// hook through which a lower floor calls up (the thread tree's records, the
// message buffers the system variables read, the key states' writes and the
// inactive pause's word to the sound thread). Start-up calls
// it first; test and tool programs call it before they use the engine.
#pragma once

void WireEngine();
