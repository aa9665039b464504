// KZEmote.dll, our own E-mote library: a driver over the Direct3D 9 device
// the engine hands it (ordinal 2), players made from our character data
// (ordinal 119, format in emote_model.h) that animate by the time they are
// given (254) and draw their parts as textured quads on the device's
// current render target (256). Entered by ordinal only, standard calling
// convention; every handle is a small number, so the same code serves the
// 32-bit program and the 64-bit test build.
//
// Ordinals the engine calls and their meaning here:
//   2 driver over {device, 0, 0}      110 start (loads emotedriver.dll)
//   102 release the driver            119 player from data
//   202 delete a player               205 start every timeline
//   214 / 218 / 216 red / green / blue tint (0.5 = as drawn)
//   220 move by (-2x, 2y) pixels      222 scale   224 rotation (radians)
//   233 named value over frames       235 angle (degrees), opacity, r, g, b
//   236 those five back to 0, 1, 1, 1, 1
//   245 / 247 start the timelines of a name   253 finish everything
//   246 busy with a named timeline ("" = anything)   255 busy
//   254 advance by frames              256 draw
// Every other ordinal of 1-3, 101-121 and 201-256 exists, records its call
// and answers 0.
//
// With QX_EMOTE_RECORD naming a file, every call is appended to it as one
// line "ordinal arguments" (floats with %g, texts in quotes), so that tests
// compare what the engine sent with what it should send.
#include <windows.h>
#include <d3d9.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "emote_model.h"

namespace {

constexpr int kMaxPlayers = 256;
constexpr int kMaxDrivers = 4;

struct Driver {
  bool used;
  IDirect3DDevice9* device;
  HMODULE helper;  // emotedriver.dll, loaded by the start call
};

struct PlayerSlot {
  bool used;
  uint32_t driver;
  qxem::Player player;
  IDirect3DTexture9* textures[qxem::kMaxParts];
  float tint[3];     // 214, 218, 216
  float move[2];     // 220
  float scale;       // 222
  float rotation;    // 224, radians
  float five[5];     // 235
};

Driver g_drivers[kMaxDrivers + 1];         // 1-based handles
PlayerSlot* g_players[kMaxPlayers + 1];    // 1-based handles
CRITICAL_SECTION g_lock;

void Record(const char* fmt, ...) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("QX_EMOTE_RECORD", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  EnterCriticalSection(&g_lock);
  if (FILE* f = std::fopen(path, "ab")) {
    std::fputs(line, f);
    std::fputc('\n', f);
    std::fclose(f);
  }
  LeaveCriticalSection(&g_lock);
}

const char* Text(const char* s) { return s ? s : "(null)"; }

PlayerSlot* Find(uint32_t handle) {
  return handle >= 1 && handle <= kMaxPlayers ? g_players[handle] : nullptr;
}

void ReleaseTextures(PlayerSlot* s) {
  for (IDirect3DTexture9*& t : s->textures) {
    if (t) t->Release();
    t = nullptr;
  }
}

void DeletePlayer(uint32_t handle) {
  PlayerSlot* s = Find(handle);
  if (!s) return;
  ReleaseTextures(s);
  qxem::FreeModel(&s->player.model);
  delete s;
  g_players[handle] = nullptr;
}

void ResetFive(PlayerSlot* s) {
  const float defaults[5] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(s->five, defaults, sizeof defaults);
}

// The part's texture on the driver's device, made at its first drawing.
IDirect3DTexture9* PartTexture(PlayerSlot* s, IDirect3DDevice9* device, int part) {
  if (s->textures[part]) return s->textures[part];
  const qxem::Part& p = s->player.model.parts[part];
  IDirect3DTexture9* tex = nullptr;
  if (FAILED(device->CreateTexture(p.width, p.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr)))
    return nullptr;
  D3DLOCKED_RECT locked;
  if (FAILED(tex->LockRect(0, &locked, nullptr, 0))) {
    tex->Release();
    return nullptr;
  }
  for (int y = 0; y < p.height; ++y)
    std::memcpy((uint8_t*)locked.pBits + (size_t)y * locked.Pitch, p.pixels + (size_t)y * p.width, p.width * 4u);
  tex->UnlockRect(0);
  s->textures[part] = tex;
  return tex;
}

struct Vertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

uint8_t Channel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return (uint8_t)(v * 255.0f + 0.5f);
}

