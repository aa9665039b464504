// The Direct3D device and its fixed resources: adapter choice by monitor,
// device creation through the vertex-processing modes, the capability
// check, read-back surface, render and capture textures, white and black
// textures, vertex declaration and the effect; their release.
#include "gpu/d3d_renderer_win.h"
#include <d3dx9tex.h>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include "core/main_window_win.h"
#include "core/error_report.h"
#include "core/startup_state.h"
#include "core/screen_geometry.h"
#include "core/user_settings.h"
#include "gpu/d3d_effect.h"
#include "gpu/d3d_frame_win.h"
#include "gpu/d3d_layer_textures_win.h"
#include "gpu/d3d_sprites_win.h"
#include "gpu/emote_players_win.h"
#include "media/emote_library.h"
#include "scene/layer_image.h"
#include "scene/object_tree.h"
#include "scene/span_kernels.h"

// Brings one Direct3D 9 device up and down. InitD3D runs the steps in order: D3DX entries,
// adapter, device and surfaces, capability check, states and textures, vertex declaration, effect.
// Each leaves its results in g_D3DRenderer, where later steps and the layer-tile and sprite code
// read them; the back-buffer size, for one, has to be there before any surface is made. A step
// that ends the set-up after the binding goes through FailInit, which copes with a half-filled
// record because released pointers are null. On the way down the device goes after what was made
// from it.
D3DRenderer g_D3DRenderer = {};
// Filled whole or not at all, so that one non-null entry tells that the others are bound too.
D3DXEntries g_D3DX = {};

// The entries are gathered in a local record and copied to g_D3DX only when complete. After a miss
// the library stays loaded, and the next call repeats just the look-ups.
bool BindD3DX() {
  static HMODULE library = nullptr;
  if (g_D3DX.createEffect) return true;
  if (!library) library = LoadLibraryA("d3dx9_43.dll");
  if (!library) return false;
  D3DXEntries e = {};
  auto bind = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>((void*)GetProcAddress(library, name));
    return slot != nullptr;
  };
  // The plain & runs all eight look-ups even after a miss; the outcome is the same, since an
  // incomplete e is dropped.
  bool all = bind(e.createEffect, "D3DXCreateEffect") &
             bind(e.createTextureFromFileInMemoryEx, "D3DXCreateTextureFromFileInMemoryEx") &
             bind(e.loadSurfaceFromSurface, "D3DXLoadSurfaceFromSurface") &
             bind(e.matrixLookAtLH, "D3DXMatrixLookAtLH") & bind(e.matrixMultiply, "D3DXMatrixMultiply") &
             bind(e.matrixRotationYawPitchRoll, "D3DXMatrixRotationYawPitchRoll") &
             bind(e.matrixRotationZ, "D3DXMatrixRotationZ") & bind(e.matrixTranslation, "D3DXMatrixTranslation");
  if (!all) return false;
  g_D3DX = e;
  return true;
}

bool Window0SizeD3D(int32_t* width, int32_t* height) {
  // Both sides must be 0 to count as not sized yet; a single 0 is handed on as a size.
  if (g_ScreenGeometry.logicalWidth == 0 && g_ScreenGeometry.logicalHeight == 0) return false;
  *width = g_ScreenGeometry.logicalWidth;
  *height = g_ScreenGeometry.logicalHeight;
  return true;
}

