// A recorder of the ground's reports (the code, text and caption of each
// error dialog, the text and caption of each message box) in place of the
// boxes, for as long as it lives. It needs the ground alone, so the tests of
// every floor may use it (recording_hosts.h holds it with the other hosts).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "core/core_host.h"
#include "core/error_report.h"

struct RecordedReport {
  uint32_t code;        // 0 for a message box
  std::string text;     // Shift-JIS as the engine gave it
  bool box;             // a message box rather than an error dialog
  std::string caption;  // the box's or dialog's caption ("(none)" for none)
};

// Takes the ground's error dialog and message box while it lives: each
// report is recorded and a box answers boxAnswer; with everyDialog each
// dialog counts as the first one again (every report of a test is shown,
// not only the first of the run). The host entries it replaced come back at
// destruction, so a recorder in a block records that part of a test only;
// with boxesOnly or dialogsOnly it takes only the one kind and leaves the
// other host entry as it was.
class ReportRecorder {
 public:
  enum Takes { kBoth, kDialogsOnly, kBoxesOnly };
  explicit ReportRecorder(Takes takes = kBoth)
      : keptDialog_(g_CoreHost.errorDialog), keptBox_(g_CoreHost.messageBox), outerDialog_(dialogs_),
        outerBox_(boxes_) {
    // Each kind goes to the newest recorder that takes it: one that takes
    // only boxes inside one that takes both leaves the dialogs to the outer.
    if (takes != kBoxesOnly) dialogs_ = this, g_CoreHost.errorDialog = Dialog;
    if (takes != kDialogsOnly) boxes_ = this, g_CoreHost.messageBox = Box;
    // The dialogs start as in a fresh run (which also forgets a started
    // program's error texts: make a dialog recorder before the start). Boxes
    // need nothing of it, so one for boxes alone may come at any point.
    if (takes != kBoxesOnly) ResetErrorReportState();
  }
  ~ReportRecorder() {
    dialogs_ = outerDialog_;
    boxes_ = outerBox_;
    g_CoreHost.errorDialog = keptDialog_;
    g_CoreHost.messageBox = keptBox_;
  }
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  std::vector<RecordedReport> reports;
  int boxAnswer = 1;
  bool everyDialog = false;

  // The codes of the error dialogs, in order.
  std::vector<uint32_t> Codes() const { return Collect(false, &RecordedReport::code); }
  // The texts of the error dialogs, in order.
  std::vector<std::string> DialogTexts() const { return Collect(false, &RecordedReport::text); }
  // The texts of the message boxes, in order.
  std::vector<std::string> BoxTexts() const { return Collect(true, &RecordedReport::text); }
  // The captions of the message boxes, in order.
  std::vector<std::string> BoxCaptions() const { return Collect(true, &RecordedReport::caption); }
  // The text of the last error dialog ("" before any).
  std::string LastDialogText() const {
    for (auto r = reports.rbegin(); r != reports.rend(); ++r)
      if (!r->box) return r->text;
    return "";
  }
  void Clear() { reports.clear(); }
  // Forgets the boxes only, or the dialogs only (a test that counts the one
  // kind afresh while the other goes on).
  void ClearBoxes() { Forget(true); }
  void ClearDialogs() { Forget(false); }

 private:
  template <typename T>
  std::vector<T> Collect(bool boxes, T RecordedReport::*field) const {
    std::vector<T> out;
    for (const RecordedReport& r : reports)
      if (r.box == boxes) out.push_back(r.*field);
    return out;
  }
  void Forget(bool boxes) {
    std::vector<RecordedReport> kept;
    for (RecordedReport& r : reports)
      if (r.box != boxes) kept.push_back(std::move(r));
    reports = std::move(kept);
  }
  static void Dialog(const char* caption, const char* text, uint32_t code) {
    if (!dialogs_) return;
    dialogs_->reports.push_back({code, text ? text : "", false, caption ? caption : "(none)"});
    if (dialogs_->everyDialog) g_ErrorShownOnce = 0;
  }
  static int Box(const char* caption, const char* text, uint32_t) {
    if (!boxes_) return 1;
    boxes_->reports.push_back({0, text ? text : "", true, caption ? caption : "(none)"});
    return boxes_->boxAnswer;
  }
  inline static ReportRecorder* dialogs_ = nullptr;
  inline static ReportRecorder* boxes_ = nullptr;
  ErrorDialogPresenter keptDialog_;
  MessageBoxPresenter keptBox_;
  ReportRecorder* outerDialog_;
  ReportRecorder* outerBox_;
};
