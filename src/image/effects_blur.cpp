// The blurs and shadows (effect codes 2..7): box means kept as running sums,
// so a pixel costs the same at every radius, and the weighted means of the
// kernel blur and the soft shadow, whose flat band of weights is summed the
// same way and whose few tail weights are added tap by tap.
// Every window is clipped to the area; two-pass effects blur the rows into a
// temporary image and its columns into the result, each pass rounding down.
#include <algorithm>
#include <cstdlib>
#include "image/effects_spatial.h"

namespace {

// The weight table covers the largest radius the CG command accepts, so the
// taps K[0] .. K[2r] always stay inside it; larger radii blur as this one.
constexpr int32_t kKernelRadiusMax = 256;
constexpr int32_t kKernelTaps = 2 * kKernelRadiusMax + 1;

// What a pass writes into each pixel.
enum ChannelRule : uint8_t {
  kMeanColourKeepAlpha,  // B, G, R averaged, alpha of the pass's input pixel
  kMeanAll,              // B, G, R and A averaged
  kMeanAlphaOnly,        // B = G = R = 0, alpha averaged
};

struct BlurPlan {
  uint8_t horizontal, vertical, weighted;
  ChannelRule rule;
};

// By effect code 2..7, then by the source's has-transparency flag.
const BlurPlan kBlurPlans[6][2] = {
    {{1, 1, 0, kMeanColourKeepAlpha}, {1, 1, 1, kMeanAll}},        // 2 kernel blur
    {{1, 0, 0, kMeanColourKeepAlpha}, {1, 0, 0, kMeanAll}},        // 3 horizontal
    {{0, 1, 0, kMeanColourKeepAlpha}, {0, 1, 0, kMeanAll}},        // 4 vertical
    {{1, 1, 0, kMeanColourKeepAlpha}, {1, 1, 0, kMeanAll}},        // 5 box
    {{1, 1, 1, kMeanAlphaOnly}, {1, 1, 1, kMeanAlphaOnly}},        // 6 soft shadow
    {{1, 1, 0, kMeanColourKeepAlpha}, {1, 1, 0, kMeanAlphaOnly}},  // 7 box shadow
};

template <int Rule>
inline uint32_t Assemble(uint32_t b, uint32_t g, uint32_t r, uint32_t a, uint32_t input) {
  if (Rule == kMeanColourKeepAlpha) return (input & 0xFF000000u) | b | (g << 8) | (r << 16);
  if (Rule == kMeanAll) return b | (g << 8) | (r << 16) | (a << 24);
  return a << 24;
}

// Division of a window sum by the window length through a multiplicative
// inverse: exact while 255 * d * d < 2^40, so for every length an image can
// have; longer windows divide plainly.
struct Divider {
  uint64_t m;
  uint32_t d;
};
inline void SetDivisor(Divider& v, uint32_t d) {
  v.d = d;
  v.m = d <= 65535 ? ((1ull << 40) + d - 1) / d : 0;
}
inline uint32_t Divide(const Divider& v, uint32_t s) {
  return v.m ? (uint32_t)(((uint64_t)s * v.m) >> 40) : s / v.d;
}

inline void AddPixel(uint32_t* s, uint32_t p) {
  s[0] += p & 0xFF;
  s[1] += (p >> 8) & 0xFF;
  s[2] += (p >> 16) & 0xFF;
  s[3] += p >> 24;
}
inline void SubPixel(uint32_t* s, uint32_t p) {
  s[0] -= p & 0xFF;
  s[1] -= (p >> 8) & 0xFF;
  s[2] -= (p >> 16) & 0xFF;
  s[3] -= p >> 24;
}

// Box mean along each of h rows of n pixels: the window of pixel i is
// max(0, i - r) .. min(n - 1, i + r); r <= n keeps the indices in range.
template <int Rule>
void BoxRows(const uint32_t* in, int32_t inStride, uint32_t* out, int32_t n, int32_t h, int32_t r) {
  for (int32_t j = 0; j < h; ++j) {
    const uint32_t* row = in + (size_t)j * inStride;
    uint32_t* dst = out + (size_t)j * n;
    uint32_t s[4] = {0, 0, 0, 0};
    int32_t hi = std::min(n - 1, r);
    for (int32_t k = 0; k <= hi; ++k) AddPixel(s, row[k]);
    uint32_t len = (uint32_t)hi + 1;
    Divider dv;
    SetDivisor(dv, len);
    for (int32_t i = 0; i < n; ++i) {
      dst[i] = Assemble<Rule>(Divide(dv, s[0]), Divide(dv, s[1]), Divide(dv, s[2]), Divide(dv, s[3]), row[i]);
      uint32_t next = len;
      if (i + 1 + r <= n - 1) {
        AddPixel(s, row[i + 1 + r]);
        ++next;
      }
      if (i - r >= 0) {
        SubPixel(s, row[i - r]);
        --next;
      }
      if (next != len) {
        len = next;
        SetDivisor(dv, len);
      }
    }
  }
}

inline void AddRow(uint32_t* acc, const uint32_t* row, int32_t w) {
  for (int32_t x = 0; x < w; ++x) AddPixel(acc + 4 * x, row[x]);
}
inline void SubRow(uint32_t* acc, const uint32_t* row, int32_t w) {
  for (int32_t x = 0; x < w; ++x) SubPixel(acc + 4 * x, row[x]);
}

// Box mean down each column of a w x h image, kept for all columns at once
// in `acc` (4 sums per column) so the image is walked row by row.
template <int Rule>
void BoxColumns(const uint32_t* in, int32_t inStride, uint32_t* out, int32_t w, int32_t h, int32_t r,
                uint32_t* acc) {
  std::fill(acc, acc + (size_t)w * 4, 0u);
  int32_t hi = std::min(h - 1, r);
  for (int32_t k = 0; k <= hi; ++k) AddRow(acc, in + (size_t)k * inStride, w);
  uint32_t len = (uint32_t)hi + 1;
  for (int32_t j = 0; j < h; ++j) {
    Divider dv;
    SetDivisor(dv, len);
    const uint32_t* row = in + (size_t)j * inStride;
    uint32_t* dst = out + (size_t)j * w;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t* s = acc + 4 * x;
      dst[x] = Assemble<Rule>(Divide(dv, s[0]), Divide(dv, s[1]), Divide(dv, s[2]), Divide(dv, s[3]), row[x]);
    }
    if (j + 1 + r <= h - 1) {
      AddRow(acc, in + (size_t)(j + 1 + r) * inStride, w);
      ++len;
    }
    if (j - r >= 0) {
      SubRow(acc, in + (size_t)(j - r) * inStride, w);
      --len;
    }
  }
}