namespace {
// Left, top, width, height: not the right and bottom of a RECT.
int32_t g_monitorRectHere[4];
// Set at the first check and not cleared by a release: a device made later keeps the tile limits
// measured then.
bool g_capsChecked = false;

// Takes the pointer by reference to null it, so a second release does nothing. FailInit relies on
// this after a step that has already released part of the record.
template <typename T>
void ReleaseCom(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

int32_t Window0Width() {
  int32_t w = 0, h = 0;
  Window0SizeD3D(&w, &h);
  return w;
}
int32_t Window0Height() {
  int32_t w = 0, h = 0;
  Window0SizeD3D(&w, &h);
  return h;
}

// The adapter whose display device shows the monitor under window 0's
// centre; 0 when that cannot be told.
UINT ChooseAdapter() {
  // The roof's rectangle where it keeps one, else the renderer's own; what
  // is measured here goes back to both.
  int32_t kept[4];
  if (!g_GpuHost.readMonitorRect || !g_GpuHost.readMonitorRect(kept)) std::memcpy(kept, g_monitorRectHere, sizeof kept);
  UINT adapter = 0;
  RECT wr;
  if (HostMainWindow() && GetWindowRect(HostMainWindow(), &wr)) {
    // Half the extent is added to the left or top edge, which also holds for monitors with
    // negative coordinates: left -1920 and right -640 give -1280.
    POINT centre = {(wr.right - wr.left) / 2 + wr.left, (wr.bottom - wr.top) / 2 + wr.top};
    // The nearest monitor is taken when the centre lies off every screen.
    HMONITOR monitor = MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXA mi;
    std::memset(&mi, 0, sizeof mi);
    // The size of the extended structure is what makes the call fill in szDevice, the name matched
    // below.
    mi.cbSize = sizeof mi;
    if (!monitor || !GetMonitorInfoA(monitor, &mi)) {
      // Without monitor information just the window's corner is kept; the size 0 marks the rest as
      // unknown for the test further down.
      kept[0] = wr.left, kept[1] = wr.top, kept[2] = 0, kept[3] = 0;
    } else if (mi.szDevice[0]) {
      kept[0] = mi.rcMonitor.left, kept[1] = mi.rcMonitor.top;
      kept[2] = mi.rcMonitor.right - mi.rcMonitor.left, kept[3] = mi.rcMonitor.bottom - mi.rcMonitor.top;
      typedef BOOL(WINAPI * EnumDevicesFn)(LPCSTR, DWORD, PDISPLAY_DEVICEA, DWORD);
      HMODULE user = GetModuleHandleA("USER32");
      EnumDevicesFn enumDevices =
          user ? (EnumDevicesFn)(void*)GetProcAddress(user, "EnumDisplayDevicesA") : nullptr;
      DISPLAY_DEVICEA dd;
      // Ends at the first matching name or when the devices run out; with no match, or without the
      // entry point, the adapter stays 0.
      for (DWORD i = 0; enumDevices; ++i) {
        std::memset(&dd, 0, sizeof dd);
        dd.cb = sizeof dd;
        if (!enumDevices(nullptr, i, &dd, 0)) break;
        if (std::strcmp(dd.DeviceName, mi.szDevice) == 0) {
          adapter = i;
          break;
        }
      }
    }
  }
  // A size of 0 (no monitor information) must not become the desktop.
  if (kept[2] > 0 && kept[3] > 0) g_DesktopWidth = kept[2], g_DesktopHeight = kept[3];
  std::memcpy(g_monitorRectHere, kept, sizeof kept);
  if (g_GpuHost.keepMonitorRect) g_GpuHost.keepMonitorRect(kept);
  return adapter;
}

// Rebuilds the parameters from window 0's present size and records that size as backBufferWidth
// and backBufferHeight, from which the read-back surface and the render and capture textures are
// made.
int FillPresentParameters() {
  D3DPRESENT_PARAMETERS& pp = g_D3DRenderer.presentParams;
  std::memset(&pp, 0, sizeof pp);
  pp.BackBufferWidth = (UINT)Window0Width();
  pp.BackBufferHeight = (UINT)Window0Height();
  g_D3DRenderer.backBufferWidth = Window0Width();
  g_D3DRenderer.backBufferHeight = Window0Height();
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  // Direct3D takes a count of 0 as 1, the one back buffer that the COPY swap effect allows.
  pp.BackBufferCount = 0;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  // With no window named here, Direct3D presents to the focus window given to CreateDevice.
  pp.hDeviceWindow = nullptr;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = FALSE;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return 0;
}

int CreateDeviceD3D(UINT adapter) {
  FillPresentParameters();
  // FPU_PRESERVE keeps the x87 unit in double precision for the engine's
  // own arithmetic; MULTITHREADED because the frame thread draws.
  const DWORD common = D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED;
  const DWORD modes[3] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                          D3DCREATE_SOFTWARE_VERTEXPROCESSING};
  // Goes from the fastest mode to the most widely supported. With mixedVertexFirst set it starts
  // at index 1, so mixed and then software are tried and hardware is left out.
  for (int i = g_UserSettings.mixedVertexFirst ? 1 : 0; i < 3; ++i) {
    // CreateDevice may write to the structure it is given, so each attempt gets a fresh copy and
    // the record keeps the values asked for.
    D3DPRESENT_PARAMETERS pp = g_D3DRenderer.presentParams;
    if (SUCCEEDED(g_D3DRenderer.direct3d->CreateDevice(adapter, D3DDEVTYPE_HAL, HostMainWindow(), modes[i] | common,
                                                      &pp, &g_D3DRenderer.device)))
      return 0;
    g_D3DRenderer.device = nullptr;
  }
  ShowMessageF(nullptr, "[Direct3D初期化エラー]Direct3Dの初期化に失敗しました。");
  ReleaseCom(g_D3DRenderer.direct3d);
  return -1;
}

// Stops at the first failure and leaves what exists in the record for FailInit. The adapter is
// chosen first because the display mode query, the device and later format checks all use its
// number.
int CreateD3DObjects() {
  D3DRenderer& d = g_D3DRenderer;
  d.adapter = ChooseAdapter();
  d.direct3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d.direct3d) {
    ShowMessageF(nullptr, "[DX]オブジェクトを生成できませんでした。");
    return -1;
  }
  D3DDISPLAYMODE mode;
  if (FAILED(d.direct3d->GetAdapterDisplayMode(d.adapter, &mode))) {
    ReleaseCom(d.direct3d);
    ShowMessageF(nullptr, "[DX]現在のディスプレイモードを取得できませんでした。(DispNo.%d)", (int)d.adapter);
    return -1;
  }
  int r = CreateDeviceD3D(d.adapter);
  if (r != 0) return r;
  if (FAILED(d.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &d.backBuffer))) {
    d.backBuffer = nullptr;
    ShowMessageF("エラー", "バックバッファサーフェス取得に失敗しました。");
    return -1;
  }
  // System memory, so that the CPU can lock it; the size equals that of the capture texture made
  // later.
  if (FAILED(d.device->CreateOffscreenPlainSurface((UINT)d.backBufferWidth, (UINT)d.backBufferHeight,
                                                   D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &d.readBack, nullptr))) {
    d.readBack = nullptr;
    ShowMessageF("エラー", "オフスクリーンサーフェスを生成できませんでした。");
    return -1;
  }
  return 0;
}