// Each part is a quad about the character's origin, which sits at the
// middle of the viewport moved by ordinal 220; scale and rotation turn it
// about that origin.
void DrawPlayer(PlayerSlot* s) {
  Driver& d = g_drivers[s->driver];
  IDirect3DDevice9* device = d.device;
  if (!device) return;
  D3DVIEWPORT9 view;
  if (FAILED(device->GetViewport(&view))) return;
  float ox = view.X + view.Width * 0.5f - 2.0f * s->move[0];
  float oy = view.Y + view.Height * 0.5f + 2.0f * s->move[1];
  float angle = s->rotation + s->five[0] * 3.14159265f / 180.0f;
  float c = std::cos(angle) * s->scale, sn = std::sin(angle) * s->scale;
  // The engine draws its own sprites on the same device in the same frame:
  // every state changed here is put back as it was when the player is done.
  IDirect3DStateBlock9* before = nullptr;
  if (FAILED(device->CreateStateBlock(D3DSBT_ALL, &before))) before = nullptr;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  for (int i = 0; i < s->player.model.partCount; ++i) {
    const qxem::Part& p = s->player.model.parts[i];
    qxem::PartState st = qxem::PartStateAt(&s->player, i);
    IDirect3DTexture9* tex = PartTexture(s, device, i);
    if (!tex) continue;
    D3DCOLOR colour = D3DCOLOR_ARGB(Channel(st.opacity * s->five[1]), Channel(s->tint[0] * 2.0f * s->five[2]),
                                    Channel(s->tint[1] * 2.0f * s->five[3]), Channel(s->tint[2] * 2.0f * s->five[4]));
    const float corners[4][2] = {{0, 0}, {(float)p.width, 0}, {0, (float)p.height}, {(float)p.width, (float)p.height}};
    Vertex v[4];
    for (int k = 0; k < 4; ++k) {
      float lx = p.x + st.dx + corners[k][0], ly = p.y + st.dy + corners[k][1];
      // -0.5 puts texel centres on pixel centres.
      v[k] = {ox + lx * c - ly * sn - 0.5f, oy + lx * sn + ly * c - 0.5f, 0.0f, 1.0f, colour,
              corners[k][0] / p.width, corners[k][1] / p.height};
    }
    device->SetTexture(0, tex);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
  }
  device->SetTexture(0, nullptr);
  if (before) {
    before->Apply();
    before->Release();
  }
}

}  // namespace

