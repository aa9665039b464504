// Method 51: a separable Lanczos-2 resampler. Each axis's weights are
// computed once per call (16.16, with their source indices already mirrored
// into the image), then applied to every row (horizontal pass into an
// intermediate image of tw x H) and to every column (vertical pass into the
// result). Each sum is divided by one more than its weights' sum, so the
// exact integer division is done with a per-output reciprocal.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "core/error_report.h"
#include "image/layer_image.h"
#include "image/resize_methods.h"

namespace {

constexpr double kPi = 3.1415927410125732;

// trunc(n / d) for one output index without a division per channel: with
// m = ceil(2^40 / d), (|n|·m) >> 40 is exact while |n| < 2^40 / d, which
// the bound of the index's sums is checked against; otherwise the plain
// division is used.
struct Divider {
  int64_t d;
  uint64_t m;
  bool exact;
};

Divider MakeDivider(int64_t d, int64_t bound) {
  if (d == 0) d = 1;
  Divider v{d, 0, false};
  if (d > 0 && d < ((int64_t)1 << 40)) {
    uint64_t m = (((uint64_t)1 << 40) + (uint64_t)d - 1) / (uint64_t)d;
    if ((uint64_t)bound * (uint64_t)d < ((uint64_t)1 << 40) && (uint64_t)bound < (UINT64_MAX >> 1) / m) {
      v.m = m;
      v.exact = true;
    }
  }
  return v;
}

inline int32_t Divide(int32_t n, const Divider& v) {
  if (!v.exact) return (int32_t)(n / v.d);
  uint32_t a = n < 0 ? (uint32_t)(-(int64_t)n) : (uint32_t)n;
  int32_t q = (int32_t)(((uint64_t)a * v.m) >> 40);
  return n < 0 ? -q : q;
}

inline uint32_t Colour(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : (uint32_t)v; }
// Nearly opaque sums become opaque, so an opaque image stays opaque.
inline uint32_t Alpha(int32_t v) { return v < 0 ? 0u : v > 252 ? 255u : (uint32_t)v; }

inline uint32_t Pack(int32_t b, int32_t g, int32_t r, int32_t a, const Divider& v) {
  return Colour(Divide(b, v)) | Colour(Divide(g, v)) << 8 | Colour(Divide(r, v)) << 16 | Alpha(Divide(a, v)) << 24;
}

struct AxisDividers {
  Divider* v = nullptr;
  ~AxisDividers() { std::free(v); }
};

bool MakeDividers(const ResampleWeights& w, AxisDividers* out) {
  out->v = (Divider*)std::malloc(sizeof(Divider) * (size_t)w.out);
  if (!out->v) return false;
  for (int32_t i = 0; i < w.out; ++i) {
    int64_t absSum = 0;
    for (int32_t k = 0; k < w.count[i]; ++k) absSum += std::llabs(w.weight[(size_t)i * w.stride + k]);
    out->v[i] = MakeDivider(w.divisor[i], 255 * absSum + 1);
  }
  return true;
}

// Every output column of one row.
void HorizontalRow(uint32_t* dst, const uint32_t* src, const ResampleWeights& w, const Divider* div) {
  for (int32_t i = 0; i < w.out; ++i) {
    const int32_t* idx = w.index + (size_t)i * w.stride;
    const int32_t* wt = w.weight + (size_t)i * w.stride;
    int32_t b = 0, g = 0, r = 0, a = 0;
    for (int32_t k = 0, n = w.count[i]; k < n; ++k) {
      const uint8_t* p = (const uint8_t*)(src + idx[k]);
      int32_t f = wt[k];
      b += p[0] * f;
      g += p[1] * f;
      r += p[2] * f;
      a += p[3] * f;
    }
    dst[i] = Pack(b, g, r, a, div[i]);
  }
}

// One output row from the taps' rows of the intermediate image.
void VerticalRow(uint32_t* dst, const uint32_t* mid, int32_t width, const int32_t* idx, const int32_t* wt,
                 int32_t taps, const Divider& div, int32_t* acc) {
  const size_t n = (size_t)width * 4u;
  std::memset(acc, 0, n * sizeof(int32_t));
  for (int32_t k = 0; k < taps; ++k) {
    const uint8_t* p = (const uint8_t*)(mid + (size_t)idx[k] * (size_t)width);
    int32_t f = wt[k];
    for (size_t x = 0; x < n; ++x) acc[x] += p[x] * f;
  }
  for (int32_t x = 0; x < width; ++x) {
    const int32_t* s = acc + (size_t)x * 4u;
    dst[x] = Pack(s[0], s[1], s[2], s[3], div);
  }
}

}  // namespace

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  return std::sin(kPi * x) / (kPi * x);
}

double Lanczos2Kernel(double x) {
  double a = std::fabs(x);
  return a < 2.0 ? Sinc(a) * Sinc(a * 0.5) : 0.0;
}

