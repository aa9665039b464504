// The built support libraries as the program binds them: KZZLB.DLL (zlib)
// by ordinal only, KZSNP.DLL (Snappy) by name, KZPNG.DLL and KZWBP.DLL
// (images) by ordinal only; round trips, the results for damaged input and
// short buffers, and a balanced stack after every call (the callee removes
// its arguments).
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>
#include <cstdint>
#include <string>
#include <vector>
#include "process_win.h"

#if defined(__i386__)
// Calls fn with n 32-bit arguments pushed right to left and reports in
// *leftover how many argument bytes the callee left on the stack (0 for the
// standard calling convention). Returns the callee's result.
extern "C" int CallMeasured(void* fn, const uintptr_t* args, int n, int* leftover);
asm(R"(
  .text
  .globl _CallMeasured
_CallMeasured:
  .intel_syntax noprefix
  push ebp
  mov ebp, esp
  push ebx
  push esi
  mov ebx, esp
  mov esi, [ebp+12]
  mov ecx, [ebp+16]
1:
  test ecx, ecx
  jz 2f
  push dword ptr [esi+ecx*4-4]
  dec ecx
  jmp 1b
2:
  call dword ptr [ebp+8]
  mov ecx, ebx
  sub ecx, esp
  mov esp, ebx
  mov edx, [ebp+20]
  mov [edx], ecx
  pop esi
  pop ebx
  pop ebp
  ret
  .att_syntax prefix
)");
#else
// 64-bit Windows has one calling convention, in which the caller owns the
// stack: there is no balance to measure, only the call.
extern "C" int CallMeasured(void* fn, const uintptr_t* a, int n, int* leftover) {
  *leftover = 0;
  typedef int (*F0)();
  typedef int (*F1)(uintptr_t);
  typedef int (*F2)(uintptr_t, uintptr_t);
  typedef int (*F3)(uintptr_t, uintptr_t, uintptr_t);
  typedef int (*F4)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  typedef int (*F5)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  typedef int (*F6)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  switch (n) {
    case 0: return ((F0)fn)();
    case 1: return ((F1)fn)(a[0]);
    case 2: return ((F2)fn)(a[0], a[1]);
    case 3: return ((F3)fn)(a[0], a[1], a[2]);
    case 4: return ((F4)fn)(a[0], a[1], a[2], a[3]);
    case 5: return ((F5)fn)(a[0], a[1], a[2], a[3], a[4]);
    case 6: return ((F6)fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
  }
  *leftover = -1;
  return -1;
}
#endif

namespace {

uintptr_t Arg(const void* p) { return (uintptr_t)p; }

class SupportDlls : public ::testing::Test {
 protected:
  void SetUp() override {
    zlb = LoadLibraryA((BuildBinDir() + "\\KZZLB.DLL").c_str());
    snp = LoadLibraryA((BuildBinDir() + "\\KZSNP.DLL").c_str());
    png = LoadLibraryA((BuildBinDir() + "\\KZPNG.DLL").c_str());
    wbp = LoadLibraryA((BuildBinDir() + "\\KZWBP.DLL").c_str());
    ASSERT_NE(zlb, nullptr);
    ASSERT_NE(snp, nullptr);
    ASSERT_NE(png, nullptr);
    ASSERT_NE(wbp, nullptr);
  }
  void TearDown() override {
    for (HMODULE m : {zlb, snp, png, wbp})
      if (m) FreeLibrary(m);
  }
  // Calls and checks that the stack is balanced.
  int Call(FARPROC fn, std::vector<uintptr_t> args) {
    int leftover = -1;
    int r = CallMeasured((void*)fn, args.data(), (int)args.size(), &leftover);
    EXPECT_EQ(leftover, 0) << "the callee must remove its " << args.size() * 4 << " argument bytes";
    return r;
  }
  HMODULE zlb = nullptr, snp = nullptr, png = nullptr, wbp = nullptr;
};

std::string Sample() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "QUELIX フレーム " + std::to_string(i % 97) + "\n";
  return s;
}

TEST_F(SupportDlls, ZlibByOrdinalRoundTripsAndReportsFaults) {
  FARPROC uncompress = GetProcAddress(zlb, MAKEINTRESOURCEA(1));
  FARPROC compress = GetProcAddress(zlb, MAKEINTRESOURCEA(2));
  ASSERT_NE(uncompress, nullptr);
  ASSERT_NE(compress, nullptr);
  // Bound by ordinal only: the program never asks for a name.
  EXPECT_EQ(GetProcAddress(zlb, "KZZLB_Uncompress"), nullptr);
  EXPECT_EQ(GetProcAddress(zlb, "KZZLB_Compress"), nullptr);

  const std::string in = Sample();
  for (int level : {1, 9}) {
    SCOPED_TRACE(level);
    // The callers size the output n * 12 / 10.
    std::vector<uint8_t> packed(in.size() * 12 / 10);
    uint32_t packedLen = (uint32_t)packed.size();
    ASSERT_EQ(Call(compress, {Arg(packed.data()), Arg(&packedLen), Arg(in.data()), (uint32_t)in.size(),
                              (uint32_t)level}),
              0);
    ASSERT_GT(packedLen, 0u);
    ASSERT_LT(packedLen, in.size());

    std::vector<uint8_t> out(in.size());
    uint32_t outLen = (uint32_t)out.size();
    ASSERT_EQ(Call(uncompress, {Arg(out.data()), Arg(&outLen), Arg(packed.data()), packedLen}), 0);
    ASSERT_EQ(outLen, in.size());
    EXPECT_EQ(std::string(out.begin(), out.end()), in);

    // One byte short of the whole: -5.
    outLen = (uint32_t)in.size() - 1;
    EXPECT_EQ(Call(uncompress, {Arg(out.data()), Arg(&outLen), Arg(packed.data()), packedLen}), -5);

    // A damaged stream (a flipped byte inside the deflate data, or a bad
    // header): -3.
    std::vector<uint8_t> bad(packed.begin(), packed.begin() + packedLen);
    bad[0] ^= 0xFF;
    outLen = (uint32_t)out.size();
    EXPECT_EQ(Call(uncompress, {Arg(out.data()), Arg(&outLen), Arg(bad.data()), packedLen}), -3);
    bad = std::vector<uint8_t>(packed.begin(), packed.begin() + packedLen);
    bad[packedLen - 2] ^= 0x55;  // inside the Adler-32 check
    outLen = (uint32_t)out.size();
    EXPECT_EQ(Call(uncompress, {Arg(out.data()), Arg(&outLen), Arg(bad.data()), packedLen}), -3);
  }
}

TEST_F(SupportDlls, SnappyByNameRoundTripsAndReportsFaults) {
  FARPROC compressedLength = GetProcAddress(snp, "KZSnp_CompressedLength");
  FARPROC compress = GetProcAddress(snp, "KZSnp_Compress");
  FARPROC uncompressedLength = GetProcAddress(snp, "KZSnp_UncompressedLength");
  FARPROC uncompress = GetProcAddress(snp, "KZSnp_Uncompress");
  ASSERT_NE(compressedLength, nullptr);
  ASSERT_NE(compress, nullptr);
  ASSERT_NE(uncompressedLength, nullptr);
  ASSERT_NE(uncompress, nullptr);

  const std::string in = Sample();
  uint32_t cap = (uint32_t)Call(compressedLength, {(uint32_t)in.size()});
  ASSERT_GE(cap, in.size());
  std::vector<uint8_t> packed(cap);
  uint32_t packedLen = cap;
  EXPECT_EQ(Call(compress, {Arg(in.data()), (uint32_t)in.size(), Arg(packed.data()), Arg(&packedLen)}), 0);
  ASSERT_GT(packedLen, 0u);
  ASSERT_LT(packedLen, in.size());

  uint32_t told = 0;
  EXPECT_EQ(Call(uncompressedLength, {Arg(packed.data()), packedLen, Arg(&told)}), 0);
  EXPECT_EQ(told, in.size());

  std::vector<uint8_t> out(in.size());
  uint32_t outLen = (uint32_t)out.size();
  ASSERT_EQ(Call(uncompress, {Arg(packed.data()), packedLen, Arg(out.data()), Arg(&outLen)}), 0);
  ASSERT_EQ(outLen, in.size());
  EXPECT_EQ(std::string(out.begin(), out.end()), in);

  // Too small an output and a cut block both fail (non-zero), writing nothing
  // past the buffer.
  outLen = (uint32_t)in.size() - 1;
  EXPECT_NE(Call(uncompress, {Arg(packed.data()), packedLen, Arg(out.data()), Arg(&outLen)}), 0);
  outLen = (uint32_t)out.size();
  EXPECT_NE(Call(uncompress, {Arg(packed.data()), packedLen / 2, Arg(out.data()), Arg(&outLen)}), 0);
}

TEST_F(SupportDlls, PngByOrdinalWritesAndReads) {
  FARPROC entry[5] = {};
  for (int o = 1; o <= 4; ++o) {
    entry[o] = GetProcAddress(png, MAKEINTRESOURCEA(o));
    ASSERT_NE(entry[o], nullptr) << o;
  }
  for (const char* name : {"KZPNG_PRELOAD", "KZPNG_LOAD", "KZPNG_END", "KZPNG_SAVE"})
    EXPECT_EQ(GetProcAddress(png, name), nullptr) << name;

  // Ordinal 4 writes to a stream of the program's C runtime.
  const uint32_t px[6] = {0x80112233u, 0xFF445566u, 0x00778899u, 0x01ABCDEFu, 0xFF000000u, 0xFFFFFFFFu};
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Call(entry[4], {Arg(f), Arg(px), 3, 2, 1, 9}), 0);
  std::vector<uint8_t> file((size_t)ftell(f));
  rewind(f);
  ASSERT_EQ(fread(file.data(), 1, file.size(), f), file.size());
  fclose(f);

  int32_t w = 0, h = 0;
  uint8_t opaque = 9;
  ASSERT_EQ(Call(entry[1], {Arg("t.png"), Arg(file.data()), Arg(&w), Arg(&h), Arg(&opaque)}), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(opaque, 0);
  uint32_t out[6] = {};
  EXPECT_EQ(Call(entry[2], {Arg(out), 2, 12}), 0);
  Call(entry[3], {});
  EXPECT_EQ(std::vector<uint32_t>(out, out + 6), std::vector<uint32_t>(px, px + 6));

  // Not a PNG: 101; too large: 102 (a header of 8193 x 1 and IEND only).
  const uint8_t notPng[8] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_EQ(Call(entry[1], {Arg("t.png"), Arg(notPng), Arg(&w), Arg(&h), Arg(&opaque)}), 101);
  std::vector<uint8_t> wide(file.begin(), file.begin() + 33);
  wide[16] = 0, wide[17] = 0, wide[18] = 0x20, wide[19] = 0x01;  // width 8193
  uint32_t crc = (uint32_t)crc32(0, wide.data() + 12, 17);
  for (int k = 0; k < 4; ++k) wide[29 + k] = (uint8_t)(crc >> (24 - 8 * k));
  const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  wide.insert(wide.end(), iend, iend + 12);
  EXPECT_EQ(Call(entry[1], {Arg("t.png"), Arg(wide.data()), Arg(&w), Arg(&h), Arg(&opaque)}), 102);
  Call(entry[3], {});
}

TEST_F(SupportDlls, WebpByOrdinalEncodesAndDecodes) {
  FARPROC entry[5] = {};
  for (int o = 1; o <= 4; ++o) {
    entry[o] = GetProcAddress(wbp, MAKEINTRESOURCEA(o));
    ASSERT_NE(entry[o], nullptr) << o;
  }
  EXPECT_GE(Call(entry[1], {}), 0x010000);  // decoder version 1.x or later
  uint32_t px[12];
  for (int i = 0; i < 12; ++i) px[i] = (uint32_t)(i * 20) << 24 | (uint32_t)i * 0x0A0B0C;
  std::vector<uint8_t> out(1048576);  // the capacity ordinal 4 writes within for a small image
  int n = Call(entry[4], {Arg(px), Arg(out.data()), 4, 3, 6, (uint32_t)-1});
  ASSERT_GT(n, 12);
  int32_t w = 0, h = 0;
  EXPECT_EQ(Call(entry[2], {Arg(out.data()), (uint32_t)n, Arg(&w), Arg(&h)}), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  uint32_t back[12] = {};
  EXPECT_EQ(Call(entry[3], {Arg(out.data()), Arg(back), (uint32_t)n, 4, 3}), 0);
  EXPECT_EQ(std::vector<uint32_t>(back, back + 12), std::vector<uint32_t>(px, px + 12));
  // A size other than the image's, and damaged data, are refused.
  EXPECT_NE(Call(entry[3], {Arg(out.data()), Arg(back), (uint32_t)n, 3, 3}), 0);
  EXPECT_NE(Call(entry[2], {Arg(out.data()), 11, Arg(&w), Arg(&h)}), 0);
}

}  // namespace