// Turns a shader version into one comparable number: 1.4 gives 14, any 2.x gives 20, 3.0 and above
// give 30, and no shader support gives 0.
int PixelShaderGrade(DWORD version) {
  UINT major = D3DSHADER_VERSION_MAJOR(version), minor = D3DSHADER_VERSION_MINOR(version);
  if (major >= 3) return 30;
  if (major == 2) return 20;
  if (major == 1 && minor <= 4) return 10 + (int)minor;
  return 0;
}

int CheckDeviceCaps() {
  if (g_capsChecked) return 0;
  g_capsChecked = true;
  D3DCAPS9 caps;
  // Zeroed so that a failed query reads as shader version 0 and is refused below.
  std::memset(&caps, 0, sizeof caps);
  g_D3DRenderer.device->GetDeviceCaps(&caps);
  g_D3DRenderer.maxTileWidth = caps.MaxTextureWidth;
  g_D3DRenderer.maxTileHeight = caps.MaxTextureHeight;
  if (PixelShaderGrade(caps.PixelShaderVersion) < 20) {
    ShowMessageF("環境チェック", "%s",
                 "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\n"
                 "ビデオカードが推奨スペック(※DirectX9.0 に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n"
                 "満たしていない可能性があります。\r\n\r\n"
                 "[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) 】にセットして\r\n"
                 "起動し直していただければ動作いたします。");
    return 1;
  }
  return 0;
}