// The weights of a kernel radius: 512 over the band r - m .. r + m
// (m = 2r / 8), halving with each step away from it, 0 from ten steps on.
// `sums[n]` is the weight of a window of n pixels (K[0] + ... + K[n - 1]);
// K[first] .. K[last] holds every weight that is not 0. Since the band is
// flat, a window's weighted sum is 512 times a plain sum over the band plus
// at most nine taps on either side: the cost no longer grows with r.
struct Kernel {
  int32_t k[kKernelTaps];
  int32_t sums[kKernelTaps + 1];
  int32_t first, last;
  int32_t bandLo, bandHi;
};

void BuildKernel(Kernel& kn, int32_t r) {
  int32_t m = 2 * r / 8;
  kn.bandLo = r - m;
  kn.bandHi = r + m;
  kn.first = -1;
  kn.last = -1;
  kn.sums[0] = 0;
  for (int32_t i = 0; i <= 2 * r; ++i) {
    int32_t d = i < r - m ? (r - m) - i : (i > r + m ? i - (r + m) : 0);
    kn.k[i] = d >= 10 ? 0 : 512 >> d;
    if (kn.k[i]) {
      if (kn.first < 0) kn.first = i;
      kn.last = i;
    }
    kn.sums[i + 1] = kn.sums[i] + kn.k[i];
  }
}

template <int Rule>
inline void AddWeighted(uint32_t* s, uint32_t wk, uint32_t p) {
  if (Rule != kMeanAlphaOnly) {
    s[0] += wk * (p & 0xFF);
    s[1] += wk * ((p >> 8) & 0xFF);
    s[2] += wk * ((p >> 16) & 0xFF);
  }
  s[3] += wk * (p >> 24);
}

