// qcgtool: QCG files for authors and fixtures (usage: README.md).
//   qcgtool [--method raw|zlib|snappy|webp] INPUT OUTPUT
//       INPUT is a PNG, BMP, JPEG, GIF or WebP picture (told by its first
//       bytes), read with the program's own readers.
//   qcgtool [--method M] --raw WIDTHxHEIGHT INPUT OUTPUT
//       INPUT holds exactly WIDTH x HEIGHT 32-bit pixels, bytes B, G, R, A,
//       rows top-down.
//   qcgtool info FILE
//       prints the header and decodes the file as the program does.
// The default method is zlib.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "image/image_dlls_native.h"
#include "image/image_readers.h"
#include "scene/layer_image.h"
#include "tools/common/direct_compression.h"
#include "tools/common/image_reports.h"
#include "tools/common/qcg_writer.h"
#include "tools/common/tool_files.h"

namespace {

// Installed in g_CoreHost by main, so that an error report becomes a line on stderr.
void PrintReport(const char*, const char* text, uint32_t code) {
  std::fprintf(stderr, "%s\n", ImageReportLine("qcgtool", text, code).c_str());
}
int PrintBox(const char*, const char* text, uint32_t) {
  std::fprintf(stderr, "qcgtool: %s\n", text);
  return 1;
}

// Largest picture file read: an uncompressed 8192 x 8192 picture and room
// for its headers; more is no picture the program could show.
constexpr uint64_t kPictureFileMax = 320u << 20;

int Fail(const std::string& message) { return ToolMessage("qcgtool", kToolFailed, message); }

// Reads a whole file of at most kPictureFileMax bytes. An empty file counts as a failure, so after
// true the callers have at least one byte; after false the message names the path.
bool ReadInput(const char* path, Bytes* out, std::string* message) {
  std::string reason;
  if (!ReadToolInput(path, out, &reason, kPictureFileMax)) {
    *message = std::string(path) + ": " + reason;
    return false;
  }
  if (out->empty()) {
    *message = std::string(path) + ": is empty";
    return false;
  }
  return true;
}

typedef int (*DecodeFn)(LayerImage*, const uint8_t*, uint32_t, const char*);

// Chooses by content and ignores the file name. The length is checked before the bytes are
// compared, so a short file simply matches nothing and gives null.
DecodeFn ReaderFor(const Bytes& b) {
  auto starts = [&b](const char* s, size_t at = 0) {
    size_t n = std::strlen(s);
    return b.size() >= at + n && std::memcmp(b.data() + at, s, n) == 0;
  };
  if (starts("BM")) return DecodeBmpImage;
  if (starts("\x89PNG")) return DecodePngImage;
  if (starts("\xFF\xD8")) return DecodeJpegImage;
  if (starts("GIF8")) return DecodeGifImage;
  // RIFF alone is not enough, as AVI files begin with it too; the form type follows the 4-byte
  // size, at offset 8.
  if (starts("RIFF") && starts("WEBP", 8)) return DecodeWebpImage;
  // A QCG file is accepted as input as well, which lets the tool store it again with another
  // method.
  if (starts("QCG")) return DecodeQcgImage;
  return nullptr;
}

// A zeroed record with one reference, held by the caller, who gives it back with
// ReleaseLayerRecord. Null when memory runs out, which both callers treat as a failed decode.
LayerImage* NewRecord() {
  LayerImage* r = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  if (r) r->refCount = 1;
  return r;
}

const char kUsage[] =
    "usage: qcgtool [--method raw|zlib|snappy|webp] INPUT OUTPUT\n"
    "       qcgtool [--method M] --raw WIDTHxHEIGHT INPUT OUTPUT\n"
    "       qcgtool info FILE\n"
    "       qcgtool --help\n";

int Usage(const std::string& message) {
  ToolMessage("qcgtool", kToolUsage, message);
  std::fputs(kUsage, stderr);
  return kToolUsage;
}

// Little-endian word at a byte offset. Bytes past the end count as 0, so Info can print the header
// of a file that is cut short.
uint32_t Word(const Bytes& f, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | (at + i < f.size() ? f[at + i] : 0);
  return v;
}

// Prints the header fields before it tries to decode, so a damaged file still shows what it claims
// to hold. The exit code follows the decode.
int Info(const char* path) {
  Bytes f;
  std::string message;
  if (!ReadInput(path, &f, &message)) return Fail(message);
  // Four bytes are compared, so the NUL that ends the literal must be in the file as well.
  if (f.size() < 4 || std::memcmp(f.data(), "QCG", 4) != 0) return Fail(std::string(path) + ": is not a QCG file");
  uint32_t method = Word(f, 16);
  std::printf("size %u x %u, method %u (%s), part 1 %u bytes stored as %u, part 2 %u bytes stored as %u, file %zu bytes\n",
              Word(f, 4), Word(f, 8), method, QcgMethodName(method) ? QcgMethodName(method) : "none", Word(f, 32),
              Word(f, 36), Word(f, 48), Word(f, 52), f.size());
  LayerImage* r = NewRecord();
  int result = r ? DecodeQcgImage(r, f.data(), (uint32_t)f.size(), path) : -1;
  std::printf("%s\n", result == 0 ? "decodes" : "does not decode");
  if (r) ReleaseLayerRecord(r);
  return result == 0 ? kToolOk : Fail(std::string(path) + ": damaged: the program cannot decode it");
}

// "WxH", both sides 1..8192, nothing else.
bool ParseSize(const char* text, int32_t* w, int32_t* h) {
  char tail = 0;
  // The extra %c catches trailing text: "640x480" converts two items and passes, "640x480p"
  // converts three and is refused.
  return std::sscanf(text, "%dx%d%c", w, h, &tail) == 2 && *w >= 1 && *h >= 1 && *w <= kImageSizeMax &&
         *h <= kImageSizeMax;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareToolProcess();
  // The hooks are set before any file is read or decoded, so reports made through them are printed
  // as text.
  g_CoreHost.errorDialog = PrintReport;
  UseImageReaderTexts();
  g_CoreHost.messageBox = PrintBox;
  BindDirectCompression();
  BindImageLibrariesNative();
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kToolOk;
  }
  // info is a command only as the first argument; after an option it is taken as a file name.
  if (argc >= 2 && std::strcmp(argv[1], "info") == 0) {
    if (argc != 3) return Usage("info needs one file");
    return Info(argv[2]);
  }