extern "C" {

// Ordinal 2.
uint32_t __stdcall KZEmote_CreateDriver(void* const* record) {
  void* device = record ? record[0] : nullptr;
  Record("2 %s", device ? "device" : "0");
  if (!device) return 0;
  for (uint32_t i = 1; i <= kMaxDrivers; ++i) {
    if (g_drivers[i].used) continue;
    g_drivers[i] = {true, (IDirect3DDevice9*)device, nullptr};
    g_drivers[i].device->AddRef();
    return i;
  }
  return 0;
}

// Ordinal 110.
uint32_t __stdcall KZEmote_StartDriver(uint32_t driver, uint32_t arg) {
  Record("110 %u %u", driver, arg);
  if (driver < 1 || driver > kMaxDrivers || !g_drivers[driver].used) return 0;
  if (!g_drivers[driver].helper) g_drivers[driver].helper = LoadLibraryA("emotedriver.dll");
  return g_drivers[driver].helper ? 1 : 0;
}

// Ordinal 102: the driver's players go with it.
uint32_t __stdcall KZEmote_ReleaseDriver(uint32_t driver) {
  Record("102 %u", driver);
  if (driver < 1 || driver > kMaxDrivers || !g_drivers[driver].used) return 0;
  for (uint32_t h = 1; h <= kMaxPlayers; ++h)
    if (g_players[h] && g_players[h]->driver == driver) DeletePlayer(h);
  if (g_drivers[driver].device) g_drivers[driver].device->Release();
  if (g_drivers[driver].helper) FreeLibrary(g_drivers[driver].helper);
  g_drivers[driver] = {};
  return 1;
}

// Ordinal 119.
uint32_t __stdcall KZEmote_LoadPlayer(uint32_t driver, const void* data, uint32_t size, uint32_t* out) {
  Record("119 %u %u", driver, size);
  if (!out) return 0;
  *out = 0;
  if (driver < 1 || driver > kMaxDrivers || !g_drivers[driver].used) return 0;
  uint32_t h = 1;
  while (h <= kMaxPlayers && g_players[h]) ++h;
  if (h > kMaxPlayers) return 0;
  PlayerSlot* s = new (std::nothrow) PlayerSlot();
  if (!s) return 0;
  if (qxem::ReadModel(data, size, &s->player.model) != 0) {
    delete s;
    return 0;
  }
  qxem::InitPlayer(&s->player);
  s->used = true;
  s->driver = driver;
  s->tint[0] = s->tint[1] = s->tint[2] = 0.5f;
  s->scale = 1.0f;
  ResetFive(s);
  g_players[h] = s;
  *out = h;
  return 1;
}

uint32_t __stdcall KZEmote_DeletePlayer(uint32_t player) {  // 202
  Record("202 %u", player);
  DeletePlayer(player);
  return 0;
}

uint32_t __stdcall KZEmote_StartPlayer(uint32_t player) {  // 205
  Record("205 %u", player);
  if (PlayerSlot* s = Find(player)) qxem::StartTimelines(&s->player, "");
  return 0;
}

#define QX_TINT(ordinal, index)                                     \
  uint32_t __stdcall KZEmote_Tint##ordinal(uint32_t player, float v) { \
    Record(#ordinal " %u %g", player, (double)v);                   \
    if (PlayerSlot* s = Find(player)) s->tint[index] = v;           \
    return 0;                                                       \
  }
QX_TINT(214, 0)
QX_TINT(218, 1)
QX_TINT(216, 2)
#undef QX_TINT

uint32_t __stdcall KZEmote_Move(uint32_t player, float x, float y, uint32_t a, uint32_t b) {  // 220
  Record("220 %u %g %g %u %u", player, (double)x, (double)y, a, b);
  if (PlayerSlot* s = Find(player)) s->move[0] = x, s->move[1] = y;
  return 0;
}

uint32_t __stdcall KZEmote_Scale(uint32_t player, float v, uint32_t a, uint32_t b) {  // 222
  Record("222 %u %g %u %u", player, (double)v, a, b);
  if (PlayerSlot* s = Find(player)) s->scale = std::isfinite(v) ? v : 0.0f;
  return 0;
}

uint32_t __stdcall KZEmote_Rotate(uint32_t player, float v, uint32_t a, uint32_t b) {  // 224
  Record("224 %u %g %u %u", player, (double)v, a, b);
  if (PlayerSlot* s = Find(player)) s->rotation = std::isfinite(v) ? v : 0.0f;
  return 0;
}

uint32_t __stdcall KZEmote_NamedValue(uint32_t player, const char* name, float v, float frames, uint32_t z) {  // 233
  Record("233 %u %s %g %g %u", player, Text(name), (double)v, (double)frames, z);
  if (PlayerSlot* s = Find(player)) qxem::SetNamedValue(&s->player, name, v, frames);
  return 0;
}

uint32_t __stdcall KZEmote_Five(uint32_t player, float a, float b, float c, float d, float e) {  // 235
  Record("235 %u %g %g %g %g %g", player, (double)a, (double)b, (double)c, (double)d, (double)e);
  if (PlayerSlot* s = Find(player)) {
    const float v[5] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i) s->five[i] = std::isfinite(v[i]) ? v[i] : 0.0f;
  }
  return 0;
}

