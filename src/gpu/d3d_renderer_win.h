// The Direct3D 9 renderer kept beside the CPU compositor: one device whose
// only work is to draw textured and E-mote layers off screen and hand the
// result back as pixels. This header offers the renderer record, the device
// set-up and teardown, the view transforms E-mote players draw with, and the
// per-layer E-mote drawing calls made through the library's entry table.
#pragma once
#include "gpu/gpu_host.h"
#include <windows.h>
#include <d3d9.h>
#include <d3dx9effect.h>
#include <d3dx9tex.h>
#include <cstdint>

struct LayerImage;

// Every pointer is a COM interface owned by the record and released
// explicitly; null means absent.
struct D3DRenderer {
  IDirect3D9* direct3d;
  UINT adapter;
  D3DPRESENT_PARAMETERS presentParams;
  IDirect3DDevice9* device;
  IDirect3DSurface9* backBuffer;     // back buffer 0 of swap chain 0
  IDirect3DSurface9* readBack;       // window 0's size, A8R8G8B8, system memory
  IDirect3DTexture9* renderTexture;  // window 0's size, render target
  IDirect3DSurface9* renderSurface;  // its level 0
  IDirect3DTexture9* captureTexture; // the CG command's capture target
  IDirect3DTexture9* whiteTexture;
  IDirect3DTexture9* blackTexture;
  ID3DXEffect* effect;
  D3DXHANDLE technique;
  IDirect3DVertexDeclaration9* vertexDecl;
  int32_t backBufferWidth, backBufferHeight;
  // The device's maximum texture size (256 each until the capability check).
  uint32_t maxTileWidth, maxTileHeight;
};
extern D3DRenderer g_D3DRenderer;

// The D3DX utility library, bound at run time: a program that imported it
// would not start at all where d3dx9_43.dll is missing, GPU drawing or not.
struct D3DXEntries {
  decltype(&::D3DXCreateEffect) createEffect;
  decltype(&::D3DXCreateTextureFromFileInMemoryEx) createTextureFromFileInMemoryEx;
  decltype(&::D3DXLoadSurfaceFromSurface) loadSurfaceFromSurface;
  decltype(&::D3DXMatrixLookAtLH) matrixLookAtLH;
  decltype(&::D3DXMatrixMultiply) matrixMultiply;
  decltype(&::D3DXMatrixRotationYawPitchRoll) matrixRotationYawPitchRoll;
  decltype(&::D3DXMatrixRotationZ) matrixRotationZ;
  decltype(&::D3DXMatrixTranslation) matrixTranslation;
};
extern D3DXEntries g_D3DX;
// Loads d3dx9_43.dll once and binds every entry; false when any is missing.
bool BindD3DX();

// Window 0's logical size (the screen geometry's); false, and the sizes
// untouched, while start-up has not sized window 0.
bool Window0SizeD3D(int32_t* width, int32_t* height);

// 0 ready; 1 Direct3D unusable (the caller falls back to CPU drawing with
// its message); -1 a device texture could not be made (start-up fails).
// On every failure everything made so far is released again.
int InitD3D();
// Releases everything the record holds except the render and capture
// textures, which the shutdown and the device reset release first. 0.
int ReleaseD3DResources();
// Releases the render texture (with its surface) and the capture texture.
void ReleaseRenderTextures();
// ID3DXEffect::End when the effect exists. 0.
int EndEffectD3D();
// A8R8G8B8, or A4R4G4B4 when the user settings choose 16-bit textures.
D3DFORMAT TextureFormatD3D();
// Whether the device makes render-target textures of that format, and the
// format render targets are made in (A8R8G8B8 when it does not).
bool TextureFormatRenders();
D3DFORMAT RenderTargetFormatD3D();
// A BMP file in one heap block (the caller frees it): 54 header bytes and
// width × height 32-bit pixels of colour, bottom-up; its size through
// outSize. Null when the sizes are not positive or memory is short.
uint8_t* BuildBmpImage(int32_t width, int32_t height, uint32_t colour, uint32_t* outSize);

// The monitor rectangle the roof keeps and its requests for a device
// re-creation come through g_GpuHost (gpu/gpu_host.h).

// World, view and projection for E-mote drawing: a target of width × height
// seen from (x, y), turned by angle degrees. Nothing without a device.
void SetViewTransformsD3D(float width, float height, float x, float y, float angle);

// The per-layer E-mote calls, each with the record's player handle. The
// first three pass the handle as it is, even 0; the last two do nothing
// without a record or a player.
void SetEmotePlayerFloats220(const LayerImage* record, float x, float y);
void SetEmotePlayerFloat222(const LayerImage* record, float value);
void SetEmotePlayerFloat224(const LayerImage* record, float value);
void EmotePassElapsedTime(const LayerImage* record, float milliseconds);
void CallEmotePlayer256(const LayerImage* record);
