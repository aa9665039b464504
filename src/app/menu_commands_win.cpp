/*
 * Turns the tree of menu nodes that scripts edit into Win32 menus and runs the task-tray icon.
 * CmdMenuSet and CmdMenuDelete change only the tree; a build then walks a node's children into one
 * row of g_menuSets, which owns the handles until that row is destroyed or rebuilt. A menu bar
 * goes onto its window at once, while the script popup and the tray menu leave a request and a
 * point behind. TrackPendingPopup takes up that request later, shows the menu and posts the choice
 * to the main window.
 */
#include "app/menu_commands_win.h"
#include <shellapi.h>
#include <cstdlib>
#include <cstring>
#include "app/full_screen_win.h"
#include "app/engine_windows_win.h"
#include "core/error_report.h"
#include "core/modal_boxes_win.h"
#include "core/object_path.h"
#include "core/sjis.h"
#include "core/test_log.h"
#include "core/window_events.h"
#include "scene/dirty_regions.h"
#include "scene/layer_image.h"
#include "scene/menu_record.h"
#include "scene/object_tree.h"
#include "vm/command_args.h"
#include "vm/table_files.h"
#include "vm/value_ops.h"
#include "vm/variables.h"
#include "app/window_commands_win.h"

namespace {

// Each row is one set: place 0 holds the root and the submenus follow in the order the build met
// them. g_menuFill counts the places already taken. The row owns its handles, and DestroyMenuBar
// is what frees them.
HMENU g_menuSets[kMenuSetCount][kMenuSetHandles];
int g_menuFill[kMenuSetCount];
// 1 the script popup, 2 the tray menu; with the client position.
uint8_t g_popupRequest = 0;
POINT g_popupPoint;

// The first version of the block: a 64-byte tip.
constexpr int kTrayTipSize = 64;
// Kept between calls because RemoveTrayIcon names the icon to the shell by the window and id
// stored here.
NOTIFYICONDATAA g_tray;
uint8_t g_trayAdded = 0;
// Owned here and destroyed on replacement or removal. The program's own icon is never put in it,
// since an icon from LoadIconA is shared and must not be destroyed.
HICON g_trayLayerIcon = nullptr;

// Scratch for the last resolved path. CmdMenuSet creates its node from it after FindMenuNode, so
// no other path may be resolved between the two.
char g_path[kObjectPathMax + 1];

// The cast holds only for nodes of the menu tree. A node can exist without a record, so callers
// test the result as well as the node.
MenuItemRecord* ItemOf(const ObjectNode* node) { return node ? (MenuItemRecord*)node->extension : nullptr; }

// The menu node a path names; -1 when the path cannot be resolved.
int FindMenuNode(int slot, const char* text, ObjectNode** node, int* mode) {
  *node = nullptr;
  g_path[0] = 0;
  int m = ResolveObjectPath(g_path, text, g_MenuBasePath, 0);
  if (m == -2) ReportScriptErrorF(101230, 1, CommandName(slot), text);
  if (m < 0) return -1;
  *mode = m;
  *node = FindObjectByPath(g_MenuTree, g_path, m);
  // Success with a null node means the path resolved but names nothing yet: CmdMenuSet then
  // creates the node, and CmdMenuInfo answers 0 or an empty string.
  return 0;
}

// The cursor's position as the popup takes it, less the picture's offset.
POINT PopupPoint() {
  POINT p = {0, 0};
  GetCursorPos(&p);
  int32_t ox, oy;
  MainPresentationOffset(&ox, &oy);
  p.x -= ox;
  p.y -= oy;
  return p;
}

// A root menu holding one "MENUSET" item whose submenu is built from the
// node's children; the popup and the tray menu are tracked from it.
int BuildRootedSet(int set, ObjectNode* node) {
  DestroyMenuBar(set);
  g_menuSets[set][0] = CreateMenu();
  // The root has taken place 0, so BuildMenuFromObject starts at place 1, whose menu must exist
  // before that call.
  g_menuFill[set] = 1;
  g_menuSets[set][1] = CreateMenu();
  MENUITEMINFOA mi = {};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
  mi.fType = MFT_STRING;
  mi.dwTypeData = (LPSTR) "MENUSET";
  mi.hSubMenu = g_menuSets[set][1];
  InsertMenuItemA(g_menuSets[set][0], 0, TRUE, &mi);
  return BuildMenuFromObject(set, node);
}

void MarkRootChanged() {
  EngineWindow* w = g_EngineWindows[0];
  LayerImage* r = w ? LayerOf(w->rootLayer) : nullptr;
  if (!r) return;
  // The corners are inclusive: a root layer of 800 x 600 gives 0, 0, 799, 599.
  DirtyRect whole = {0, 0, (int64_t)r->width - 1, (int64_t)r->height - 1};
  AddDirtyRect(w->rootLayer, &whole);
}

// The output element of id 0 answers with a number: int or double, and
// 101140 for a string variable.
void StoreNumber(const ArgumentSlot& out, int64_t value) {
  const VariableRecord* v = FindVariable(out.refVariable);
  if (v && v->type == kVarFloat)
    SetElementFromDouble(out.refVariable, out.refElement, (double)value);
  else
    SetNumberElement(out.refVariable, out.refElement, value);
}

// Takes the node out of its parent's index and child list before freeing it, so the tree keeps no
// pointer to it. The record goes first because it is reached through the node.
void FreeMenuObject(ObjectNode* node) {
  if (node->parent) {
    RemoveChildFromIndex(node->parent, node);
    UnlinkChild(node->parent, node);
  }
  node->parent = node->prevSibling = node->nextSibling = nullptr;
  FreeMenuRecord(node);
  FreeObjectNodeTree(node);
}

// Works from the leaves up, so each descendant's own record is freed with it. The next sibling is
// read before the free, which clears the links and ends the node.
void DeleteMenuChildren(ObjectNode* node) {
  ObjectNode* c = node->firstChild;
  while (c) {
    ObjectNode* next = c->nextSibling;
    if (c->group) DeleteMenuChildren(c);
    FreeMenuObject(c);
    c = next;
  }
}

// Makes an icon from a layer of exactly 16 x 16 pixels; on a failure it shows a message box and
// returns null. The caller owns the icon and must destroy it.
HICON IconFromLayer(ObjectNode* layer) {
  const LayerImage* image = LayerOf(layer);
  if (!image || image->width != 16 || image->height != 16 || !image->pixels) {
    char text[128];
    FormatSjis(text, sizeof text, "ICON ERR.\r\nレイヤサイズが %dx%d ではありません。", 16, 16);
    KzMessageBox(nullptr, text, nullptr, 0);
    return nullptr;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 16;
  // A negative height makes the bitmap top-down, so row 0 of the layer is copied to row 0 of the
  // bitmap.
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour || !bits) {
    KzMessageBox(nullptr, "ICON CreateDIBSection エラー", nullptr, 0);
    return nullptr;
  }
  // Copied row by row because the source rows are bufferWidth pixels apart, which need not be 16.
  // Each row is 16 pixels of 4 bytes, hence 64.
  for (int y = 0; y < 16; ++y)
    std::memcpy((uint32_t*)bits + y * 16, image->pixels + (int64_t)y * image->bufferWidth, 64);
  // One bit a pixel: 16 rows of 2 bytes make the 32.
  static const uint8_t zeros[32] = {};
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, zeros);
  ICONINFO ii = {};
  ii.fIcon = TRUE;
  ii.hbmMask = mask;
  ii.hbmColor = colour;
  HICON icon = mask ? CreateIconIndirect(&ii) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it succeeded.
  if (mask) DeleteObject(mask);
  DeleteObject(colour);
  if (!icon) KzMessageBox(nullptr, "ICON CreateIconIndirect エラー", nullptr, 0);
  return icon;
}

}  // namespace