uint32_t __stdcall KZEmote_FiveReset(uint32_t player) {  // 236
  Record("236 %u", player);
  if (PlayerSlot* s = Find(player)) ResetFive(s);
  return 0;
}

uint32_t __stdcall KZEmote_PlayFlag(uint32_t player, const char* text, uint32_t flag) {  // 245
  Record("245 %u \"%s\" %u", player, Text(text), flag);
  if (PlayerSlot* s = Find(player)) qxem::StartTimelines(&s->player, text ? text : "");
  return 0;
}

uint32_t __stdcall KZEmote_BusyWith(uint32_t player, const char* text) {  // 246
  Record("246 %u \"%s\"", player, Text(text));
  PlayerSlot* s = Find(player);
  return s && qxem::PlayerBusy(&s->player, text) ? 1 : 0;
}

uint32_t __stdcall KZEmote_Play(uint32_t player, const char* text) {  // 247
  Record("247 %u \"%s\"", player, Text(text));
  if (PlayerSlot* s = Find(player)) qxem::StartTimelines(&s->player, text ? text : "");
  return 0;
}

uint32_t __stdcall KZEmote_Finish(uint32_t player) {  // 253
  Record("253 %u", player);
  if (PlayerSlot* s = Find(player)) qxem::FinishAll(&s->player);
  return 0;
}

uint32_t __stdcall KZEmote_Advance(uint32_t player, float frames) {  // 254
  Record("254 %u %g", player, (double)frames);
  if (PlayerSlot* s = Find(player)) qxem::AdvancePlayer(&s->player, frames);
  return 0;
}

uint32_t __stdcall KZEmote_Busy(uint32_t player) {  // 255
  Record("255 %u", player);
  PlayerSlot* s = Find(player);
  return s && qxem::PlayerBusy(&s->player, "") ? 1 : 0;
}

uint32_t __stdcall KZEmote_Draw(uint32_t player) {  // 256
  Record("256 %u", player);
  if (PlayerSlot* s = Find(player)) DrawPlayer(s);
  return 0;
}

// The ordinals the engine binds but never calls: each records itself and
// answers 0. Their arguments are unknown, so they take none.
#define QX_UNUSED(n)                     \
  uint32_t __stdcall KZEmote_Unused##n() { \
    Record(#n);                          \
    return 0;                            \
  }
QX_UNUSED(1) QX_UNUSED(3) QX_UNUSED(101) QX_UNUSED(103) QX_UNUSED(104) QX_UNUSED(105) QX_UNUSED(106)
QX_UNUSED(107) QX_UNUSED(108) QX_UNUSED(109) QX_UNUSED(111) QX_UNUSED(112) QX_UNUSED(113) QX_UNUSED(114)
QX_UNUSED(115) QX_UNUSED(116) QX_UNUSED(117) QX_UNUSED(118) QX_UNUSED(120) QX_UNUSED(121) QX_UNUSED(201)
QX_UNUSED(203) QX_UNUSED(204) QX_UNUSED(206) QX_UNUSED(207) QX_UNUSED(208) QX_UNUSED(209) QX_UNUSED(210)
QX_UNUSED(211) QX_UNUSED(212) QX_UNUSED(213) QX_UNUSED(215) QX_UNUSED(217) QX_UNUSED(219) QX_UNUSED(221)
QX_UNUSED(223) QX_UNUSED(225) QX_UNUSED(226) QX_UNUSED(227) QX_UNUSED(228) QX_UNUSED(229) QX_UNUSED(230)
QX_UNUSED(231) QX_UNUSED(232) QX_UNUSED(234) QX_UNUSED(237) QX_UNUSED(238) QX_UNUSED(239) QX_UNUSED(240)
QX_UNUSED(241) QX_UNUSED(242) QX_UNUSED(243) QX_UNUSED(244) QX_UNUSED(248) QX_UNUSED(249) QX_UNUSED(250)
QX_UNUSED(251) QX_UNUSED(252)
#undef QX_UNUSED

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&g_lock);
  if (reason == DLL_PROCESS_DETACH) DeleteCriticalSection(&g_lock);
  return TRUE;
}
}
