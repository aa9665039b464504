// imagesettool: writes image-set files from picture files or generated
// pixels, lists what a set holds, and writes the fuzz seeds of the reader.
//
//   imagesettool write OUT [--masks] [--values A,B,C] [--quality Q] FRAME...
//   imagesettool dump FILE
//   imagesettool seeds DIR
//
// FRAME is a picture file (PNG, BMP or JPEG; a JPEG is stored as it is),
// FILE+MASKFILE for a picture with its own mask picture (its grey level: the
// mean of red, green and blue), or gen:WxH[:SEED] for generated pixels. With
// --masks every frame carries a mask: the mask picture's, else the
// picture's alpha (opaque for a JPEG).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "image/image_dlls_native.h"
#include "image/image_readers.h"
#include "image/image_set.h"
#include "scene/layer_image.h"
#include "tools/common/image_reports.h"
#include "tools/common/tool_files.h"
#include "tools/imagesettool/image_set_writer.h"

namespace {

// Largest picture or set file read: an uncompressed 8192 x 8192 picture
// and room for its headers.
constexpr uint64_t kPictureFileMax = 320u << 20;

const char kUsage[] =
    "usage: imagesettool write OUT [--masks] [--values A,B,C] [--quality Q] FRAME...\n"
    "       imagesettool dump FILE\n"
    "       imagesettool seeds DIR\n"
    "       imagesettool --help\n";

int Fail(const std::string& message) { return ToolMessage("imagesettool", kToolFailed, message); }
// The engine readers' reports.
void PrintReport(const char*, const char* text, uint32_t code) {
  std::fprintf(stderr, "%s\n", ImageReportLine("imagesettool", text, code).c_str());
}
int PrintBox(const char*, const char* text, uint32_t) {
  std::fprintf(stderr, "imagesettool: %s\n", text);
  return 1;
}
int Usage(const std::string& message) {
  ToolMessage("imagesettool", kToolUsage, message);
  std::fputs(kUsage, stderr);
  return kToolUsage;
}

// A whole input file, never empty; false with "PATH: reason".
bool ReadInput(const std::string& path, Bytes* out, std::string* error) {
  std::string reason;
  if (!ReadToolInput(path, out, &reason, kPictureFileMax)) return *error = path + ": " + reason, false;
  if (out->empty()) return *error = path + ": is empty", false;
  return true;
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

struct Picture {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  Bytes jpeg;  // the file itself for a JPEG
};

// Decodes a picture file with the engine's own readers.
bool LoadPicture(const std::string& path, Picture* out, std::string* error) {
  Bytes file;
  if (!ReadInput(path, &file, error)) return false;
  LayerImage* r = (LayerImage*)std::calloc(1, sizeof(LayerImage));
  if (!r) return *error = path + ": out of memory", false;
  r->refCount = 1;
  int result = -1;
  if (EndsWith(path, ".png"))
    result = DecodePngImage(r, file.data(), (uint32_t)file.size(), path.c_str());
  else if (EndsWith(path, ".bmp"))
    result = DecodeBmpImage(r, file.data(), (uint32_t)file.size(), path.c_str());
  else if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg"))
    result = DecodeJpegImage(r, file.data(), (uint32_t)file.size(), path.c_str());
  else
    *error = path + ": not a PNG, BMP or JPEG name";
  if (result == 0 && r->pixels) {
    out->width = r->width;
    out->height = r->height;
    out->pixels.assign(r->pixels, r->pixels + (size_t)r->width * r->height);
    if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg")) out->jpeg = file;
  } else if (error->empty()) {
    *error = path + ": the picture cannot be read";
  }
  ReleaseLayerRecord(r);
  return result == 0;
}

bool MakeFrame(const std::string& given, bool masks, int quality, ImageSetFrame* frame, std::string* error) {
  Picture pic;
  std::string maskPath;
  if (given.rfind("gen:", 0) == 0) {
    int w = 0, h = 0;
    unsigned seed = 0;
    if (std::sscanf(given.c_str() + 4, "%dx%d:%u", &w, &h, &seed) < 2 || w < 1 || h < 1 || w > kImageSizeMax ||
        h > kImageSizeMax)
      return *error = given + ": a generated frame is gen:WxH[:SEED], each side 1 to 8192", false;
    pic.width = w, pic.height = h;
    pic.pixels = GenerateFramePixels(w, h, seed);
  } else {
    std::string path = given;
    size_t plus = given.find('+');
    if (plus != std::string::npos) {
      path = given.substr(0, plus);
      maskPath = given.substr(plus + 1);
    }
    if (!LoadPicture(path, &pic, error)) return false;
  }
  frame->colour = pic.jpeg.empty() ? EncodeFrameColour(pic.pixels, pic.width, pic.height, quality) : pic.jpeg;
  if (!maskPath.empty()) {
    Picture m;
    if (!LoadPicture(maskPath, &m, error)) return false;
    if (m.width != pic.width || m.height != pic.height)
      return *error = maskPath + ": the mask is not the size of its picture", false;
    for (uint32_t& p : m.pixels) p = (((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3) << 24;
    frame->mask = EncodeFrameMask(m.pixels, m.width, m.height, quality);
  } else if (masks) {
    frame->mask = EncodeFrameMask(pic.pixels, pic.width, pic.height, quality);
  }
  if (frame->colour.empty()) return *error = given + ": the JPEG encoder failed", false;
  return true;
}

int Write(int argc, char** argv) {
  if (argc < 3) return Usage("write needs an output file and frames");
  ImageSetFile set;
  bool masks = false;
  int quality = 90;
  std::vector<std::string> frames;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--values" || a == "--quality") && i + 1 >= argc) return Usage(a + " needs a value");
    if (a == "--masks") {
      masks = true;
    } else if (a == "--values") {
      char tail = 0;
      if (std::sscanf(argv[++i], "%u,%u,%u%c", &set.values[0], &set.values[1], &set.values[2], &tail) != 3)
        return Usage("--values takes three numbers A,B,C");
    } else if (a == "--quality") {
      char tail = 0;
      if (std::sscanf(argv[++i], "%d%c", &quality, &tail) != 1 || quality < 1 || quality > 100)
        return Usage("--quality takes 1..100");
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      frames.push_back(a);
    }
  }
  if (frames.empty()) return Usage("write needs at least one frame");
  for (const std::string& f : frames)
    if (f.find('+') != std::string::npos) masks = true;
  for (const std::string& f : frames) {
    ImageSetFrame frame;
    std::string error;
    if (!MakeFrame(f, masks, quality, &frame, &error)) return Fail(error);
    set.frames.push_back(frame);
  }
  set.maskFlag = masks ? 1 : 0;
  std::string reason;
  if (!WriteToolOutput(argv[2], WriteImageSet(set), &reason))
    return Fail(std::string(argv[2]) + ": cannot be written: " + reason);
  std::printf("%s: %zu frames%s\n", argv[2], set.frames.size(), masks ? " with masks" : "");
  return kToolOk;
}

std::string Shape(const Bytes& part) {
  if (part.empty()) return "none";
  int w, h, c;
  if (!JpegShape(part, &w, &h, &c)) return "unreadable (" + std::to_string(part.size()) + " bytes)";
  return std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(c) + " (" +
         std::to_string(part.size()) + " bytes)";
}

int Dump(const char* path) {
  Bytes file;
  std::string error;
  if (!ReadInput(path, &file, &error)) return Fail(error);
  ImageSetFile set;
  if (!ReadImageSet(file, &set, &error)) return Fail(std::string(path) + ": damaged: " + error);
  std::printf("frames %zu mask-flag %u values %u %u %u\n", set.frames.size(), set.maskFlag, set.values[0],
              set.values[1], set.values[2]);
  for (size_t i = 0; i < set.frames.size(); ++i)
    std::printf("frame %zu colour %s mask %s\n", i, Shape(set.frames[i].colour).c_str(),
                Shape(set.frames[i].mask).c_str());
  return 0;
}

// Small sets that reach every path of the reader: masks of the frame's size
// and of another, a colour mask, no masks, a 1 x 1 frame, a grey frame, a
// cut part and a broken one, and header numbers that overrun the file.
int Seeds(const std::string& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) return Fail(dir + ": no such folder");
  if (!std::filesystem::is_directory(dir, ec)) return Fail(dir + ": is not a folder");
  auto frame = [](int w, int h, uint32_t seed, bool mask) {
    std::vector<uint32_t> p = GenerateFramePixels(w, h, seed);
    return ImageSetFrame{EncodeFrameColour(p, w, h, 80), mask ? EncodeFrameMask(p, w, h, 80) : Bytes()};
  };
  ImageSetFile masked;
  masked.maskFlag = 1;
  masked.values[0] = 7, masked.values[1] = 8, masked.values[2] = 9;
  masked.frames = {frame(8, 8, 0, true), frame(5, 3, 1, true), frame(1, 1, 2, true)};
  ImageSetFrame odd = frame(4, 4, 3, false);
  odd.mask = EncodeFrameMask(GenerateFramePixels(8, 8, 3), 8, 8, 80);  // not the frame's size
  masked.frames.push_back(odd);
  ImageSetFrame colourMask = frame(4, 4, 4, false);
  colourMask.mask = EncodeFrameColour(GenerateFramePixels(4, 4, 4), 4, 4, 80);
  masked.frames.push_back(colourMask);

  ImageSetFile plain;
  plain.frames = {frame(6, 4, 5, false), frame(6, 4, 6, false)};
  plain.frames.push_back({MakeJpeg(3, 2, 1), Bytes()});

  ImageSetFile damaged = masked;
  Bytes& cut = damaged.frames[1].colour;
  cut.erase(cut.end() - (cut.size() > 40 ? 40 : 0), cut.end());  // cut inside the scan
  damaged.frames[2].colour.assign(40, 0xFF);                            // no image in it

  struct Seed {
    const char* name;
    Bytes data;
  } seeds[] = {
      {"masked", WriteImageSet(masked)},
      {"plain", WriteImageSet(plain)},
      {"damaged", WriteImageSet(damaged)},
      {"empty", WriteImageSet(ImageSetFile())},
  };
  std::string reason;
  auto write = [&](const std::string& name, const Bytes& data) {
    std::string path = dir + "/" + name;
    if (WriteToolOutput(path, data, &reason)) return true;
    Fail(path + ": cannot be written: " + reason);
    return false;
  };
  for (const Seed& s : seeds)
    if (!write(s.name, s.data)) return kToolFailed;
  // Frame counts and offsets beyond the file.
  Bytes overrun = seeds[1].data;
  overrun[8] = 0xFF, overrun[9] = 0xFF, overrun[10] = 0xFF, overrun[11] = 0x15;
  Bytes offset = seeds[1].data;
  offset[32 + 3] = 0x7F;
  if (!write("overrun", overrun) || !write("offset", offset)) return kToolFailed;
  std::printf("%zu seeds in %s\n", sizeof seeds / sizeof seeds[0] + 2, dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareToolProcess();
  g_CoreHost.errorDialog = PrintReport;
  UseImageReaderTexts();
  g_CoreHost.messageBox = PrintBox;
  BindImageLibrariesNative();
  std::string cmd = argc > 1 ? argv[1] : "";
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kToolOk;
  }
  if (cmd == "write") return Write(argc, argv);
  if (cmd == "dump" && argc == 3) return Dump(argv[2]);
  if (cmd == "seeds" && argc == 3) return Seeds(argv[2]);
  if (cmd == "dump" || cmd == "seeds") return Usage(cmd + " needs one " + (cmd == "dump" ? "file" : "folder"));
  return Usage(cmd.empty() ? "a command is needed" : "unknown command " + cmd);
}