// Window 0 gives set 0 and windows 1, 2 and 3 give sets 3, 4 and 5, past the popup's 1 and the
// tray's 2. An index out of range falls back to set 0.
int MenuBarSet(int windowIndex) {
  return windowIndex > 0 && windowIndex < kEngineWindowCount ? kMenuSetSubBars + windowIndex - 1 : kMenuSetBar;
}

void DestroyMenuBar(int set) {
  if (set < 0 || set >= kMenuSetCount) return;
  // A window that still shows the bar would keep a dead menu handle.
  if (HMENU root = g_menuSets[set][0]) {
    for (EngineWindow* w : g_EngineWindows)
      if (w && w->hwnd && GetMenu(w->hwnd) == root) SetMenu(w->hwnd, nullptr);
    if (g_HelperWindow && GetMenu(g_HelperWindow) == root) SetMenu(g_HelperWindow, nullptr);
  }
  // Submenus come after their parents: freed from the end, each handle
  // once, whatever a parent's destruction already took with it.
  for (int i = kMenuSetHandles - 1; i >= 0; --i) {
    HMENU& h = g_menuSets[set][i];
    if (h && IsMenu(h)) DestroyMenu(h);
    h = nullptr;
  }
  g_menuFill[set] = 0;
}

// The set keeps ownership: the handle is dead once that window's bar is rebuilt or removed.
HMENU MenuBarHandle(int windowIndex) { return g_menuSets[MenuBarSet(windowIndex)][0]; }