// Builds a BMP of one colour at window 0's size in memory and lets D3DX turn it into a texture
// with a single level. Null when the size is not usable or either step fails.
IDirect3DTexture9* TextureFromBmp(uint32_t colour) {
  uint32_t size = 0;
  uint8_t* bmp = BuildBmpImage(Window0Width(), Window0Height(), colour, &size);
  if (!bmp) return nullptr;
  IDirect3DTexture9* t = nullptr;
  if (FAILED(g_D3DX.createTextureFromFileInMemoryEx(g_D3DRenderer.device, bmp, size, 0, 0, 1, 0, TextureFormatD3D(),
                                                 D3DPOOL_DEFAULT, D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0, nullptr,
                                                 nullptr, &t)))
    t = nullptr;
  // D3DX has finished reading when the call returns, so the block is freed whether or not a
  // texture was made.
  std::free(bmp);
  return t;
}

int SetupDeviceStates() {
  D3DRenderer& d = g_D3DRenderer;
  IDirect3DDevice9* dev = d.device;
  uint8_t filter = g_UserSettings.filterMode;
  // Filter mode 3 declares eight texture-coordinate pairs, 2 declares four, any other one. The
  // vertex declaration set later replaces this format.
  dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (filter == 3 ? D3DFVF_TEX8 : filter == 2 ? D3DFVF_TEX4 : D3DFVF_TEX1));
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The device has no depth buffer, so layers cover each other purely in the order they are drawn.
  dev->SetRenderState(D3DRS_ZENABLE, FALSE);
  dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_DITHERENABLE, FALSE);
  // 16-bit render targets are not made by every device: such a device
  // keeps its render and capture textures at 32 bits.
  if (FAILED(dev->CreateTexture((UINT)d.backBufferWidth, (UINT)d.backBufferHeight, 1, D3DUSAGE_RENDERTARGET,
                                RenderTargetFormatD3D(), D3DPOOL_DEFAULT, &d.renderTexture, nullptr))) {
    d.renderTexture = nullptr;
    ShowMessageF(nullptr, "Render テクスチャを生成できませんでした。");
    return -1;
  }
  if (FAILED(d.renderTexture->GetSurfaceLevel(0, &d.renderSurface))) d.renderSurface = nullptr;
  // The capture is read back through the A8R8G8B8 read-back surface, which
  // takes no other format: it stays at 32 bits whatever the tiles use.
  if (FAILED(dev->CreateTexture((UINT)d.backBufferWidth, (UINT)d.backBufferHeight, 1, D3DUSAGE_RENDERTARGET,
                                D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &d.captureTexture, nullptr))) {
    d.captureTexture = nullptr;
    ShowMessageF(nullptr, "GetSS テクスチャを生成できませんでした。");
    return -1;
  }
  // Stage 0 holds the layer's tile and stage 1 its partner. The quads' coordinates can run
  // slightly past 0 and 1; wrapping would then blend in the opposite edge of the tile and show
  // seams.
  for (DWORD s = 0; s < 2; ++s) {
    dev->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  // The sprite code puts these on stage 1 for blend modes 3 and 5. A failure here is reported but
  // does not stop the set-up.
  if (g_GpuDrawing) {
    if (!(d.whiteTexture = TextureFromBmp(0xFFFFFFFFu))) ShowMessageF("", "WHITETEXBUF ERROR.");
    if (!(d.blackTexture = TextureFromBmp(0xFF000000u))) ShowMessageF("", "BLACKTEXBUF ERROR.");
  }
  return 0;
}