// Weighted mean along rows: the weights K[0], K[1], ... start at the first
// pixel of the clipped window and the sum is divided by the weights used;
// a window whose weights are all 0 divides by 1, giving 0. `prefix` holds
// (n + 1) x 4 running totals of the row for the band sums.
template <int Rule>
void WeightedRows(const uint32_t* in, int32_t inStride, uint32_t* out, int32_t n, int32_t h, int32_t r,
                  const Kernel& kn, uint32_t* prefix) {
  for (int32_t j = 0; j < h; ++j) {
    const uint32_t* row = in + (size_t)j * inStride;
    uint32_t* dst = out + (size_t)j * n;
    prefix[0] = prefix[1] = prefix[2] = prefix[3] = 0;
    for (int32_t t = 0; t < n; ++t) {
      uint32_t* next = prefix + 4 * (t + 1);
      std::copy(next - 4, next, next);
      AddPixel(next, row[t]);
    }
    for (int32_t i = 0; i < n; ++i) {
      int32_t lo = std::max(0, i - r);
      int32_t len = std::min(n - 1, i + r) - lo + 1;
      uint32_t s[4] = {0, 0, 0, 0};
      int32_t bandEnd = std::min(kn.bandHi, len - 1);
      if (kn.bandLo <= bandEnd) {
        const uint32_t* a = prefix + 4 * (lo + kn.bandLo);
        const uint32_t* b = prefix + 4 * (lo + bandEnd + 1);
        for (int c = 0; c < 4; ++c) s[c] = 512 * (b[c] - a[c]);
      }
      const uint32_t* base = row + lo;
      for (int32_t k = kn.first, e = std::min(kn.bandLo - 1, len - 1); k <= e; ++k)
        AddWeighted<Rule>(s, (uint32_t)kn.k[k], base[k]);
      for (int32_t k = kn.bandHi + 1, e = std::min(kn.last, len - 1); k <= e; ++k)
        AddWeighted<Rule>(s, (uint32_t)kn.k[k], base[k]);
      uint32_t den = (uint32_t)std::max(kn.sums[len], 1);
      dst[i] = Assemble<Rule>(s[0] / den, s[1] / den, s[2] / den, s[3] / den, row[i]);
    }
  }
}

// Weighted mean down the columns. `acc` keeps the plain sums of the band's
// rows for every column, moved along like the box sums (the band only ever
// moves down); the tail rows are added per output row.
template <int Rule>
void WeightedColumns(const uint32_t* in, int32_t inStride, uint32_t* out, int32_t w, int32_t h, int32_t r,
                     const Kernel& kn, uint32_t* acc) {
  std::fill(acc, acc + (size_t)w * 4, 0u);
  int32_t heldLo = 0, heldHi = -1;  // band rows summed in acc; none while heldHi < heldLo
  for (int32_t j = 0; j < h; ++j) {
    int32_t lo = std::max(0, j - r);
    int32_t hi = std::min(h - 1, j + r);
    int32_t len = hi - lo + 1;
    int32_t bandLo = lo + kn.bandLo, bandHi = std::min(lo + kn.bandHi, hi);
    if (bandLo > bandHi) {
      if (heldHi >= heldLo) std::fill(acc, acc + (size_t)w * 4, 0u);
      heldLo = 0;
      heldHi = -1;
    } else {
      // From an empty band every row is new; adding the rows that enter
      // before taking out the ones that leave also covers a jump.
      int32_t addFrom = heldHi >= heldLo ? heldHi + 1 : bandLo;
      for (int32_t t = addFrom; t <= bandHi; ++t) AddRow(acc, in + (size_t)t * inStride, w);
      if (heldHi >= heldLo)
        for (int32_t t = heldLo; t < bandLo; ++t) SubRow(acc, in + (size_t)t * inStride, w);
      heldLo = bandLo;
      heldHi = bandHi;
    }
    const uint32_t* tailRow[20];
    uint32_t tailWeight[20];
    int tails = 0;
    for (int32_t k = kn.first, e = std::min(kn.bandLo - 1, len - 1); k <= e; ++k, ++tails) {
      tailRow[tails] = in + (size_t)(lo + k) * inStride;
      tailWeight[tails] = (uint32_t)kn.k[k];
    }
    for (int32_t k = kn.bandHi + 1, e = std::min(kn.last, len - 1); k <= e; ++k, ++tails) {
      tailRow[tails] = in + (size_t)(lo + k) * inStride;
      tailWeight[tails] = (uint32_t)kn.k[k];
    }
    const bool band = heldHi >= heldLo;
    uint32_t den = (uint32_t)std::max(kn.sums[len], 1);
    const uint32_t* mid = in + (size_t)j * inStride;
    uint32_t* dst = out + (size_t)j * w;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t s[4] = {0, 0, 0, 0};
      if (band)
        for (int c = 0; c < 4; ++c) s[c] = 512 * acc[4 * x + c];
      for (int t = 0; t < tails; ++t) AddWeighted<Rule>(s, tailWeight[t], tailRow[t][x]);
      dst[x] = Assemble<Rule>(s[0] / den, s[1] / den, s[2] / den, s[3] / den, mid[x]);
    }
  }
}