// Fills the menu the caller has already created at place g_menuFill, then recurses for submenus.
// For a bar, the root takes place 0; its first submenu is stored at place 1, and the recursive
// call claims exactly that place. If that submenu holds another, it gets place 2 before the root's
// next item is looked at.
int BuildMenuFromObject(int set, ObjectNode* node) {
  int index = g_menuFill[set];
  if (index >= kMenuSetHandles) return -1;
  g_menuFill[set] = index + 1;
  HMENU menu = g_menuSets[set][index];
  UINT position = 0;
  for (ObjectNode* c = node->firstChild; c; c = c->nextSibling) {
    MenuItemRecord* item = ItemOf(c);
    // A hidden item is left out with everything below it and uses up no position.
    if (!item || !item->visible) continue;
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    mi.wID = (UINT)(uint64_t)item->identifier;
    mi.fState = item->enabled == 0 ? MFS_DISABLED | MFS_GRAYED : 0;
    if (item->checked == 1) mi.fState |= MFS_CHECKED;
    HMENU sub = nullptr;
    if (!item->text || !item->text[0]) {
      mi.fType = MFT_SEPARATOR;
      // 3 is the greyed state and 11 adds the checked bit, 8. The enabled field has no effect on a
      // separator.
      mi.fState = item->checked == 1 ? 11 : 3;
      mi.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
    } else {
      mi.fType = MFT_STRING;
      mi.dwTypeData = item->text;
      mi.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
      // A group without children becomes a plain item. Hidden children still count, so a group
      // with only those opens an empty submenu.
      if (c->group && c->childCount > 0) {
        if (g_menuFill[set] >= kMenuSetHandles) return -1;
        sub = CreateMenu();
        g_menuSets[set][g_menuFill[set]] = sub;
        mi.hSubMenu = sub;
        mi.fMask |= MIIM_SUBMENU;
      }
    }
    InsertMenuItemA(menu, position++, TRUE, &mi);
    if (sub && BuildMenuFromObject(set, c) != 0) return -1;
  }
  return 0;
}

void AttachMenuBar(HWND window, HMENU menu) {
  // Only window 0 goes full screen; a sub window keeps its bar on itself.
  HWND target = g_FullScreen && g_HelperWindow && window == g_MainWindow ? g_HelperWindow : window;
  // SetMenu does not destroy the menu it replaces; that is left to DestroyMenuBar.
  SetMenu(target, menu);
  DrawMenuBar(target);
}

