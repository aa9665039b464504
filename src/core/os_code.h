// The OS code: a byte that names the Windows release by its build number.
// Scripts read it as a system value; start-up refuses the oldest releases and
// switches touch input, desktop composition and the D3DX assumption by it.
#pragma once
#include <cstdint>

constexpr uint8_t kOsCodeUnknown = 255;

// The code of a build number (the full 32-bit dwBuildNumber); 255 for one
// not in the table.
uint8_t OsCodeForBuild(uint32_t build);
// 1..19: releases the engine refuses to run on.
inline bool IsRefusedOsCode(uint8_t code) { return code >= 1 && code <= 19; }
// Composition switching and the D3DX utility library assumption.
inline bool OsAllowsComposition(uint8_t code) { return code >= 65; }
inline bool OsHasTouch(uint8_t code) { return code >= 80; }
