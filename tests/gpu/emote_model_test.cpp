// Our E-mote character data: what the writer writes the reader reads back,
// every malformed form is refused whole, and the player interpolates its
// timelines, stops at their ends and moves a part's opacity by a named value.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include "emote_model.h"
#include "emote_model_write.h"

namespace {

using qxem::Key;

qxem::ModelRecipe Small() {
  qxem::ModelRecipe s;
  s.parts.push_back(qxem::SolidPart("body", -2, -3, 4, 6, 0xFF102030u));
  s.parts.push_back(qxem::SolidPart("eye", 1, 1, 1, 1, 0xFFFFFFFFu));
  s.timelines.push_back({"walk", 0, qxem::kPropX, {{0, 0}, {10, 20}, {30, -20}}});
  s.timelines.push_back({"walk", 1, qxem::kPropOpacity, {{5, 1}, {15, 0}}});
  s.timelines.push_back({"nod", 0, qxem::kPropY, {{0, 4}}});
  return s;
}

struct Loaded {
  qxem::Player p;
  bool ok;
  explicit Loaded(const std::vector<uint8_t>& bytes) {
    ok = qxem::ReadModel(bytes.data(), bytes.size(), &p.model) == 0;
    if (ok) qxem::InitPlayer(&p);
  }
  ~Loaded() { qxem::FreeModel(&p.model); }
};

TEST(EmoteModel, WhatTheWriterWritesReadsBack) {
  Loaded l(qxem::WriteModelBytes(Small()));
  ASSERT_TRUE(l.ok);
  const qxem::Model& m = l.p.model;
  ASSERT_EQ(m.partCount, 2);
  ASSERT_EQ(m.timelineCount, 3);
  EXPECT_STREQ(m.parts[0].name, "body");
  EXPECT_EQ(m.parts[0].x, -2);
  EXPECT_EQ(m.parts[0].y, -3);
  EXPECT_EQ(m.parts[0].width, 4);
  EXPECT_EQ(m.parts[0].height, 6);
  EXPECT_EQ(m.parts[0].pixels[0], 0xFF081018u);        // the border
  EXPECT_EQ(m.parts[0].pixels[1 * 4 + 1], 0xFF102030u);  // inside
  EXPECT_EQ(m.parts[1].pixels[0], 0xFF7F7F7Fu);
  EXPECT_STREQ(m.timelines[1].name, "walk");
  EXPECT_EQ(m.timelines[1].part, 1);
  EXPECT_EQ(m.timelines[1].keyCount, 2);
  EXPECT_EQ(m.timelines[1].keys[1].frame, 15.0f);
  // The sample character too, at any length.
  for (float frames : {1.0f, 60.0f, 600.0f}) {
    Loaded s(qxem::WriteModelBytes(qxem::SampleCharacter(frames)));
    EXPECT_TRUE(s.ok) << frames;
  }
}

TEST(EmoteModel, MalformedFilesAreRefusedWhole) {
  const std::vector<uint8_t> good = qxem::WriteModelBytes(Small());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"magic", [](std::vector<uint8_t>& b) { b[0] = 'q'; }},
      {"version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
      {"no parts", [](std::vector<uint8_t>& b) { b[6] = 0; }},
      {"17 parts", [](std::vector<uint8_t>& b) { b[6] = 17; }},
      {"17 timelines", [](std::vector<uint8_t>& b) { b[8] = 17; }},
      {"reserved", [](std::vector<uint8_t>& b) { b[10] = 1; }},
      {"width 0", [](std::vector<uint8_t>& b) { b[12 + 20] = 0; }},
      {"width 257", [](std::vector<uint8_t>& b) { b[12 + 20] = 1, b[12 + 21] = 1; }},
      {"short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(12); }},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    Loaded l(bytes);
    EXPECT_FALSE(l.ok) << c.what;
    EXPECT_EQ(l.p.model.data, nullptr) << c.what;
  }
  // Timelines: part, property, key count, falling or wild keys.
  struct TimelineCase {
    const char* what;
    std::function<void(qxem::TimelineRecipe&)> spoil;
  } timelineCases[] = {
      {"part 2", [](qxem::TimelineRecipe& t) { t.part = 2; }},
      {"property 3", [](qxem::TimelineRecipe& t) { t.property = 3; }},
      {"no keys", [](qxem::TimelineRecipe& t) { t.keys.clear(); }},
      {"33 keys", [](qxem::TimelineRecipe& t) { t.keys.assign(33, Key{1, 1}); }},
      {"falling frames", [](qxem::TimelineRecipe& t) { t.keys = {{5, 0}, {4, 0}}; }},
      {"negative frame", [](qxem::TimelineRecipe& t) { t.keys = {{-1, 0}}; }},
      {"NaN value", [](qxem::TimelineRecipe& t) { t.keys = {{0, NAN}}; }},
      {"huge value", [](qxem::TimelineRecipe& t) { t.keys = {{0, 3e38f}}; }},
      {"infinite frame", [](qxem::TimelineRecipe& t) { t.keys = {{0, 0}, {INFINITY, 0}}; }},
  };
  for (const TimelineCase& c : timelineCases) {
    qxem::ModelRecipe s = Small();
    c.spoil(s.timelines[1]);
    Loaded l(qxem::WriteModelBytes(s));
    EXPECT_FALSE(l.ok) << c.what;
  }
}

TEST(EmoteModel, ThePlayerFollowsItsTimelinesUntilTheyEnd) {
  Loaded l(qxem::WriteModelBytes(Small()));
  ASSERT_TRUE(l.ok);
  qxem::Player& p = l.p;
  // Not started: the first keys, nothing busy.
  EXPECT_FALSE(qxem::PlayerBusy(&p, ""));
  EXPECT_EQ(qxem::PartStateAt(&p, 0).dy, 4.0f);
  EXPECT_EQ(qxem::StartTimelines(&p, "walk"), 2);
  EXPECT_TRUE(qxem::PlayerBusy(&p, "walk"));
  EXPECT_FALSE(qxem::PlayerBusy(&p, "nod"));
  struct Step {
    float advance;
    float dx, opacity1;
    bool busy;
  } steps[] = {
      {5, 10, 1, true},       // halfway up the first span; the eye's first key
      {5, 20, 0.5f, true},    // frame 10
      {10, 0, 0, true},       // frame 20: halfway down; the eye's timeline ended at 15
      {0, 0, 0, true},        // no time, no change
      {-4, 0, 0, true},       // time never runs backwards
      {100, -20, 0, false},   // past the end: the last keys stay
      {5, -20, 0, false},
  };
  for (const Step& s : steps) {
    qxem::AdvancePlayer(&p, s.advance);
    EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 0).dx, s.dx) << s.advance;
    EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 1).opacity, s.opacity1) << s.advance;
    EXPECT_EQ(qxem::PlayerBusy(&p, ""), s.busy) << s.advance;
  }
  // Starting again begins at frame 0; finishing jumps to the ends.
  qxem::StartTimelines(&p, "");
  EXPECT_EQ(qxem::PartStateAt(&p, 0).dx, 0.0f);
  EXPECT_TRUE(qxem::PlayerBusy(&p, "nod") == false);  // a one-key timeline ends at once
  qxem::AdvancePlayer(&p, NAN);
  EXPECT_EQ(qxem::PartStateAt(&p, 0).dx, 0.0f);
  qxem::FinishAll(&p);
  EXPECT_FALSE(qxem::PlayerBusy(&p, ""));
  EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 0).dx, -20.0f);
  EXPECT_EQ(qxem::StartTimelines(&p, "nothing"), 0);
}

