// The window procedure of every engine window and the state its messages
// latch for the scripts: the last menu choice, key and mouse latches, window
// events, dropped files.
#pragma once
#include <windows.h>
#include <cstdint>

struct EngineWindow;

extern uint64_t g_LastMenuChoice;
extern int32_t g_LastKey;
extern int32_t g_MouseButtonLatch;
extern uint8_t g_MouseMovedLatch;
extern int16_t g_WheelDelta;
extern uint8_t g_TouchFlag;
// Window index + 1 of the last request (close: 1).
extern uint8_t g_MaximiseEvent, g_MinimiseEvent, g_CloseEvent, g_CaptionDoubleClickEvent;
extern uint8_t g_QuitConfirmOpen;
extern uint8_t g_ModalBoxOpen;
extern uint8_t g_Maximised, g_RestoreRequest;
extern uint8_t g_ForceDeviceReset;
extern uint8_t g_FullScreen;
// Dropped files (guarded by the engine lock): count names of 521 bytes.
constexpr int kDroppedNameSize = 521;
constexpr uint32_t kDroppedFilesMax = 65536;
extern uint32_t g_DroppedFileCount;
extern char (*g_DroppedFiles)[kDroppedNameSize];

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DispatchWindowMessage(EngineWindow* record, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RedrawWindowNow(EngineWindow* record);
void GetFrameSizeForStyle(HWND window, int32_t* frameW, int32_t* frameH);
bool ShouldSkipErase();