int CreateVertexDeclarationD3D() {
  // Must match SpriteVertex, which the sprite code passes with its own size as stride: 16 bytes of
  // position, 4 of colour, then pair n at 20 + 8n, so pair 7 starts at 76 and ends at 84.
  // POSITIONT marks positions already in screen space, which skip the vertex transforms.
  static const D3DVERTEXELEMENT9 kElements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
      {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
      {0, 44, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
      {0, 52, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 4},
      {0, 60, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 5},
      {0, 68, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 6},
      {0, 76, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 7},
      D3DDECL_END()};
  if (FAILED(g_D3DRenderer.device->CreateVertexDeclaration(kElements, &g_D3DRenderer.vertexDecl))) {
    g_D3DRenderer.vertexDecl = nullptr;
    ShowMessageF("", "CreateVertexDeclaration エラー.");
    return 1;
  }
  g_D3DRenderer.device->SetVertexDeclaration(g_D3DRenderer.vertexDecl);
  return 0;
}

// The effect data is built once into a static buffer and reused for every later device; a size of
// 0 means not built, and the next call tries again. When the technique fails, the effect stays in
// the record for FailInit to release.
int LoadShaderEffect() {
  static uint8_t data[kEffectCapacity];
  static uint32_t size = 0;
  if (size == 0) size = BuildEffectData(data, sizeof data);
  ID3DXBuffer* errors = nullptr;
  int result = 0;
  if (size == 0 || FAILED(g_D3DX.createEffect(g_D3DRenderer.device, data, size, nullptr, nullptr, 2, nullptr,
                                           &g_D3DRenderer.effect, &errors))) {
    g_D3DRenderer.effect = nullptr;
    ShowMessageF("", "[エラー] Shader Init Error.");
    result = -1;
  } else if (!(g_D3DRenderer.technique = g_D3DRenderer.effect->GetTechniqueByName("KZ_ShaderTest1"))) {
    ShowMessageF("", "指定されたテクニック名が見つかりませんでした。");
    result = -1;
  } else if (FAILED(g_D3DRenderer.effect->SetTechnique(g_D3DRenderer.technique))) {
    ShowMessageF("", "指定されたテクニックが設定できませんでした。");
    result = -1;
  }
  // The buffer can hold warnings after a success too, so it is released on both paths.
  if (errors) errors->Release();
  return result;
}

// Every tile of every layer, whatever its kind and whether it has pixels:
// one tile left over keeps the whole old device alive.
void ReleaseTilesUnder(ObjectNode* node) {
  // Goes through the children only, deepest first; the node passed in is left to the caller. Nodes
  // without a layer are passed over by ReleaseLayerTextures.
  for (ObjectNode* c = node ? node->firstChild : nullptr; c; c = c->nextSibling) {
    ReleaseTilesUnder(c);
    ReleaseLayerTextures(LayerOf(c));
  }
}

void ReleaseDeviceTextures() {
  ReleaseCom(g_D3DRenderer.whiteTexture);
  ReleaseCom(g_D3DRenderer.blackTexture);
  // The root's own tiles, which the walk below does not reach.
  ReleaseLayerTextures(LayerOf(g_LayerTree));
  ReleaseTilesUnder(g_LayerTree);
}

// A set-up that fails part way leaves nothing of Direct3D behind: the
// driver of the E-mote library holds the device too.
int FailInit(int result) {
  if (g_EmoteEnabled) ReleaseAllEmotePlayers();
  // Has its own call because ReleaseD3DResources leaves these textures out, and they too would
  // keep the device alive.
  ReleaseRenderTextures();
  ReleaseD3DResources();
  return result;
}
}  // namespace

D3DFORMAT TextureFormatD3D() { return g_UserSettings.textures16Bit ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8; }

bool TextureFormatRenders() {
  D3DRenderer& d = g_D3DRenderer;
  // 32-bit targets are taken as given without asking the device. For the 16-bit format the answer
  // is also false while no Direct3D object exists.
  if (TextureFormatD3D() == D3DFMT_A8R8G8B8) return true;
  return d.direct3d && SUCCEEDED(d.direct3d->CheckDeviceFormat(d.adapter, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8,
                                                             D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                                             TextureFormatD3D()));
}

