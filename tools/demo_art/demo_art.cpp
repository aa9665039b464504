#include "tools/demo_art/demo_art.h"
#ifdef _WIN32
#include <windows.h>  // before jpeglib.h
#include "image/webp_binding.h"
#else
#include "image/image_dlls_native.h"
#endif
#include <cmath>
#include <cstdio>
#include <filesystem>
#include "emote_model_write.h"
#include "files/file_locator.h"
#include "image/image_dlls.h"
#include "tools/common/image_writers.h"
#include "tools/common/qcg_writer.h"
#include "tools/sound_fixtures/sound_fixtures.h"
#include "tools/theora_fixtures/theora_fixtures.h"

namespace {
uint8_t Mix(int a, int b, double t) { return (uint8_t)std::lround(a + (b - a) * t); }
// A small fixed hash for the stars, so the picture is the same every build.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  return x ^ (x >> 16);
}
}  // namespace

std::vector<uint8_t> MakeDemoTitle() {
  const int w = 640, h = 480, horizon = 360;
  auto fill = [&](int y, uint8_t* row) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = row + 3 * x;
      if (y < horizon) {
        double t = (double)y / horizon;  // deep blue at the top, violet near the hills
        p[0] = Mix(10, 120, t * t);
        p[1] = Mix(16, 60, t);
        p[2] = Mix(60, 140, t);
        uint32_t s = Hash((uint32_t)(y * w + x));
        if (y < horizon - 60 && (s & 1023) == 0) p[0] = p[1] = p[2] = (uint8_t)(200 + (s >> 24) % 56);
      } else {
        p[0] = 20;
        p[1] = 24;
        p[2] = 40;
      }
      // Rolling hills along the horizon.
      double hill = horizon - 30 - 25 * std::sin(x / 70.0) - 12 * std::sin(x / 23.0 + 1.0);
      if (y >= hill && y < horizon) {
        p[0] = 24;
        p[1] = 30;
        p[2] = 52;
      }
      // The moon.
      double dx = x - 500, dy = y - 90;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d < 40) {
        p[0] = 250;
        p[1] = 244;
        p[2] = 214;
      } else if (d < 70) {
        double g = (70 - d) / 30 * 0.35;
        p[0] = Mix(p[0], 250, g);
        p[1] = Mix(p[1], 244, g);
        p[2] = Mix(p[2], 214, g);
      }
    }
  };
  return MakeJpegRows(w, h, 3, fill, false, 90);
}

std::vector<uint8_t> MakeDemoSprite() {
  PngRecipe s;
  s.width = s.height = 96;
  s.depth = 8;
  s.colour = 6;
  for (int y = 0; y < 96; ++y) {
    Bytes row;
    for (int x = 0; x < 96; ++x) {
      double dx = x - 47.5, dy = y - 47.5;
      double r = std::sqrt(dx * dx + dy * dy) / 47.5;
      // Five petals: the radius reached depends on the angle.
      double a = std::atan2(dy, dx);
      double edge = 0.62 + 0.3 * std::fabs(std::cos(2.5 * a));
      double alpha = r < edge ? 1.0 : r < edge + 0.15 ? (edge + 0.15 - r) / 0.15 : 0.0;
      double core = r < 0.25 ? 1.0 - r / 0.25 : 0.0;
      row.push_back(Mix(250, 255, core));
      row.push_back(Mix(170, 240, core));
      row.push_back(Mix(200, 170, core));
      row.push_back((uint8_t)std::lround(255 * alpha));
    }
    s.rows.push_back(row);
  }
  return MakePng(s);
}

std::vector<uint8_t> MakeDemoMessageWindow() {
  const int w = 600, h = 110, radius = 12;
  PngRecipe s;
  s.width = w;
  s.height = h;
  for (int y = 0; y < h; ++y) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      // Distance outside the rounded rectangle's inner box decides the edge.
      int dx = x < radius ? radius - x : x >= w - radius ? x - (w - radius - 1) : 0;
      int dy = y < radius ? radius - y : y >= h - radius ? y - (h - radius - 1) : 0;
      double d = std::sqrt((double)(dx * dx + dy * dy));
      bool inside = d <= radius;
      bool border = inside && d > radius - 2.5;
      if (!dx && !dy) border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      double t = (double)y / h;
      row.push_back(border ? 220 : Mix(16, 8, t));
      row.push_back(border ? 200 : Mix(18, 10, t));
      row.push_back(border ? 240 : Mix(48, 30, t));
      row.push_back(!inside ? 0 : border ? 230 : 185);
    }
    s.rows.push_back(row);
  }
  return MakePng(s);
}

