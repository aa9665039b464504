/*
 * Defines the six library entry pointers, null until start-up code binds them to real functions.
 */
#include "files/compression.h"

ZlibUncompressFn g_ZlibUncompress = nullptr;
ZlibCompressFn g_ZlibCompress = nullptr;
SnappyCompressedLengthFn g_SnappyCompressedLength = nullptr;
SnappyCompressFn g_SnappyCompress = nullptr;
SnappyUncompressedLengthFn g_SnappyUncompressedLength = nullptr;
SnappyUncompressFn g_SnappyUncompress = nullptr;