D3DFORMAT RenderTargetFormatD3D() { return TextureFormatRenders() ? TextureFormatD3D() : D3DFMT_A8R8G8B8; }

uint8_t* BuildBmpImage(int32_t width, int32_t height, uint32_t colour, uint32_t* outSize) {
  if (width <= 0 || height <= 0) return nullptr;
  // Computed in 64 bits so that large sizes cannot wrap before the limit of 2^31 - 1 bytes is
  // tested. 800 × 600 gives 1,920,000 pixel bytes and 1,920,054 in all.
  uint64_t pixels = (uint64_t)width * (uint64_t)height * 4u;
  uint64_t total = 54u + pixels;
  if (total > 0x7FFFFFFFu) return nullptr;
  uint8_t* b = (uint8_t*)std::malloc((size_t)total);
  if (!b) return nullptr;
  std::memset(b, 0, 54);
  // Copies bytes because the header fields are not aligned to 4: the file size, for one, stands at
  // offset 2.
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(b + at, &v, 4); };
  b[0] = 'B', b[1] = 'M';
  put32(2, (uint32_t)total);
  // Offset 10 says where the pixels start, 14 the size of the second header, and 26 and 28 hold
  // one plane and 32 bits per pixel. Rows of 32-bit pixels need no padding.
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)width);
  put32(22, (uint32_t)height);
  b[26] = 1, b[28] = 32;
  if (colour == 0) g_SpanKernelTable.zero(b + 54, (size_t)pixels);
  else g_SpanKernelTable.fillWord(b + 54, (size_t)pixels, colour);
  if (outSize) *outSize = (uint32_t)total;
  return b;
}

int InitD3D() {
  // Nothing has been made yet, so there is nothing for FailInit to release.
  if (!BindD3DX()) return 1;
  if (CreateD3DObjects() != 0) return FailInit(1);
  // Comes after the device exists, since the driver is handed the address of the record's device
  // pointer.
  if (g_EmoteEnabled) {
    PrepareEmoteView();
    InitEmoteDriver((void* const*)&g_D3DRenderer.device);
  }
  // Only fills limits never measured; those from an earlier capability check stay, as that check
  // does not run twice.
  if (g_D3DRenderer.maxTileWidth == 0) g_D3DRenderer.maxTileWidth = g_D3DRenderer.maxTileHeight = 256;
  if (CheckDeviceCaps() != 0) return FailInit(1);
  if (SetupDeviceStates() != 0) return FailInit(-1);
  // A failure does not end the set-up: the vertex format from SetupDeviceStates then stays in
  // force.
  CreateVertexDeclarationD3D();
  if (LoadShaderEffect() != 0) return FailInit(1);
  return 0;
}

void ReleaseRenderTextures() {
  ReleaseCom(g_D3DRenderer.captureTexture);
  // The surface holds a reference of its own to the texture, whose memory is freed only once both
  // are released.
  ReleaseCom(g_D3DRenderer.renderSurface);
  ReleaseCom(g_D3DRenderer.renderTexture);
}

int ReleaseD3DResources() {
  D3DRenderer& d = g_D3DRenderer;
  if (g_GpuDrawing) ReleaseDeviceTextures();
  ReleaseCom(d.effect);
  d.technique = nullptr;
  ReleaseCom(d.vertexDecl);
  ReleaseCom(d.backBuffer);
  ReleaseCom(d.readBack);
  // After everything made from it, since each of those objects keeps a reference to the device;
  // the Direct3D object goes last.
  ReleaseCom(d.device);
  ReleaseCom(d.direct3d);
  return 0;
}

// Closes the effect's Begin and End bracket, inside which DrawSpriteD3D runs its BeginPass and
// EndPass.
int EndEffectD3D() {
  if (g_D3DRenderer.effect) g_D3DRenderer.effect->End();
  return 0;
}