// A clear RGBA picture: the layers text is drawn into start from it.
std::vector<uint8_t> MakeDemoClear(int width, int height) {
  PngRecipe s;
  s.width = (uint32_t)width;
  s.height = (uint32_t)height;
  s.rows.assign((size_t)height, Bytes((size_t)width * 4, 0));
  return MakePng(s);
}

std::vector<uint8_t> MakeDemoMessageText() { return MakeDemoClear(600, 110); }

namespace {

// 0xFFRRGGBB from channels.
uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b; }

// Coverage of a pixel by a shape whose signed distance (negative inside) is
// d: a one-pixel soft edge.
double Cover(double d) { return d <= -0.5 ? 1.0 : d >= 0.5 ? 0.0 : 0.5 - d; }

// c over the pixel with coverage a (both opaque colours).
uint32_t Over(uint32_t under, uint32_t c, double a) {
  if (a <= 0) return under;
  int r = Mix((int)(under >> 16 & 255), (int)(c >> 16 & 255), a);
  int g = Mix((int)(under >> 8 & 255), (int)(c >> 8 & 255), a);
  int b = Mix((int)(under & 255), (int)(c & 255), a);
  return Rgb(r, g, b);
}

double Ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return (std::sqrt(dx * dx + dy * dy) - 1.0) * (rx < ry ? rx : ry);
}

}  // namespace

uint32_t DemoMorningSky(int y) {
  // The upper band is one flat colour, so that a cross-fade can be measured
  // there whatever the blur does; below it the sky lightens to the horizon.
  double t = y < kDemoSkyBand ? 0.0 : (double)(y - kDemoSkyBand) / (300 - kDemoSkyBand);
  if (t > 1) t = 1;
  return Rgb(Mix(96, 200, t), Mix(164, 226, t), Mix(232, 246, t));
}

uint32_t DemoEveningSky(int y) {
  double t = y < kDemoSkyBand ? 0.0 : (double)(y - kDemoSkyBand) / (300 - kDemoSkyBand);
  if (t > 1) t = 1;
  return Rgb(Mix(236, 252, t), Mix(124, 200, t), Mix(72, 120, t));
}

// A schoolyard: sky, two clouds, a school building with windows, a fence
// and the ground. evening: the sunset colours and lit windows.
static std::vector<uint32_t> DrawSchoolyard(bool evening) {
  const int w = 640, h = 480;
  std::vector<uint32_t> px((size_t)w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = evening ? DemoEveningSky(y) : DemoMorningSky(y);
      // Clouds below the flat band.
      double cloud = 1.0 - Cover(std::fmin(Ellipse(x, y, 430, 150, 70, 18), Ellipse(x, y, 470, 140, 40, 16)));
      double cloud2 = 1.0 - Cover(Ellipse(x, y, 150, 190, 60, 14));
      uint32_t cloudColour = evening ? Rgb(250, 190, 170) : Rgb(250, 252, 255);
      c = Over(c, cloudColour, 0.85 * (1.0 - cloud * cloud2));
      // The school: a long block with a clock tower.
      bool building = (y >= 230 && y < 400 && x >= 60 && x < 580) || (y >= 170 && y < 400 && x >= 280 && x < 360);
      if (building) {
        c = evening ? Rgb(150, 110, 120) : Rgb(236, 230, 214);
        bool window = ((x - 80) % 50 < 30 && x >= 80 && x < 560) && ((y >= 250 && y < 280) || (y >= 310 && y < 340));
        if (window) c = evening ? Rgb(255, 214, 120) : Rgb(150, 190, 220);
        double clock = Ellipse(x, y, 320, 200, 18, 18);
        if (clock < 0) c = evening ? Rgb(230, 220, 200) : Rgb(255, 255, 250);
      }
      // The ground and a fence line.
      if (y >= 400) c = evening ? Rgb(120, 80, 70) : Rgb(196, 170, 130);
      if (y >= 380 && y < 400 && (x % 24 < 3 || (y >= 384 && y < 388))) c = evening ? Rgb(60, 40, 50) : Rgb(90, 110, 100);
      px[(size_t)y * w + x] = c;
    }
  return px;
}

