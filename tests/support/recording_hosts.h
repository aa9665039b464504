// The hosts a test stands in for the floors above the one it tests: every
// floor's host record kept as the wiring left it and put back, and a
// recorder of the ground's reports (the code and text of each error dialog,
// the text of each message box) in place of the boxes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "core/core_host.h"
#include "core/error_report.h"
#include "gpu/gpu_host.h"
#include "image/image_host.h"
#include "scene/scene_host.h"
#include "text/text_host.h"
#include "vm/vm_host.h"

// The host records of the floors up to the script machine's (core, scene,
// vm) as they were at construction, put back at destruction: for the tests
// of those floors, which link none above.
class KeptVmFloorHosts {
 public:
  KeptVmFloorHosts() : core_(g_CoreHost), scene_(g_SceneHost), vm_(g_VmHost) {}
  ~KeptVmFloorHosts() { Restore(); }
  KeptVmFloorHosts(const KeptVmFloorHosts&) = delete;
  KeptVmFloorHosts& operator=(const KeptVmFloorHosts&) = delete;
  void Restore() const { g_CoreHost = core_, g_SceneHost = scene_, g_VmHost = vm_; }

 private:
  CoreHost core_;
  SceneHost scene_;
  VmHost vm_;
};

// The same up to the text floor's (core, scene, vm, text).
class KeptTextFloorHosts {
 public:
  KeptTextFloorHosts() : text_(g_TextHost) {}
  ~KeptTextFloorHosts() { Restore(); }
  KeptTextFloorHosts(const KeptTextFloorHosts&) = delete;
  KeptTextFloorHosts& operator=(const KeptTextFloorHosts&) = delete;
  void Restore() const {
    lower_.Restore();
    g_TextHost = text_;
  }

 private:
  KeptVmFloorHosts lower_;
  TextHost text_;
};

// Every floor's host record as it was at construction, put back at
// destruction: a test may change any entry without leaving it to the next.
class KeptHosts {
 public:
  KeptHosts() : image_(g_ImageHost), gpu_(g_GpuHost) {}
  ~KeptHosts() { Restore(); }
  KeptHosts(const KeptHosts&) = delete;
  KeptHosts& operator=(const KeptHosts&) = delete;
  void Restore() const {
    lower_.Restore();
    g_ImageHost = image_, g_GpuHost = gpu_;
  }

 private:
  KeptTextFloorHosts lower_;
  ImageHost image_;
  GpuHost gpu_;
};

struct RecordedReport {
  uint32_t code;      // 0 for a message box
  std::string text;   // Shift-JIS as the engine gave it
  bool box;           // a message box rather than an error dialog
};

// Takes the ground's error dialog and message box while it lives: each
// report is recorded and a box answers boxAnswer; with everyDialog each
// dialog counts as the first one again (every report of a test is shown,
// not only the first of the run). The host entries it replaced come back at
// destruction.
class ReportRecorder {
 public:
  ReportRecorder() : keptDialog_(g_CoreHost.errorDialog), keptBox_(g_CoreHost.messageBox), outer_(current_) {
    current_ = this;
    g_CoreHost.errorDialog = Dialog;
    g_CoreHost.messageBox = Box;
    ResetErrorReportState();
  }
  ~ReportRecorder() {
    current_ = outer_;
    g_CoreHost.errorDialog = keptDialog_;
    g_CoreHost.messageBox = keptBox_;
  }
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  std::vector<RecordedReport> reports;
  int boxAnswer = 1;
  bool everyDialog = false;

  // The codes of the error dialogs, in order.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (const RecordedReport& r : reports)
      if (!r.box) codes.push_back(r.code);
    return codes;
  }
  // The texts of the error dialogs, in order.
  std::vector<std::string> DialogTexts() const {
    std::vector<std::string> texts;
    for (const RecordedReport& r : reports)
      if (!r.box) texts.push_back(r.text);
    return texts;
  }
  // The texts of the message boxes, in order.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const RecordedReport& r : reports)
      if (r.box) texts.push_back(r.text);
    return texts;
  }
  void Clear() { reports.clear(); }

 private:
  static void Dialog(const char*, const char* text, uint32_t code) {
    if (!current_) return;
    current_->reports.push_back({code, text ? text : "", false});
    if (current_->everyDialog) g_ErrorShownOnce = 0;
  }
  static int Box(const char*, const char* text, uint32_t) {
    if (!current_) return 1;
    current_->reports.push_back({0, text ? text : "", true});
    return current_->boxAnswer;
  }
  inline static ReportRecorder* current_ = nullptr;
  ErrorDialogPresenter keptDialog_;
  MessageBoxPresenter keptBox_;
  ReportRecorder* outer_;
};
