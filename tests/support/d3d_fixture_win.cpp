// The fixture of the Direct3D tests (d3d_fixture_win.h).
#include "d3d_fixture_win.h"
#include <zlib.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "core/core_host.h"
#include "core/screen_geometry.h"
#include "gpu/gpu_host.h"
#include "scene/drawing_workers.h"
#include "core/test_log.h"
#include "test_env.h"
#include "test_support.h"
#include "engine_fixture.h"

namespace gpu_test {

namespace {
// PNG stores its numbers highest byte first: 0x01020304 goes out as 01 02 03 04 on any machine.
void PutBig32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back((char)((v >> (8 * i)) & 0xFF));
}
// The length counts the data alone, while the checksum covers the four type letters as well, so
// both are joined in body first.
void Chunk(std::string& png, const char* type, const std::string& data) {
  PutBig32(png, (uint32_t)data.size());
  std::string body(type, 4);
  body += data;
  png += body;
  PutBig32(png, (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
}
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
}  // namespace

// Pixels are 0xAARRGGBB words in rows without padding. With opaque set, the stored alpha is 255
// whatever the word holds. A failed compression or file write gives false.
bool SavePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height, bool opaque) {
  std::string raw;
  raw.reserve((size_t)height * ((size_t)width * 4 + 1));
  for (int32_t y = 0; y < height; ++y) {
    // Every PNG row begins with a filter byte, 0 for unfiltered; it is the + 1 in the reserve
    // above.
    raw.push_back(0);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t p = pixels[(size_t)y * width + x];
      raw.push_back((char)((p >> 16) & 0xFF)), raw.push_back((char)((p >> 8) & 0xFF));
      raw.push_back((char)(p & 0xFF)), raw.push_back(opaque ? (char)0xFF : (char)(p >> 24));
    }
  }
  // compressBound gives the worst case; compress2 then writes the real length into size, and
  // packed is cut to it.
  uLongf size = compressBound((uLong)raw.size());
  std::string packed(size, '\0');
  if (compress2((Bytef*)&packed[0], &size, (const Bytef*)raw.data(), (uLong)raw.size(), 6) != Z_OK) return false;
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
  PutBig32(ihdr, (uint32_t)width), PutBig32(ihdr, (uint32_t)height);
  // 8 bits per channel, colour type 6 (RGBA), then zeros for compression, filter and no
  // interlacing. The explicit length keeps the zero bytes, which would otherwise end the string.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return WriteFileBytes(path, png);
}

namespace {
struct Rgba {
  double c[4];  // b, g, r, a as the word's bytes
};
// Coordinates are clamped to the tile, so filtering never reaches into a neighbouring tile. A tile
// may be larger than the image part it holds: in a 64 wide tile over a 50 wide image, tx = 70
// becomes 63, which is past the image and reads as 0.
Rgba Texel(const LayerImage* l, int32_t x0, int32_t y0, int32_t tw, int32_t th, int32_t tx, int32_t ty) {
  tx = tx < 0 ? 0 : tx >= tw ? tw - 1 : tx;
  ty = ty < 0 ? 0 : ty >= th ? th - 1 : ty;
  int32_t ix = x0 + tx, iy = y0 + ty;
  uint32_t p = (ix < l->width && iy < l->height) ? l->pixels[(size_t)iy * l->width + ix] : 0;
  return Rgba{{(double)(p & 0xFF), (double)((p >> 8) & 0xFF), (double)((p >> 16) & 0xFF), (double)(p >> 24)}};
}
// A quarter of the edge's fraction, in texture coordinates: e = 10.5 with side 256 gives 0.5 / 256
// / 4. The division truncates towards zero, so a negative edge gives a negative offset.
double EdgeOffset(double e, uint32_t side) {
  int64_t f = (int64_t)(e * 65536.0);
  int64_t q = f - (f / 65536) * 65536;
  return (double)q / 65536.0 / (double)side * 0.25;
}
}  // namespace