std::vector<uint8_t> MakeDemoMorning() {
  std::vector<uint32_t> px = DrawSchoolyard(false);
#ifdef _WIN32
  BindWebpDll();
#else
  BindImageLibrariesNative();
#endif
  if (!g_KzWebpEncode) return {};
  Bytes out((size_t)KzWebpEncodeCapacity(640, 480));
  // Lossless, so that the colours the cross-fade is measured on are exact.
  int n = g_KzWebpEncode(px.data(), out.data(), 640, 480, 6, -1);
  out.resize(n > 0 ? (size_t)n : 0);
  return out;
}

std::vector<uint8_t> MakeDemoEvening() {
  BmpRecipe s;
  s.width = 640;
  s.height = 480;
  s.values = DrawSchoolyard(true);
  return MakeBmp(s);
}

std::vector<uint8_t> MakeDemoCharacter() {
  const int w = 220, h = 340;
  std::vector<uint32_t> px((size_t)w * h, 0);
  const uint32_t hair = Rgb(70, 44, 40), skin = Rgb(252, 222, 200), uniform = Rgb(40, 52, 96),
                 collar = Rgb(250, 250, 255), ribbon = Rgb(210, 40, 60), eye = Rgb(60, 40, 90);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double fx = x + 0.5, fy = y + 0.5;
      uint32_t c = 0;
      double a = 0;
      auto paint = [&](uint32_t colour, double cover) {
        if (cover <= 0) return;
        c = a > 0 ? Over(c, colour, cover) : colour;
        a = a + (1 - a) * cover;
      };
      // Hair behind, the body (a trapezoid widening downwards), the face.
      paint(hair, Cover(Ellipse(fx, fy, 110, 92, 74, 86)));
      double half = 40 + (fy - 150) * 0.45;
      double body = fy < 150 ? 1e9 : std::fmax(std::fabs(fx - 110) - half, 150 - fy);
      paint(uniform, Cover(body));
      double collarShape = std::fmax(std::fabs(fx - 110) - (70 - (fy - 150) * 0.9), 150 - fy);
      paint(collar, Cover(std::fmax(collarShape, fy - 200)));
      paint(ribbon, Cover(Ellipse(fx, fy, 110, 186, 16, 9)));
      paint(skin, Cover(std::fmin(Ellipse(fx, fy, 110, 100, 52, 58), std::fmax(std::fabs(fx - 110) - 14, std::fabs(fy - 150) - 14))));
      // Fringe over the forehead, eyes and a small mouth.
      paint(hair, Cover(std::fmax(Ellipse(fx, fy, 110, 70, 60, 40), fy - 78 - 6 * std::sin(fx / 9.0))));
      paint(eye, Cover(Ellipse(fx, fy, 90, 104, 7, 10)));
      paint(eye, Cover(Ellipse(fx, fy, 130, 104, 7, 10)));
      paint(Rgb(250, 250, 252), Cover(Ellipse(fx, fy, 92, 100, 2.5, 3)));
      paint(Rgb(250, 250, 252), Cover(Ellipse(fx, fy, 132, 100, 2.5, 3)));
      paint(Rgb(220, 110, 110), Cover(Ellipse(fx, fy, 110, 134, 6, 2.5)));
      uint32_t alpha = (uint32_t)std::lround(255 * a);
      px[(size_t)y * w + x] = alpha ? (alpha << 24 | (c & 0xFFFFFF)) : 0;
    }
  return MakeQcg(px, w, h, kQcgZlib);
}

