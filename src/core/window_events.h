// What the window procedure latches for the scripts, kept apart from the
// Win32 code so that the script machine reads and writes the same store:
// the last menu choice, the last key, the mouse-button latch, the four
// window events, and the list of dropped files (guarded by the engine lock).
#pragma once
#include <cstddef>
#include <cstdint>

// Identifier of the last WM_COMMAND (main or auxiliary window) or 30001.
extern uint64_t g_LastMenuChoice;
// wParam of the last WM_KEYDOWN.
extern int32_t g_LastKey;
// 1 left button or touch, 2 right, 4 middle.
extern int32_t g_MouseButtonLatch;
// Window index + 1 of the last such request (close: 1).
extern uint8_t g_MaximiseEvent, g_MinimiseEvent, g_CloseEvent, g_CaptionDoubleClickEvent;
// The main window's state as the window procedure keeps it; the
// presentation reads it to place the picture.
extern uint8_t g_Maximised;
extern uint8_t g_FullScreen;

constexpr int kDroppedNameSize = 521;
constexpr uint32_t kDroppedFilesMax = 65536;

// Replaces the list with count names (each cut to 520 bytes); a count above
// 65536 keeps the first 65536. Returns the count kept (0 when the list
// cannot be allocated). Takes the engine lock.
uint32_t ReplaceDroppedFiles(const char* const* names, uint32_t count);
// Starts an empty list of count names (at most 65536) for the caller to fill
// with DroppedFileSlot; the caller holds the engine lock. Returns the count.
uint32_t BeginDroppedFiles(uint32_t count);
char* DroppedFileSlot(uint32_t index);
uint32_t DroppedFileCount();
// Copies name index into buffer[size]; false when index is not below the count.
bool ReadDroppedFile(int64_t index, char* buffer, size_t size);
// A script's write of the count: 0..count keeps that many names (the rest
// are released); any other value leaves the list as it is. Returns the count.
uint32_t SetDroppedFileCount(int64_t count);