int BuildMenuBar(const char* path, HWND window) {
  int index = -1;
  for (int i = 0; i < kEngineWindowCount && index < 0; ++i)
    if (window && g_EngineWindows[i] && g_EngineWindows[i]->hwnd == window) index = i;
  // A window that is not one of the engine's, or a null one, is ignored without a report.
  if (index < 0) return 0;
  const int set = MenuBarSet(index);
  if (!path || !path[0]) {
    AttachMenuBar(window, nullptr);
    DestroyMenuBar(set);
    return 0;
  }
  ObjectNode* node = FindObjectByPath(g_MenuTree, path, 2);
  if (!node) {
    // The window command is the scripts' only way to a menu bar.
    ReportScriptErrorF(101250, 1, CommandName(kWindowSlot), path);
    return -1;
  }
  // The old bar goes first because the new one reuses its places. If the new tree needs more than
  // 128 menus it is not attached, and the window stays without a bar.
  DestroyMenuBar(set);
  g_menuSets[set][0] = CreateMenu();
  if (BuildMenuFromObject(set, node) == 0) AttachMenuBar(window, g_menuSets[set][0]);
  return 0;
}

int CmdMenuSet() {
  if (FetchCommandArgs(kMenuSetSlot) != 0) return -1;
  ObjectNode* node;
  int mode = 0;
  if (FindMenuNode(kMenuSetSlot, ArgPresent(0) ? ArgText(0) : "", &node, &mode) != 0) return -1;
  int64_t z = -1;
  if (ArgPresent(2)) {
    // The argument's operator works from the node's present z, or from 1 for a node still to be
    // created.
    z = ApplyValueOpMin(Arg(2).extra, node ? node->z : 1, ArgValue(2), 1);
    if (node) SetObjectZ(node, z);
  }
  MenuItemRecord* item = ItemOf(node);
  if (!node) {
    // A new node needs both its text and its z. These checks also keep the starting z of -1 from
    // reaching CreateObjectNode.
    if (!ArgPresent(1)) {
      ReportScriptErrorF(100260, 1, CommandName(kMenuSetSlot));
      return -1;
    }
    if (!ArgPresent(2)) {
      ReportScriptErrorF(100240, 1, CommandName(kMenuSetSlot));
      return -1;
    }
    node = CreateObjectNode(g_MenuTree, g_path, mode == 1 ? 1 : 0, z);
    if (!node) return -1;
    item = AttachMenuRecord(node, ArgText(1));
    if (!item) {
      // A node whose record could not be attached is taken out again, so the failed command leaves
      // no half-made item.
      FreeMenuObject(node);
      return -1;
    }
  } else if (item && ArgPresent(1)) {
    CopySjis(item->text, kMenuTextSize, ArgText(1));
  }
  // A node without a record can have its z changed, but nothing more.
  if (!item) return 0;
  // Arguments left out keep their old values. Only the record changes: a Win32 menu already built
  // shows the earlier state until its set is built again.
  if (ArgPresent(3)) item->visible = (uint8_t)ArgValue(3);
  if (ArgPresent(4)) item->enabled = (int16_t)(uint16_t)ArgValue(4);
  if (ArgPresent(5)) item->checked = (uint8_t)ArgValue(5);
  if (ArgPresent(6)) item->identifier = ArgValue(6);
  return 0;
}

int CmdMenuPopup() {
  if (FetchCommandArgs(kMenuPopupSlot) != 0) return -1;
  ObjectNode* node;
  int mode = 0;
  if (FindMenuNode(kMenuPopupSlot, ArgPresent(0) ? ArgText(0) : "", &node, &mode) != 0) return -1;
  if (!node || !ArgPresent(1) || ArgValue(1) != 1) return 0;
  // The menu is a copy of the tree at this moment, so later edits or deletions do not alter the
  // popup still waiting to be shown.
  BuildRootedSet(kMenuSetPopup, node);
  g_popupPoint = PopupPoint();
  g_popupRequest = 1;
  return 0;
}