namespace {

// The opening's timeline, in frames: a fade in from black, the shooting
// star's flight, the blossom opening; from kBloomFull on the picture stands
// still.
constexpr int kFadeFrames = 15;
constexpr int kStarFirst = 8, kStarLast = 44;
constexpr int kBloomFirst = 36, kBloomFull = kDemoOpeningFrames - kDemoOpeningHold;
constexpr double kBloomX = 320, kBloomY = 250, kBloomRadius = 110;

double Smooth(double t) {
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

}  // namespace

uint32_t DemoOpeningPixel(int frame, int x, int y) {
  if (frame > kBloomFull) frame = kBloomFull;
  // The night sky of the title, with its stars.
  double t = (double)y / kDemoOpeningHeight;
  double r = 10 + 110 * t * t, g = 16 + 44 * t, b = 60 + 80 * t;
  uint32_t s = Hash((uint32_t)(y * kDemoOpeningWidth + x) ^ 0x5EEDu);
  if ((s & 511) == 0) r = g = b = 170 + (s >> 24) % 86;
  // The shooting star: a bright head and a tail fading behind it, from the
  // upper right down to the left.
  if (frame >= kStarFirst && frame <= kStarLast) {
    double u = (double)(frame - kStarFirst) / (kStarLast - kStarFirst);
    const double x0 = 600, y0 = 30, x1 = 120, y1 = 210, tail = 150;
    double hx = x0 + (x1 - x0) * u, hy = y0 + (y1 - y0) * u;
    double len = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    double dx = (x0 - x1) / len, dy = (y0 - y1) / len;  // pointing back along the tail
    double px = x - hx, py = y - hy;
    double along = px * dx + py * dy, across = std::fabs(-px * dy + py * dx);
    if (along > -4 && along < tail && across < 6) {
      double glow = (along < 0 ? 1.0 : 1.0 - along / tail) * std::exp(-across * across / (along < 0 ? 4.0 : 2.5));
      if (along < 0) glow *= std::exp(-along * along / 6.0);
      r += (255 - r) * glow;
      g += (250 - g) * glow;
      b += (230 - b) * glow;
    }
  }
  // The blossom: a five-petalled flower that grows and turns into place,
  // inside a pink glow.
  if (frame >= kBloomFirst) {
    double grow = Smooth((double)(frame - kBloomFirst) / (kBloomFull - kBloomFirst));
    double radius = kBloomRadius * grow, turn = (1 - grow) * 1.4;
    double dx = x - kBloomX, dy = y - kBloomY;
    double d2 = dx * dx + dy * dy;
    if (radius > 0.5 && d2 < 6.25 * radius * radius) {
      double d = std::sqrt(d2);
      double glow = 0.35 * grow * std::exp(-d2 / (2.2 * radius * radius));
      r += (255 - r) * glow;
      g += (150 - g) * glow;
      b += (200 - b) * glow;
      double rel = d / radius;
      double edge = 0.62 + 0.3 * std::fabs(std::cos(2.5 * (std::atan2(dy, dx) + turn)));
      double soft = 1.5 / radius;
      double cover = rel < edge - soft ? 1.0 : rel < edge + soft ? (edge + soft - rel) / (2 * soft) : 0.0;
      if (cover > 0) {
        double core = rel < 0.25 ? 1.0 - rel / 0.25 : 0.0;
        double pr = 250 + 5 * core, pg = 170 + 70 * core, pb = 200 - 30 * core;
        r += (pr - r) * cover;
        g += (pg - g) * cover;
        b += (pb - b) * cover;
      }
    }
  }
  double light = frame >= kFadeFrames ? 1.0 : (double)frame / kFadeFrames;
  auto channel = [light](double v) { return (uint32_t)std::lround(std::fmin(255.0, v * light)); };
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

std::vector<float> DemoOpeningSound() {
  const double rate = kDemoOpeningSoundRate, length = (double)kDemoOpeningFrames / 30;
  std::vector<float> out((size_t)(rate * length));
  const double pi = 3.14159265358979;
  const double starFrom = kStarFirst / 30.0, starTo = kStarLast / 30.0, bell = kBloomFull / 30.0;
  double glide = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = (double)i / rate;
    // A soft chord that swells in and stays.
    double pad = 0;
    for (double f : {220.0, 261.63, 329.63, 440.0}) pad += std::sin(2 * pi * f * t);
    double v = 0.055 * pad * std::fmin(1.0, t / 0.8);
    // The shooting star: a falling whistle.
    if (t >= starFrom && t < starTo) {
      double u = (t - starFrom) / (starTo - starFrom);
      glide += 2 * pi * (1500 - 1000 * u) / rate;
      double e = std::sin(pi * u);
      v += 0.12 * e * e * std::sin(glide);
    }
    // A bell as the blossom opens.
    if (t >= bell) {
      double dt = t - bell;
      v += 0.22 * std::exp(-4 * dt) *
           (std::sin(2 * pi * 1046.5 * dt) + 0.5 * std::sin(2 * pi * 2093 * dt) + 0.25 * std::sin(2 * pi * 3139.5 * dt));
    }
    // Everything dies away before the cut to the title's music.
    v *= std::fmin(1.0, (length - t) / 0.25);
    out[i] = (float)v;
  }
  return out;
}

std::vector<uint8_t> MakeDemoOpening() {
  TheoraContent c;
  c.width = kDemoOpeningWidth;
  c.height = kDemoOpeningHeight;
  c.frames = kDemoOpeningFrames;
  c.quality = 32;
  c.picture = [](int frame, uint32_t* out) {
    for (int y = 0; y < kDemoOpeningHeight; ++y)
      for (int x = 0; x < kDemoOpeningWidth; ++x) *out++ = DemoOpeningPixel(frame, x, y);
  };
  c.sound = DemoOpeningSound();
  return MakeTheoraMovieOf(c);
}

// An opaque black picture of the screen's size: the layer the opening
// movie plays into.
static std::vector<uint8_t> MakeDemoScreen() {
  PngRecipe s;
  s.width = 640;
  s.height = 480;
  s.colour = 2;
  s.rows.assign(480, Bytes(640 * 3, 0));
  return MakePng(s);
}

std::vector<DemoFile> MakeDemoFiles() {
  std::vector<DemoFile> files = {
      {"title.jpg", MakeDemoTitle()},
      {"sprite.png", MakeDemoSprite()},
      {"msgwin.png", MakeDemoMessageWindow()},
      {"msgtext.png", MakeDemoMessageText()},
      {"titletext.png", MakeDemoClear(640, 240)},
      {"scene1.webp", MakeDemoMorning()},
      {"scene2.bmp", MakeDemoEvening()},
      // A QCG picture travels under a picture name with the QCG type.
      {"chara.png", MakeDemoCharacter()},
      {"bgm.ogg", MakeDemoMusic()},
      {"se.wav", MakeDemoEffect()},
      // An E-mote character in our own data format: a face that blinks,
      // and the clear window-sized picture that receives what Direct3D
      // draws of it.
      {"emote.psb", qxem::WriteModelBytes(qxem::SampleCharacter(40))},
      {"gpu.png", MakeDemoClear(640, 480)},
      {"screen.png", MakeDemoScreen()},
  };
  for (DemoFile& f : files) {
    f.type = FileTypeFromExtension(f.name.c_str());
    // The BMP is the one file that is not compressed already.
    f.zlib = f.type == kFileTypeBmp;
  }
  files[7].type = kFileTypeQcg;
  return files;
}

std::vector<DemoFile> MakeDemoLooseFiles() {
  std::vector<DemoFile> files = {{kDemoOpeningName, MakeDemoOpening()}};
  return files;
}

static bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteDemoFiles(const std::string& folder, const std::string& listName) {
  bool ok = true;
  std::string list;
  for (const DemoFile& f : MakeDemoFiles()) {
    std::string path = folder + "/" + f.name;
    ok &= WriteBytes(path, f.bytes);
    list += path + "\t" + f.name + "\t" + (f.zlib ? "zlib" : "stored") + "\t" + std::to_string(f.type) + "\n";
  }
  if (!listName.empty()) ok &= WriteBytes(folder + "/" + listName, std::vector<uint8_t>(list.begin(), list.end()));
  for (const DemoFile& f : MakeDemoLooseFiles()) {
    std::filesystem::path path = std::filesystem::path(folder) / "loose" / f.name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    ok &= !error && WriteBytes(path.string(), f.bytes);
  }
  return ok;
}

std::vector<PackWriterEntry> DemoPackEntries(const KzbinProgram& program) {
  std::vector<PackWriterEntry> entries;
  for (DemoFile& f : MakeDemoFiles()) {
    PackWriterEntry e;
    e.name = f.name;
    e.data = std::move(f.bytes);
    e.type = f.type;
    e.method = f.zlib ? 1 : 0;
    entries.push_back(std::move(e));
  }
  for (auto& [name, bytes] : WriteKzbin(program)) {
    PackWriterEntry e;
    e.name = name;
    e.data = bytes;
    entries.push_back(std::move(e));
  }
  return entries;
}