// Predicts on the CPU what a bilinear filtered layer looks like. Each canvas pixel is turned back
// into the unrotated layer, matched to its tile and blended from four texels. Only the rotation
// about z is followed.
SampledLayer SampleLayer(const LayerImage* l, int32_t width, int32_t height) {
  SampledLayer out;
  // Pixels the layer does not cover keep this grey with alpha 0.
  out.canvas.assign((size_t)width * height, 0x00808080u);
  out.edge.assign((size_t)width * height, 0);
  double X = (double)l->xHundredths / 100.0, Y = (double)l->yHundredths / 100.0;
  double SX = (double)l->scaleX / 100.0, SY = (double)l->scaleY / 100.0;
  // Rotation is in hundredths of a degree, so 9000 is a quarter turn.
  double rz = (double)(l->rotation[2] / 100.0f) * 3.14159265358979323846 / 180.0;
  double PX = X + (double)l->pivotX * SX / 100.0, PY = Y + (double)l->pivotY * SY / 100.0;
  double c = std::cos(rz), s = std::sin(rz);
  double fullW = 0, fullH = 0;
  for (int k = 0; k < l->tileColumns; ++k) fullW += l->tileWidths[k];
  for (int k = 0; k < l->tileRows; ++k) fullH += l->tileHeights[k];
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      // Undo the turn: the vertices went p -> pivot + (p - pivot)·R as a
      // row vector, R = [[c, s], [-s, c]].
      double qx = i - PX, qy = j - PY;
      // Multiplies by the transpose of R. At 90 degrees a point 10 right of the pivot was drawn 10
      // below it; q = (0, 10) leads back to (10, 0).
      double px = PX + qx * c + qy * s, py = PY - qx * s + qy * c;
      // Pixel centres lie on whole numbers, so the layer starts half a pixel earlier: at X = 10, 4
      // pixels wide, it spans 9.5 to 13.5 and covers pixels 10 to 13.
      if (px < X - 0.5 || px >= X - 0.5 + SX * fullW / 100.0 || py < Y - 0.5 || py >= Y - 0.5 + SY * fullH / 100.0)
        continue;
      double rowTop = Y - 0.5;
      int32_t iy0 = 0;
      for (int r = 0; r < l->tileRows; ++r) {
        uint32_t th = l->tileHeights[r];
        double y0 = rowTop, y1 = y0 + SY * th / 100.0;
        double colLeft = X - 0.5;
        int32_t ix0 = 0;
        for (int cc = 0; cc < l->tileColumns; ++cc) {
          uint32_t tw = l->tileWidths[cc];
          double x0 = colLeft, x1 = x0 + SX * tw / 100.0;
          // Half-open ranges give a point on a shared edge to one tile only.
          if (px >= x0 && px < x1 && py >= y0 && py < y1) {
            double ox0 = EdgeOffset((float)x0, tw), ox1 = EdgeOffset((float)x1, tw);
            double oy0 = EdgeOffset((float)y0, th), oy1 = EdgeOffset((float)y1, th);
            // u runs from ox0 at the left edge to 1 + ox1 at the right one, v likewise.
            double u = ox0 + (px - x0) / (x1 - x0) * (1.0 + ox1 - ox0);
            double v = oy0 + (py - y0) / (y1 - y0) * (1.0 + oy1 - oy0);
            // Texel centres sit at halves, hence the - 0.5. For a 4 wide tile at X = 10 and full
            // scale, pixel 10 gives tx = 0.125: texel 0 with an eighth of texel 1.
            double tx = u * tw - 0.5, ty = v * th - 0.5;
            int32_t fx = (int32_t)std::floor(tx), fy = (int32_t)std::floor(ty);
            double ax = tx - fx, ay = ty - fy;
            Rgba t00 = Texel(l, ix0, iy0, (int32_t)tw, (int32_t)th, fx, fy);
            Rgba t10 = Texel(l, ix0, iy0, (int32_t)tw, (int32_t)th, fx + 1, fy);
            Rgba t01 = Texel(l, ix0, iy0, (int32_t)tw, (int32_t)th, fx, fy + 1);
            Rgba t11 = Texel(l, ix0, iy0, (int32_t)tw, (int32_t)th, fx + 1, fy + 1);
            uint32_t word = 0;
            double alphas[4] = {t00.c[3], t10.c[3], t01.c[3], t11.c[3]};
            // Alpha is filtered like the colours, which are not weighted by it.
            for (int k = 0; k < 4; ++k) {
              double top = t00.c[k] + (t10.c[k] - t00.c[k]) * ax, bottom = t01.c[k] + (t11.c[k] - t01.c[k]) * ax;
              double val = top + (bottom - top) * ay;
              word |= (uint32_t)std::lround(val < 0 ? 0 : val > 255 ? 255 : val) << (8 * k);
            }
            out.canvas[(size_t)j * width + i] = word;
            // Texels of different alpha meet here: an edge of the image.
            out.edge[(size_t)j * width + i] =
                alphas[0] != alphas[1] || alphas[0] != alphas[2] || alphas[0] != alphas[3];
          }
          colLeft = x1;
          // The texel origin moves by the unscaled tile width, colLeft by the scaled one.
          ix0 += (int32_t)tw;
        }
        rowTop = y1;
        iy0 += (int32_t)th;
      }
    }
  return out;
}