TEST(EmoteModel, ANamedValueMovesAPartsOpacityOverItsFrames) {
  Loaded l(qxem::WriteModelBytes(Small()));
  ASSERT_TRUE(l.ok);
  qxem::Player& p = l.p;
  EXPECT_EQ(qxem::SetNamedValue(&p, "body", 0.0f, 10.0f), 1);
  EXPECT_TRUE(qxem::PlayerBusy(&p, ""));
  EXPECT_FALSE(qxem::PlayerBusy(&p, "walk"));  // a named timeline is asked alone
  qxem::AdvancePlayer(&p, 4);
  EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 0).opacity, 0.6f);
  // A new value starts from where the move stands.
  EXPECT_EQ(qxem::SetNamedValue(&p, "body", 1.0f, 4.0f), 1);
  qxem::AdvancePlayer(&p, 2);
  EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 0).opacity, 0.8f);
  qxem::AdvancePlayer(&p, 50);
  EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 0).opacity, 1.0f);
  EXPECT_FALSE(qxem::PlayerBusy(&p, ""));
  // At once without frames; clamped to 0..1; unknown names and NaN change nothing.
  EXPECT_EQ(qxem::SetNamedValue(&p, "body", 7.0f, 0.0f), 1);
  EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 0).opacity, 1.0f);
  EXPECT_EQ(qxem::SetNamedValue(&p, "body", -1.0f, NAN), 1);
  EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 0).opacity, 0.0f);
  EXPECT_EQ(qxem::SetNamedValue(&p, "nose", 0.5f, 1.0f), 0);
  EXPECT_EQ(qxem::SetNamedValue(&p, "body", NAN, 1.0f), 0);
  EXPECT_FLOAT_EQ(qxem::PartStateAt(&p, 0).opacity, 0.0f);
}

}  // namespace
