// emotedriver.dll: its presence beside the program is what enables E-mote
// (the program loads it only to see that it exists); KZEmote.dll holds it
// while a driver runs. It answers its version and nothing else.
#include <windows.h>
#include <cstdint>

extern "C" {

uint32_t EmoteDriverVersion() { return 1; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
}
