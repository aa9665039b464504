// Shared set-up of the file tests: a fresh game folder as the current
// directory, clean locator and pack state, reports and boxes recorded
// instead of shown, and pack fixtures written with the engine's writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "files/appended_data.h"
#include "core/engine_globals.h"
#include "core/error_report.h"
#include "core/sjis.h"
#include "files/decoding_tables.h"
#include "files/file_locator.h"
#include "files/pack_archive.h"
#include "files/pack_writer.h"
#include "test_support.h"
#include "tools/common/direct_compression.h"
#include "engine_fixture.h"

struct FilesReport {  // its own name: a program may also hold recording_hosts.h
  uint32_t code;  // 0 for a message box
  std::string text;
};

inline std::vector<FilesReport>& RecordedReports() {
  static std::vector<FilesReport> reports;
  return reports;
}

inline std::mutex& ReportsMutex() {
  static std::mutex m;
  return m;
}

inline void RecordDialog(const char*, const char* text, uint32_t code) {
  std::lock_guard<std::mutex> lock(ReportsMutex());
  RecordedReports().push_back({code, text});
  g_ErrorShownOnce = 0;  // record every report, not just the first of the run
}

inline int RecordBox(const char*, const char* text, uint32_t) {
  std::lock_guard<std::mutex> lock(ReportsMutex());
  RecordedReports().push_back({0, text});
  return 1;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Deterministic filler that compresses somewhat.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>((i % 7 == 0) ? (x >> 16) : (i / 13));
  }
  return v;
}

inline PackWriterEntry Entry(const std::string& name, std::vector<uint8_t> data, uint8_t method = 0,
                             bool repair = true, uint8_t type = 0) {
  PackWriterEntry e;
  e.name = name;
  e.data = std::move(data);
  e.method = method;
  e.repair = repair;
  e.type = type;
  return e;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindDirectCompression();
    BuildFileDecodingTables();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    ResetPacks();
    ClearMemoryGroups();
    g_PackedMode = 0;
    g_InsideProgramMode = 0;
    g_LooseFilesFirstUnpacked = 0;
    g_LooseFilesFirstPacked = 0;
    g_ReleaseFlag = 0;
    g_ProgramFolder[0] = '\0';
    const uint8_t image[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    memcpy(g_ImageExtensionOrder, image, 8);
    const uint8_t sound[4] = {1, 2, 0, 0};
    memcpy(g_SoundExtensionOrder, sound, 4);
    RecordedReports().clear();
    g_CoreHost.errorDialog = RecordDialog;
    g_CoreHost.messageBox = RecordBox;
    ResetCoreFloor();
  }
  void TearDown() override {
    ResetPacks();
    ClearMemoryGroups();
    g_PackedMode = 0;
    g_InsideProgramMode = 0;
    g_CoreHost.errorDialog = nullptr;
    g_CoreHost.messageBox = nullptr;
    ResetCoreFloor();
    std::filesystem::current_path(saved_);
  }

  // Writes a pack into the game folder (relative name, '/' separators).
  void WritePack(const std::string& relative, const std::vector<PackWriterEntry>& entries,
                 const PackWriterOptions& options = PackWriterOptions()) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildPackImage(entries, options, &image, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(WriteRaw(relative, image));
  }
  void WriteRaw(const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::filesystem::path p = std::filesystem::path(dir_.path()) / relative;
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(WriteHostFile(p.string(), bytes));
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (const auto& r : RecordedReports()) codes.push_back(r.code);
    return codes;
  }
  // Locates and loads a name; returns the locate result, fills *data.
  int Load(const char* name, std::vector<uint8_t>* data, int* loadResult = nullptr) {
    LocatedFile located{};
    int kind = LocateFile(&located, name, 1);
    if (kind > 0) {
      int r = LoadLocatedFile(&located, name);
      if (loadResult) *loadResult = r;
      if (r == 0) data->assign(located.data, located.data + located.size);
      EXPECT_TRUE(r == 0 || located.data == nullptr);
      free(located.data);
    }
    return kind;
  }

  TempDir dir_;
  std::filesystem::path saved_;
};