int CmdMenuDelete() {
  if (FetchCommandArgs(kMenuDeleteSlot) != 0) return -1;
  ObjectNode* node;
  int mode = 0;
  if (FindMenuNode(kMenuDeleteSlot, ArgPresent(0) ? ArgText(0) : "", &node, &mode) != 0) return -1;
  // The tree's own root and its standing node stay.
  if (!node || !node->parent || node->parent == g_MenuTree) return 0;
  if (mode == 1) DeleteMenuChildren(node);
  FreeMenuObject(node);
  return 0;
}

// Answers one query per call, into the variable of argument 0. With no query argument present, an
// existing item leaves that variable untouched.
int CmdMenuInfo() {
  if (FetchCommandArgs(kMenuInfoSlot) != 0) return -1;
  ObjectNode* node;
  int mode = 0;
  if (FindMenuNode(kMenuInfoSlot, ArgPresent(1) ? ArgText(1) : "", &node, &mode) != 0) return -1;
  if (!ArgPresent(0)) return 0;
  const ArgumentSlot& out = Arg(0);
  const VariableRecord* v = FindVariable(out.refVariable);
  bool text = v && v->type == kVarString;
  MenuItemRecord* item = ItemOf(node);
  if (!node || !item) {
    if (text) SetStringElement(out.refVariable, out.refElement, "");
    else StoreNumber(out, 0);
    return 0;
  }
  static const int kQueries[] = {3, 5, 6, 4, 7, 8, 2};
  // The first argument present in this order wins: with 5 and 7 both given, the answer is the
  // visible field and 7 is ignored.
  for (int q : kQueries) {
    if (!ArgPresent(q)) continue;
    if (q == 2) {
      SetStringElement(out.refVariable, out.refElement, item->text ? item->text : "");
      return 0;
    }
    int64_t value = q == 3 ? 1 : q == 5 ? item->visible : q == 6 ? item->enabled : q == 4 ? node->z
                  : q == 7 ? item->checked : item->identifier;
    if (text) {
      ReportScriptError(101140, 1);
      return 0;
    }
    StoreNumber(out, value);
    return 0;
  }
  return 0;
}

void RemoveTrayIcon() {
  if (g_trayAdded) {
    // Cleared before the shell is asked, so the delete is tried once whatever the answer.
    g_trayAdded = 0;
    BOOL done = Shell_NotifyIconA(NIM_DELETE, &g_tray);
    // Unattended runs record what the shell was asked, for a test to see.
    if (TestLogActive()) TestLogAppend("tray", "delete", g_tray.szTip, done ? 1 : 0, true);
  }
  // A show whose add failed still made the layer's icon.
  if (g_trayLayerIcon) DestroyIcon(g_trayLayerIcon);
  g_trayLayerIcon = nullptr;
}

void ShowTrayIcon(const char* tip, ObjectNode* layer) {
  std::memset(&g_tray, 0, sizeof g_tray);
  // The size of the structure's first version tells the shell to read only those fields, which is
  // why the tip is held to 64 bytes with its terminator.
  g_tray.cbSize = NOTIFYICONDATAA_V1_SIZE;
  g_tray.hWnd = g_MainWindow;
  g_tray.uID = kTrayIconId;
  g_tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  g_tray.uCallbackMessage = kTrayMessage;
  CopySjis(g_tray.szTip, kTrayTipSize, tip ? tip : "");
  if (g_trayLayerIcon) DestroyIcon(g_trayLayerIcon);
  g_trayLayerIcon = layer ? IconFromLayer(layer) : nullptr;
  // The program's icon also stands in when the layer was refused by IconFromLayer.
  g_tray.hIcon = g_trayLayerIcon ? g_trayLayerIcon : LoadIconA(g_Instance, MAKEINTRESOURCEA(10001));
  BOOL done = FALSE;
  if (g_trayAdded) {
    done = Shell_NotifyIconA(NIM_MODIFY, &g_tray);
    if (TestLogActive()) TestLogAppend("tray", "modify", g_tray.szTip, done ? 1 : 0, true);
  }
  // Only an icon the shell took is updated: one whose add failed (or that
  // the shell lost) is added again, or it would never appear.
  if (!done) {
    done = Shell_NotifyIconA(NIM_ADD, &g_tray);
    if (TestLogActive()) TestLogAppend("tray", "add", g_tray.szTip, done ? 1 : 0, true);
  }
  // An icon the shell may still hold stays to be deleted.
  if (done) g_trayAdded = 1;
}