::testing::AssertionResult ColoursWithin(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                         int32_t width, int tolerance, const std::vector<uint8_t>* loose,
                                         int looseTolerance) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  // Holds the largest excess over a pixel's own limit, not the raw difference, so strict and loose
  // pixels can be compared.
  int worst = -1;
  size_t worstAt = 0;
  size_t over = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    int limit = loose && (*loose)[i] ? looseTolerance : tolerance;
    // Three channels only: alpha is ignored.
    for (int k = 0; k < 3; ++k) {
      int a = (int)((got[i] >> (8 * k)) & 0xFF), b = (int)((want[i] >> (8 * k)) & 0xFF);
      int d = (a > b ? a - b : b - a) - limit;
      if (d > 0) ++over;
      if (d > worst) worst = d, worstAt = i;
    }
  }
  // An excess of 0 is exactly at the limit and passes; two empty images pass with -1.
  if (worst <= 0) return ::testing::AssertionSuccess();
  char text[200];
  std::snprintf(text, sizeof text, "%zu channels over; worst at (%d, %d): %08X against %08X", over,
                (int)(worstAt % (size_t)width), (int)(worstAt / (size_t)width), got[worstAt], want[worstAt]);
  return ::testing::AssertionFailure() << text;
}

std::string ResultPath(const std::string& name) {
  std::string dir = BinaryDir();
  if (dir.empty()) {  // run by hand: beside the program's folder
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    dir.assign(self, n);
    // The first cut drops the program's name, the second its folder: C:\build\bin\t.exe leads to
    // C:\build.
    dir = dir.substr(0, dir.find_last_of('\\'));
    dir = dir.substr(0, dir.find_last_of('\\'));
  }
  return dir + "\\test-results\\" + name;
}

// The fixture stands in for the roof's device-reset request, main window
// and window 0.
static uint8_t* g_fixtureForce = nullptr;
static HWND g_fixtureWindow = nullptr;
static const EngineWindow* g_fixtureWindow0 = nullptr;
// Reading clears the flag, so one request is answered once.
static bool TakeFixtureReset() {
  bool asked = g_fixtureForce && *g_fixtureForce;
  if (g_fixtureForce) *g_fixtureForce = 0;
  return asked;
}
static HWND FixtureMainWindow() { return g_fixtureWindow; }
static ObjectNode* FixtureWindow0Root() { return g_fixtureWindow0 ? g_fixtureWindow0->rootLayer : nullptr; }
// The hosts as they were before SetUp put its hooks in; TearDown restores them.
static GpuHost g_wiredGpuHost;
static CoreHost g_wiredCoreHost;

void D3DFixture::SetUp() {
  boxes = dir.Join("boxes.log");
  SetTestEnv("KZ_TEST_LOG", boxes.c_str());
  TestLogReset();
  // Copied before the hooks are replaced and before the first ASSERT, because googletest runs
  // TearDown even when SetUp fails.
  g_wiredGpuHost = g_GpuHost;
  g_wiredCoreHost = g_CoreHost;
  // A test asks for a device reset by setting its own forceReset member.
  g_fixtureForce = &forceReset;
  g_GpuHost.takeDeviceResetRequest = TakeFixtureReset;
  g_GpuHost.window0Root = FixtureWindow0Root;
  g_CoreHost.mainWindow = FixtureMainWindow;
  BuildSignedProductTables();
  BuildBlendTables();
  ASSERT_EQ(CreateStandingNodes(), 0);
  w0 = FindObjectByPath(g_LayerTree, "W0", 1);
  LayerImage* root = LayerOf(w0) ? LayerOf(w0) : AttachNewLayerRecord(w0);
  uint32_t* b = AllocPixelBuffer(nullptr, kW, kH, nullptr);
  std::memset(b, 0, (size_t)kW * kH * 4);
  InstallImageBuffer(root, b, kW, kH);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QxD3DTest";
  RegisterClassA(&wc);
  // A borderless popup has a client area of exactly kW x kH; without WS_VISIBLE it stays hidden.
  hwnd = CreateWindowExA(0, "QxD3DTest", "d3d", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, hwnd);
  g_fixtureWindow = hwnd;
  // Window, screen geometry and root image share one size, so canvas and layer coordinates agree.
  window.width = g_ScreenGeometry.logicalWidth = kW;
  window.height = g_ScreenGeometry.logicalHeight = kH;
  window.rootLayer = w0;
  g_fixtureWindow0 = &window;
  g_GpuDrawing = 1;
  g_UserSettings.filterMode = 3;
  g_UserSettings.tileCapWidth = 512;
  g_UserSettings.tileCapHeight = 256;
  g_UserSettings.textures16Bit = 0;
  g_UserSettings.ditherTextures = 1;
  ResetCoreFloor();
}