  uint32_t method = kQcgZlib;
  int32_t rawW = 0, rawH = 0;
  bool raw = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Checked before either option steps i forward, so argv[++i] below always has an argument to
    // read.
    if ((a == "--method" || a == "--raw") && i + 1 >= argc) return Usage(a + " needs a value");
    if (a == "--method") {
      std::string m = argv[++i];
      // 4 stands for no match; the index at which the name is found, 0 to 3, is the method number
      // itself.
      method = 4;
      for (uint32_t k = 0; k < 4; ++k)
        if (m == QcgMethodName(k)) method = k;
      if (method == 4) return Usage("unknown method " + m);
    } else if (a == "--raw") {
      raw = true;
      if (!ParseSize(argv[++i], &rawW, &rawH))
        return Usage(std::string("--raw takes WIDTHxHEIGHT, each 1 to 8192, not ") + argv[i]);
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage("unknown option " + a);
    } else {
      files.push_back(argv[i]);
    }
  }
  // Options may stand before, between or after the two names; the first name is the input, the
  // second the output.
  if (files.size() != 2) return Usage("an input and an output file are needed");

  Bytes input;
  std::string message;
  std::vector<uint32_t> pixels;
  int32_t width = rawW, height = rawH;
  if (raw) {
    // Exactly the pixels the size names: a short source and one with more
    // (an endless device too) are refused.
    std::string reason;
    // For 2 x 3 pixels the source must hold exactly 24 bytes, which is also what makes the memcpy
    // below fit the pixel vector.
    if (!ReadToolInputExactly(files[0], (uint64_t)width * height * 4, &input, &reason))
      return Fail(std::string(files[0]) + ": not " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels of 4 bytes: " + reason);
    pixels.resize((size_t)width * height);
    std::memcpy(pixels.data(), input.data(), input.size());
  } else {
    if (!ReadInput(files[0], &input, &message)) return Fail(message);
    DecodeFn decode = ReaderFor(input);
    if (!decode) return Fail(std::string(files[0]) + ": is not a picture this tool reads");
    LayerImage* r = NewRecord();
    int result = r ? decode(r, input.data(), (uint32_t)input.size(), files[0]) : -1;
    // The pixels are copied out while the record is still held, as it is released just below.
    if (result == 0 && r->pixels) {
      width = r->width, height = r->height;
      pixels.assign(r->pixels, r->pixels + (size_t)width * height);
    }
    if (r) ReleaseLayerRecord(r);
    // An empty vector is the one sign of failure here: no record, a failed decode and a record
    // without pixels all end up at this test.
    if (pixels.empty()) return Fail(std::string(files[0]) + ": the picture cannot be read");
  }
  Bytes out;
  std::string error;
  // The output file is not touched until the whole QCG has been made, so a failed conversion
  // leaves an existing file as it was.
  if (!MakeQcg(pixels.data(), width, height, method, &out, &error)) return Fail(std::string(files[1]) + ": " + error);
  if (!WriteToolOutput(files[1], out, &error)) return Fail(std::string(files[1]) + ": cannot be written: " + error);
  std::printf("%s: %d x %d, %s, %zu bytes\n", files[1], width, height, QcgMethodName(method), out.size());
  return kToolOk;
}