int32_t MirrorIndex(int64_t j, int32_t n) {
  if (n <= 1) return 0;
  // The two reflections make a period of 2n - 1 (the left edge pixel
  // appears once per period, the right one twice).
  int64_t period = 2 * (int64_t)n - 1;
  j %= period;
  if (j < 0) j += period;
  // 0..n - 1 are inside; n..2n - 2 reflect at the right edge onto
  // n - 1..1; the left reflection of -k is the same as period - k.
  return (int32_t)(j < n ? j : 2 * (int64_t)n - 1 - j);
}

void ReleaseResampleWeights(ResampleWeights* w) {
  std::free(w->count);
  std::free(w->index);
  std::free(w->weight);
  std::free(w->divisor);
  *w = ResampleWeights{};
}

bool PrepareResampleWeights(ResampleWeights* w, int32_t in, int32_t out) {
  *w = ResampleWeights{};
  if (in < 1 || out < 1) return false;
  w->in = in;
  w->out = out;
  // Source position of output i is i / s. A one-pixel target would make
  // s = 0: it is taken as one step over the whole source instead.
  double s = in == 1 ? (double)out : (out == 1 ? 1.0 / (in - 1) : (double)(out - 1) / (in - 1));
  // Shrinking widens the kernel by 1/s; enlarging keeps it at its own
  // width, since a kernel narrower than the pixel spacing would find no
  // source pixel between its zeros.
  double f = 1.0 / s;
  if (f < 1.0) f = 1.0;
  double support = 2.0 * f;
  // One row more than the image has, as the positions run 0..out.
  int32_t rows = out + 1;
  int32_t stride = (int32_t)(2.0 * support) + 3;
  w->stride = stride;
  w->count = (int32_t*)std::calloc((size_t)rows, sizeof(int32_t));
  w->index = (int32_t*)std::calloc((size_t)rows * (size_t)stride, sizeof(int32_t));
  w->weight = (int32_t*)std::calloc((size_t)rows * (size_t)stride, sizeof(int32_t));
  w->divisor = (int64_t*)std::calloc((size_t)rows, sizeof(int64_t));
  if (!w->count || !w->index || !w->weight || !w->divisor) {
    ReleaseResampleWeights(w);
    return false;
  }
  for (int32_t i = 0; i < rows; ++i) {
    double c = i / s;
    int64_t first = (int64_t)std::floor(c - support), last = (int64_t)std::ceil(c + support);
    int32_t* idx = w->index + (size_t)i * stride;
    int32_t* wt = w->weight + (size_t)i * stride;
    int64_t sum = 0;
    int32_t k = 0;
    for (int64_t j = first; j <= last && k < stride; ++j, ++k) {
      idx[k] = MirrorIndex(j, in);
      wt[k] = (int32_t)(Lanczos2Kernel((c - (double)j) / f) / f * 65536.0);
      sum += wt[k];
    }
    w->count[i] = k;
    w->divisor[i] = 1 + sum;
  }
  return true;
}

int ResampleLanczos(uint32_t* result, const uint32_t* source, int32_t, int32_t, int32_t, int32_t, int32_t W,
                    int32_t H, int32_t tw, int32_t th) {
  if (!result || !source || W < 1 || H < 1 || tw < 1 || th < 1) return 0;
  ResampleWeights wx, wy;
  AxisDividers dx, dy;
  int32_t* acc = nullptr;
  if (!PrepareResampleWeights(&wx, W, tw) || !PrepareResampleWeights(&wy, H, th) || !MakeDividers(wx, &dx) ||
      !MakeDividers(wy, &dy) || !(acc = (int32_t*)std::malloc((size_t)tw * 4u * sizeof(int32_t)))) {
    ReleaseResampleWeights(&wx);
    ReleaseResampleWeights(&wy);
    ReportErrorF(104030, 1, "");
    return -1;
  }
  // The intermediate image: the size message and 100010 above 8192
  // columns, 104030 when memory runs out.
  uint32_t* mid = AllocPixelBuffer(nullptr, tw, H, nullptr);
  if (!mid) {
    std::free(acc);
    ReleaseResampleWeights(&wx);
    ReleaseResampleWeights(&wy);
    return -1;
  }
  for (int32_t y = 0; y < H; ++y)
    HorizontalRow(mid + (size_t)y * (size_t)tw, source + (size_t)y * (size_t)W, wx, dx.v);
  for (int32_t j = 0; j < th; ++j)
    VerticalRow(result + (size_t)j * (size_t)tw, mid, tw, wy.index + (size_t)j * wy.stride,
                wy.weight + (size_t)j * wy.stride, wy.count[j], dy.v[j], acc);
  std::free(mid);
  std::free(acc);
  ReleaseResampleWeights(&wx);
  ReleaseResampleWeights(&wy);
  return 0;
}
