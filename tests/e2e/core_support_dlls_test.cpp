// The built compression libraries KZZLB.DLL and KZSNP.DLL as the program
// binds them: zlib by ordinal only, Snappy by name; round trips, the
// results for damaged input and short buffers, and a balanced stack after
// every call (the callee removes its arguments).
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "process_win.h"

// Calls fn with n 32-bit arguments pushed right to left and reports in
// *leftover how many argument bytes the callee left on the stack (0 for the
// standard calling convention). Returns the callee's result.
extern "C" int CallMeasured(void* fn, const uint32_t* args, int n, int* leftover);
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

namespace {

uint32_t Arg(const void* p) { return (uint32_t)(uintptr_t)p; }

class SupportDlls : public ::testing::Test {
 protected:
  void SetUp() override {
    zlb = LoadLibraryA((BuildBinDir() + "\\KZZLB.DLL").c_str());
    snp = LoadLibraryA((BuildBinDir() + "\\KZSNP.DLL").c_str());
    ASSERT_NE(zlb, nullptr);
    ASSERT_NE(snp, nullptr);
  }
  void TearDown() override {
    if (zlb) FreeLibrary(zlb);
    if (snp) FreeLibrary(snp);
  }
  // Calls and checks that the stack is balanced.
  int Call(FARPROC fn, std::vector<uint32_t> args) {
    int leftover = -1;
    int r = CallMeasured((void*)fn, args.data(), (int)args.size(), &leftover);
    EXPECT_EQ(leftover, 0) << "the callee must remove its " << args.size() * 4 << " argument bytes";
    return r;
  }
  HMODULE zlb = nullptr, snp = nullptr;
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

}  // namespace