// Textures go before the device, and the device before its window. The capture pointer is cleared
// first so that it does not outlive its node, and the hooks stay until the rest is gone.
void D3DFixture::TearDown() {
  g_CaptureLayer = nullptr;
  ReleaseRenderTextures();
  ReleaseD3DResources();
  StopDrawingWorkers();
  DestroyObjectTrees();
  g_fixtureWindow0 = nullptr;
  g_ScreenGeometry = {};
  g_fixtureWindow = nullptr;
  g_GpuDrawing = 0;
  g_DrawToTarget = 0;
  g_UserSettings.textures16Bit = 0;
  if (hwnd) DestroyWindow(hwnd);
  ResetCoreFloor();
  g_GpuHost = g_wiredGpuHost;
  g_CoreHost = g_wiredCoreHost;
  g_fixtureForce = nullptr;
  SetTestEnv("KZ_TEST_LOG", "");
  TestLogReset();
}

// Reads the log afresh on each call and keeps the message boxes in log order.
std::vector<std::string> D3DFixture::Boxes() const {
  std::vector<std::string> texts;
  for (const TestLogRecord& r : ReadTestLog(boxes))
    if (r.kind == "msgbox") texts.push_back(r.text);
  return texts;
}

// SetUp does not call this, so a test can change settings or add layers first.
int D3DFixture::StartRenderer() { return InitD3D(); }

// Creates a layer under W0 and fills it from pattern, which is called twice per pixel and must
// give the same answer both times.
LayerImage* D3DFixture::Leaf(const char* name, int64_t z, int64_t x, int64_t y, int32_t w, int32_t h,
                             uint32_t (*pattern)(int32_t, int32_t)) {
  std::string path = std::string("W0/") + name;
  ObjectNode* n = CreateObjectNode(g_LayerTree, path.c_str(), 0, z);
  LayerImage* r = LayerOf(n) ? LayerOf(n) : AttachNewLayerRecord(n);
  uint32_t* b = AllocPixelBuffer(nullptr, w, h, nullptr);
  bool alpha = false;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      b[(size_t)j * w + i] = pattern(i, j);
      // A single pixel with alpha below 255 marks the whole layer as transparent.
      alpha |= (pattern(i, j) >> 24) != 0xFF;
    }
  InstallImageBuffer(r, b, w, h);
  r->hasTransparency = alpha ? 1 : 0;
  r->x = x, r->y = y;
  // SampleLayer reads the position from the hundredths, so they must follow x and y.
  r->xHundredths = x * 100, r->yHundredths = y * 100;
  return r;
}

// A failed texture build is reported without stopping, since ASSERT cannot be used in a function
// that returns a value; the layer comes back either way.
LayerImage* D3DFixture::Textured(const char* name, int64_t z, int64_t x, int64_t y, int32_t w, int32_t h,
                                 uint32_t (*pattern)(int32_t, int32_t)) {
  LayerImage* r = Leaf(name, z, x, y, w, h, pattern);
  r->textureKind = 1;
  EXPECT_EQ(0, RecreateLayerTextures(r, 0, 512, 256)) << name;
  return r;
}

LayerImage* D3DFixture::CaptureLayer() {
  captureNode = CreateObjectNode(g_LayerTree, "W0/capture", 0, 1000);
  LayerImage* r = AttachNewLayerRecord(captureNode);
  uint32_t* b = AllocPixelBuffer(nullptr, kW, kH, nullptr);
  // A recognisable fill, so that pixels a capture did not write stand out.
  for (int32_t i = 0; i < kW * kH; ++i) b[i] = 0x12345678u;
  InstallImageBuffer(r, b, kW, kH);
  g_CaptureLayer = captureNode;
  return r;
}

// Returns a copy, which later drawing into the layer does not change.
std::vector<uint32_t> D3DFixture::Pixels(const LayerImage* r) const {
  return std::vector<uint32_t>(r->pixels, r->pixels + (size_t)r->width * r->height);
}

}  // namespace gpu_test
