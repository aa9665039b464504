// The script commands that talk to the Windows shell: the clipboard (slots
// 5 and 6), message boxes and the text-input dialog (slot 10) and registry
// reads (slot 78). BindHostCommands puts them into the command table; the
// native build has no shell and binds none (those slots report 900050).
#pragma once
#include <cstddef>
#include <cstdint>

// Command slots.
constexpr int kClipboardSetTextSlot = 5, kClipboardGetTextSlot = 6, kInputDialogSlot = 10;
constexpr int kRegistryReadSlot = 78;

void BindHostCommands();

// The clipboard text filter: of text[0..length) at most the first 1024
// bytes, control bytes (below 0x20) dropped, a two-byte character kept
// whole (never cut in half at the 1024-byte mark). out holds 1025 bytes.
// Returns the length written.
size_t FilterClipboardText(const char* text, size_t length, char* out);

// The root key a registry path starts with ("HKEY_CURRENT_USER\..."), by the
// exact names, each followed by '\'; index 0..6 and *rest after the '\', or -1.
int MatchRegistryRoot(const char* path, const char** rest);
