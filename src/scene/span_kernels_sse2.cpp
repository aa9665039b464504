// The SIMD span kernels (SSE2). Not yet packed: the plain set serves.
#include "scene/span_kernels.h"

const SpanKernelTable* Sse2SpanKernelSet() { return nullptr; }
const SpanKernelTable* Avx2SpanKernelSet() { return nullptr; }