// Argument 0 shows the icon when 1 and removes it for another value; left out, the icon stays as
// it is. A layer path that resolves but names nothing ends the command before the icon or the menu
// is touched.
int CmdTrayIcon() {
  if (FetchCommandArgs(kTrayIconSlot) != 0) return -1;
  ObjectNode* layer = nullptr;
  if (ArgPresent(2)) {
    g_path[0] = 0;
    int m = ResolveObjectPath(g_path, ArgText(2), g_LayerBasePath, 0);
    if (m == -2) ReportScriptErrorF(101230, 1, CommandName(kTrayIconSlot), ArgText(2));
    if (m < 0) return -1;
    layer = FindObjectByPath(g_LayerTree, g_path, m);
    if (!layer) return 0;
  }
  char tip[kTrayTipSize] = {};
  if (ArgPresent(1)) CopySjis(tip, sizeof tip, ArgText(1));
  if (ArgPresent(0) && ArgValue(0) == 1) {
    ShowTrayIcon(tip, layer);
  } else if (ArgPresent(0)) {
    RemoveTrayIcon();
  }
  if (ArgPresent(3)) {
    ObjectNode* node;
    int mode = 0;
    if (FindMenuNode(kTrayIconSlot, ArgText(3), &node, &mode) != 0) return -1;
    // Only built here; it is shown when a click on the icon makes OnTrayNotify request it.
    if (node) BuildRootedSet(kMenuSetTray, node);
  }
  return 0;
}

// Only notes the request for a menu; TrackPendingPopup shows it later, outside this notification.
// Mouse messages with no case here count as handled too.
bool OnTrayNotify(LPARAM message) {
  switch ((UINT)message) {
    case WM_LBUTTONDOWN:
      if (g_MainWindow) {
        SetForegroundWindow(g_MainWindow);
        SetFocus(g_MainWindow);
        InvalidateRect(g_MainWindow, nullptr, FALSE);
      }
      return true;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
      MarkRootChanged();
      g_popupPoint = PopupPoint();
      g_popupRequest = 2;
      return true;
  }
  return true;
}

bool TrackPendingPopup() {
  if (!g_popupRequest) return false;
  int set = g_popupRequest == 2 ? kMenuSetTray : kMenuSetPopup;
  // Cleared before tracking, because TrackPopupMenu runs its own message loop: a click on the tray
  // icon during it sets a new request, which must survive for the next call.
  g_popupRequest = 0;
  HMENU root = g_menuSets[set][0];
  // Item 0 is the "MENUSET" entry BuildRootedSet made. A set never built has no root, and the
  // request is dropped.
  HMENU sub = root ? GetSubMenu(root, 0) : nullptr;
  if (!sub || !g_MainWindow) return true;
  // TPM_RETURNCMD makes the call return the item's identifier instead of sending WM_COMMAND, so it
  // is posted below. A dismissed menu returns 0, so an item with identifier 0 looks the same as no
  // choice.
  UINT chosen = (UINT)TrackPopupMenu(sub, TPM_RETURNCMD | TPM_RIGHTBUTTON, g_popupPoint.x, g_popupPoint.y, 0,
                                     g_MainWindow, nullptr);
  PostMessageA(g_MainWindow, WM_COMMAND, chosen, 0);
  return true;
}