// One pass of the plan, dispatched on its channel rule.
typedef void (*RowPassFn)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t);
const RowPassFn kBoxRowPasses[3] = {BoxRows<kMeanColourKeepAlpha>, BoxRows<kMeanAll>,
                                    BoxRows<kMeanAlphaOnly>};
typedef void (*ColumnPassFn)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t, uint32_t*);
const ColumnPassFn kBoxColumnPasses[3] = {BoxColumns<kMeanColourKeepAlpha>, BoxColumns<kMeanAll>,
                                          BoxColumns<kMeanAlphaOnly>};
typedef void (*WeightedRowFn)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t, const Kernel&,
                              uint32_t*);
const WeightedRowFn kWeightedRowPasses[3] = {WeightedRows<kMeanColourKeepAlpha>, WeightedRows<kMeanAll>,
                                             WeightedRows<kMeanAlphaOnly>};
typedef void (*WeightedColumnFn)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t, const Kernel&,
                                 uint32_t*);
const WeightedColumnFn kWeightedColumnPasses[3] = {
    WeightedColumns<kMeanColourKeepAlpha>, WeightedColumns<kMeanAll>, WeightedColumns<kMeanAlphaOnly>};

int RunBlur(const EffectArgs& a, int code) {
  if (a.w < 1 || a.h < 1) return 0;
  const BlurPlan& plan = kBlurPlans[code - 2][a.hasTransparency ? 1 : 0];
  int32_t r = a.p > 0 ? a.p : 1;
  Kernel* kn = nullptr;
  if (plan.weighted) {
    // The weights depend on the radius itself, not only on how far the
    // window reaches.
    r = std::min(r, kKernelRadiusMax);
    kn = (Kernel*)AllocEffectTemp(sizeof(Kernel));
    if (!kn) return -1;
    BuildKernel(*kn, r);
  } else {
    // A box window never reaches past the area, so larger radii are equal.
    r = std::min(r, std::max(a.w, a.h));
  }
  const uint32_t* src = a.source + (size_t)a.y0 * a.W + a.x0;
  uint32_t* temp = nullptr;
  uint32_t* acc = nullptr;
  int status = -1;
  if (plan.horizontal && plan.vertical) {
    temp = (uint32_t*)AllocEffectTemp((uint64_t)a.w * a.h * 4);
    if (!temp) goto done;
  }
  // Column sums for a vertical pass; the weighted row pass uses the same
  // memory for its running totals, one entry longer.
  if (plan.vertical || kn) {
    acc = (uint32_t*)AllocEffectTemp(((uint64_t)a.w + 1) * 16);
    if (!acc) goto done;
  }
  {
    uint32_t* rowsOut = plan.vertical ? temp : a.result;
    const uint32_t* colsIn = plan.horizontal ? temp : src;
    int32_t colsStride = plan.horizontal ? a.w : a.W;
    if (plan.horizontal) {
      if (kn)
        kWeightedRowPasses[plan.rule](src, a.W, rowsOut, a.w, a.h, r, *kn, acc);
      else
        kBoxRowPasses[plan.rule](src, a.W, rowsOut, a.w, a.h, r);
    }
    if (plan.vertical) {
      if (kn)
        kWeightedColumnPasses[plan.rule](colsIn, colsStride, a.result, a.w, a.h, r, *kn, acc);
      else
        kBoxColumnPasses[plan.rule](colsIn, colsStride, a.result, a.w, a.h, r, acc);
    }
  }
  status = 0;
done:
  std::free(acc);
  std::free(temp);
  std::free(kn);
  return status;
}

}  // namespace

int EffectKernelBlur(const EffectArgs& a) { return RunBlur(a, 2); }
int EffectHorizontalBlur(const EffectArgs& a) { return RunBlur(a, 3); }
int EffectVerticalBlur(const EffectArgs& a) { return RunBlur(a, 4); }
int EffectBoxBlur(const EffectArgs& a) { return RunBlur(a, 5); }
int EffectSoftShadow(const EffectArgs& a) { return RunBlur(a, 6); }
int EffectBoxShadow(const EffectArgs& a) { return RunBlur(a, 7); }
