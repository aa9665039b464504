// The program's movie back ends below the commands: what the MCI back end
// sends to MCI (a recorder in place of mciSendCommandA / mciSendStringA),
// what the DirectShow back end does with its graph when a step fails or an
// event arrives (a filter graph of our own in place of the system's, which
// counts what is still alive), and the stand-in Flash control's answers.
#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>
#include <mmsystem.h>
#include <digitalv.h>
#include <oleauto.h>
#include <cstdint>
#include <string>
#include <vector>
#include "media/movie_win.h"
#include "media/shockwave_flash_win.h"
#include "process_win.h"
#include "test_support.h"
#include "tools/movie_fixtures/movie_fixtures.h"

namespace {

// ---------------------------------------------------------------- MCI

struct MciSent {
  // Decides how the parameter block is read: RecordCommand fills `element` only for MCI_OPEN and
  // `rc` only for MCI_PUT. For any other message both keep their empty or zero values, so a test
  // should look at them only after checking the message.
  UINT message;
  DWORD_PTR flags;
  RECT rc;
  std::string element;
};

// `commands` and `strings` keep the order of sending within each list, but not between the two.
// `openResult` is the answer to every MCI_OPEN; 0 means success.
struct MciRecorder {
  std::vector<MciSent> commands;
  std::vector<std::string> strings;
  MCIERROR openResult = 0;
};
// The two recording functions get no context argument, so they reach the running test's recorder
// through this pointer. They use it without a null check, so it must be set whenever they are
// installed in g_MciCalls.
MciRecorder* g_mci = nullptr;

// The message determines the real type behind `params`. The needed fields are copied out during
// the call, because the block belongs to the sender and may be gone by the time a test looks.
MCIERROR RecordCommand(MCIDEVICEID, UINT message, DWORD_PTR flags, DWORD_PTR params) {
  MciSent s = {message, flags, {}, ""};
  if (message == MCI_OPEN) {
    auto* open = (MCI_DGV_OPEN_PARMSA*)params;
    s.element = open->lpstrElementName ? open->lpstrElementName : "";
    // A successful open hands back a device id through the parameter block, as MCI does. A failed
    // one leaves the field as the caller set it.
    if (g_mci->openResult == 0) open->wDeviceID = 7;
  } else if (message == MCI_PUT) {
    s.rc = ((MCI_DGV_RECT_PARMS*)params)->rc;
  }
  g_mci->commands.push_back(s);
  // Only the open can be made to fail; every other command reports success.
  return message == MCI_OPEN ? g_mci->openResult : 0;
}

MCIERROR RecordString(const char* text) {
  g_mci->strings.push_back(text);
  return 0;
}

struct MciBackEnd : ::testing::Test {
  MciRecorder rec;
  MciCalls saved = {};
  void SetUp() override {
    // The previous calls are kept so that TearDown can put them back for whatever test runs next
    // in this program.
    saved = g_MciCalls;
    g_mci = &rec;
    g_MciCalls = {RecordCommand, RecordString};
  }
  void TearDown() override {
    // The close comes first, while the recorder is still installed and g_mci is still set.
    // Restored calls would send it to the real MCI, and a cleared g_mci would be dereferenced as
    // null by the recording functions.
    CloseMciMovie();
    g_MciCalls = saved;
    g_mci = nullptr;
  }
};

// MCI_DGV_RECT_PARMS' last two fields are the width and the height: the
// destination is sent so at the play and at every move, whatever x and y.
TEST_F(MciBackEnd, DestinationRectangleAsSent) {
  // In the first case the right edge would be 10 + 300 = 310, but 300 is expected. In the last
  // case x + width would overflow int32, so a sum anywhere on the way would show up as well.
  const MovieWindowRect cases[] = {{10, 20, 300, 200}, {0, 0, 640, 480}, {-5, 7, 64, 48},
                                   {INT32_MAX, INT32_MIN, INT32_MAX, 0}};
  for (const MovieWindowRect& r : cases) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
    // From the second case on, the movie of the case before is still open when the next play
    // starts. The count of three below therefore also demands that replacing it sends no extra
    // message through the command call.
    rec.commands.clear();
    ASSERT_EQ(PlayMciMovie(nullptr, "movie\\op.mpg", r), 1);
    ASSERT_EQ(rec.commands.size(), 3u);
    EXPECT_EQ(rec.commands[0].message, (UINT)MCI_OPEN);
    EXPECT_EQ(rec.commands[0].element, "movie\\op.mpg");
    EXPECT_EQ(rec.commands[1].message, (UINT)MCI_PUT);
    EXPECT_EQ(rec.commands[1].flags, (DWORD_PTR)(MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT));
    EXPECT_EQ(rec.commands[1].rc.left, r.x);
    EXPECT_EQ(rec.commands[1].rc.top, r.y);
    EXPECT_EQ(rec.commands[1].rc.right, r.width);
    EXPECT_EQ(rec.commands[1].rc.bottom, r.height);
    EXPECT_EQ(rec.commands[2].message, (UINT)MCI_PLAY);
    // A move of the open movie.
    SetMciMovieRect({r.y, r.x, 33, 44});
    // The move swaps x and y and uses a size that no case has, so a rectangle left over from the
    // play can't pass: the first case moves from 10,20 300x200 to 20,10 33x44. Only one more
    // command is expected, a new MCI_PUT without another open or play.
    ASSERT_EQ(rec.commands.size(), 4u);
    EXPECT_EQ(rec.commands[3].rc.left, r.y);
    EXPECT_EQ(rec.commands[3].rc.top, r.x);
    EXPECT_EQ(rec.commands[3].rc.right, 33);
    EXPECT_EQ(rec.commands[3].rc.bottom, 44);
  }
}

// A failed open sends nothing more, and later moves find nothing open.
TEST_F(MciBackEnd, FailedOpenSendsNothingMore) {
  rec.openResult = MCIERR_FILE_NOT_FOUND;
  EXPECT_EQ(PlayMciMovie(nullptr, "none.mpg", {1, 2, 3, 4}), 0);
  SetMciMovieRect({1, 2, 3, 4});
  CloseMciMovie();
  // The single command covers all three calls above: the play stops after its refused open, and
  // neither the move nor the close adds anything. The empty string list shows the same for the
  // text commands.
  ASSERT_EQ(rec.commands.size(), 1u);
  EXPECT_EQ(rec.commands[0].message, (UINT)MCI_OPEN);
  EXPECT_TRUE(rec.strings.empty());
}

// The volume command for any script value (within int32).
TEST_F(MciBackEnd, VolumeCommands) {
  struct Case { int64_t v; const char* text; };
  // The expected numbers fit v * 1000 / 256 rounded toward zero: 128 gives 500, and -7 gives
  // -27.34, hence -27 and not -28. For the two int64 extremes the product would not fit in 64
  // bits, and the text must hold the nearest int32 limit.
  const Case cases[] = {{128, "setaudio kzmcimovie volume to 500"},
                        {0, "setaudio kzmcimovie volume to 0"},
                        {-7, "setaudio kzmcimovie volume to -27"},
                        {INT64_MAX, "setaudio kzmcimovie volume to 2147483647"},
                        {INT64_MIN, "setaudio kzmcimovie volume to -2147483648"}};
  for (const Case& c : cases) {
    rec.strings.clear();
    SetMciMovieVolume(c.v);
    // No movie was opened in this test, so the volume string is expected to go out whether or not
    // one is playing.
    ASSERT_EQ(rec.strings.size(), 1u);
    EXPECT_EQ(rec.strings[0], c.text);
  }
}

// ---------------------------------------------------------------- DirectShow

// What the fake graph is told to answer, and what it saw.
struct GraphScript {
  // Each result belongs to one step of a play: RenderFile, SetNotifyWindow with a window, and Run.
  // All default to success, so a test sets only the step that should fail.
  HRESULT render = S_OK, notify = S_OK, run = S_OK;
  std::vector<long> events;  // GetEvent hands these out in order
};
// Kept outside the graph because the graph deletes itself on its last Release, and the tests read
// these values afterwards.
struct GraphSeen {
  int alive = 0;           // graphs not yet freed
  bool visible = false;    // the video window as last set
  OAHWND owner = 0;
  int eventsTaken = 0, eventsFreed = 0;
  int stops = 0;
};
GraphScript g_script;
// Replace this only while no graph is alive. A graph that outlives the reset would bring `alive`
// down to -1 when it is freed.
GraphSeen g_seen;

// Serves as a whole method body. A method the tests don't prepare for answers with a failure code,
// not a success that did nothing.
#define FAKE_NOT_BUILT { return E_NOTIMPL; }

// One object with the graph's interfaces, as the system's filter graph
// offers them all through QueryInterface.
class FakeGraph : public IGraphBuilder,
                  public IMediaControl,
                  public IMediaEventEx,
                  public IVideoWindow,
                  public IBasicAudio {
 public:
  FakeGraph() { ++g_seen.alive; }
  virtual ~FakeGraph() { --g_seen.alive; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Follows the COM rules: a null `out` is refused, and `*out` is cleared before the lookup so
    // that an unknown interface leaves null behind.
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each interface is a separate base with its own address inside the object, so the cast has to
    // match the id asked for. IUnknown is always answered through IGraphBuilder, since COM
    // identifies an object by that one pointer.
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph)
      *out = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl)
      *out = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaEventEx || iid == IID_IMediaEvent)
      *out = static_cast<IMediaEventEx*>(this);
    else if (iid == IID_IVideoWindow)
      *out = static_cast<IVideoWindow*>(this);
    else if (iid == IID_IBasicAudio)
      *out = static_cast<IBasicAudio*>(this);
    else
      return E_NOINTERFACE;
    // Each successful query hands out a reference of its own. The back end has to release every
    // interface it asked for, or `alive` never returns to 0.
    AddRef();
    return S_OK;
  }
  // The count is a plain increment, not an interlocked one, so a graph must be used from one
  // thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is copied to a local because `refs_` no longer exists after `delete this`.
    long n = --refs_;
    if (n == 0) delete this;
    return (ULONG)n;
  }
  // IDispatch (every dispatch interface shares these)
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
      FAKE_NOT_BUILT

  // IFilterGraph / IGraphBuilder
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE Connect(IPin*, IPin*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE Render(IPin*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR, LPCWSTR) override { return g_script.render; }
  HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE Abort() override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override FAKE_NOT_BUILT

  // IMediaControl
  HRESULT STDMETHODCALLTYPE Run() override { return g_script.run; }
  HRESULT STDMETHODCALLTYPE Pause() override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE Stop() override {
    ++g_seen.stops;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE RenderFile(BSTR) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR, IDispatch**) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch**) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch**) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE StopWhenReady() override FAKE_NOT_BUILT

  // IMediaEvent / IMediaEventEx
  HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long) override {
    // The timeout is ignored and an empty queue answers E_ABORT at once, which is how a polling
    // loop learns that there is nothing more to fetch.
    if (g_script.events.empty()) return E_ABORT;
    *code = g_script.events.front();
    g_script.events.erase(g_script.events.begin());
    *p1 = *p2 = 0;
    // Counted only when an event is really handed out, so it can be compared with eventsFreed.
    ++g_seen.eventsTaken;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE WaitForCompletion(long, long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE CancelDefaultHandling(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE FreeEventParams(long, LONG_PTR, LONG_PTR) override {
    // The parameters given out are zeros, so there is nothing to release. The count alone shows
    // that each fetched event was paired with its free call.
    ++g_seen.eventsFreed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, long, LONG_PTR) override {
    // Only registering a window can fail. Detaching with a null window succeeds even when `notify`
    // is scripted to fail, so the cleanup after that failure isn't disturbed.
    return window ? g_script.notify : S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetNotifyFlags(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetNotifyFlags(long*) override FAKE_NOT_BUILT

  // IVideoWindow
  HRESULT STDMETHODCALLTYPE put_Caption(BSTR) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Caption(BSTR*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_WindowStyle(long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_WindowStyle(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_WindowStyleEx(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_WindowStyleEx(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_AutoShow(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_AutoShow(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_WindowState(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_WindowState(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_BackgroundPalette(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_BackgroundPalette(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Visible(long v) override {
    // Compared with OAFALSE because automation's true value is -1, not 1.
    g_seen.visible = v != OAFALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Visible(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Left(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Left(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Width(long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Width(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Top(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Top(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Height(long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Height(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) override {
    // Zero means the video window was detached from its parent, which the tests expect after every
    // teardown.
    g_seen.owner = owner;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Owner(OAHWND*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_BorderColor(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_BorderColor(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_FullScreenMode(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_FullScreenMode(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE SetWindowForeground(long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND, long, LONG_PTR, LONG_PTR) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE SetWindowPosition(long, long, long, long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowPosition(long*, long*, long*, long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(long*, long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(long*, long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetRestorePosition(long*, long*, long*, long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE HideCursor(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE IsCursorHidden(long*) override FAKE_NOT_BUILT

  // IBasicAudio
  HRESULT STDMETHODCALLTYPE put_Volume(long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Volume(long*) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Balance(long) override FAKE_NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Balance(long*) override FAKE_NOT_BUILT

 private:
  // Starts at 1 for the creator, so `new` must be matched by one Release.
  long refs_ = 1;
};

// Takes the place of the system's object creation. Any class other than the filter graph is
// answered as if it were not registered.
HRESULT CreateFakeGraph(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  if (clsid != CLSID_FilterGraph) return REGDB_E_CLASSNOTREG;
  FakeGraph* g = new FakeGraph();
  HRESULT hr = g->QueryInterface(iid, out);
  // Gives up the creator's reference. After a successful query the count went 1, 2, 1 and the
  // caller holds the only one; after a failed query it drops to 0 and the graph frees itself.
  g->Release();
  return hr;
}

struct GraphBackEnd : ::testing::Test {
  HRESULT (*saved)(REFCLSID, REFIID, void**) = nullptr;
  // An arbitrary value, not a real window. The fake graph only records it, so that a test can
  // compare it with what it passed in.
  const HWND owner = (HWND)(uintptr_t)0x4242;
  void SetUp() override {
    saved = g_CreateMovieGraphObject;
    g_CreateMovieGraphObject = CreateFakeGraph;
    // Script and counters are global, so each test starts by clearing what the one before it left.
    g_script = GraphScript();
    g_seen = GraphSeen();
  }
  void TearDown() override {
    // Runs even when a test stopped early at a failed ASSERT. The count is then checked for every
    // test of this fixture, so any interface left unreleased is reported.
    TeardownMovieGraph();
    EXPECT_EQ(g_seen.alive, 0);
    g_CreateMovieGraphObject = saved;
  }
  // The arguments are the same for every play, so a difference in the outcome comes from g_script
  // alone.
  int Play() { return PlayMovieGraph(owner, L"movie\\op.mpg", {0, 0, 64, 48}, 256, false); }
};

// A play that fails part-way leaves no graph alive and no video window
// shown; one that plays keeps both until its teardown. Each case is a full
// cycle, counted afterwards.
TEST_F(GraphBackEnd, FailedPlaysLeaveNothingBehind) {
  struct Case { HRESULT render, notify, run; int result; };
  // Each failing row breaks one step while the others succeed, and each step has its own result:
  // -100 for rendering, -107 for the event notification, -108 for the run.
  const Case cases[] = {{VFW_E_UNSUPPORTED_STREAM, S_OK, S_OK, -100},
                        {S_OK, E_FAIL, S_OK, -107},
                        {S_OK, S_OK, E_FAIL, -108},
                        {S_OK, S_OK, S_OK, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    g_script = GraphScript();
    g_script.render = c.render;
    g_script.notify = c.notify;
    g_script.run = c.run;
    g_seen = GraphSeen();
    EXPECT_EQ(Play(), c.result);
    if (c.result == 0) {
      // One graph exactly: the control, event, window and audio interfaces must all come from the
      // same object and not from separate creations.
      EXPECT_EQ(g_seen.alive, 1);
      EXPECT_TRUE(g_seen.visible);
      EXPECT_EQ(g_seen.owner, (OAHWND)owner);
      // Only the play that worked is torn down here. After a failed one the checks below run
      // directly, so the play itself must have cleaned up.
      TeardownMovieGraph();
    }
    EXPECT_EQ(g_seen.alive, 0);
    EXPECT_FALSE(g_seen.visible) << "the video window is still shown";
    EXPECT_EQ(g_seen.owner, (OAHWND)0) << "the video window is still our child";
    // Nothing is left for a later teardown or poll to touch.
    TeardownMovieGraph();
    EXPECT_EQ(PollMovieGraphEvents(), 0);
  }
}

// The events that end the movie (its end, the user's abort, an abort on an
// error such as a decoder's) tear the graph down and say so; the others
// leave it playing. Every event's parameters are freed.
TEST_F(GraphBackEnd, EventsThatEndTheMovie) {
  struct Case { long code; int ended; };
  const Case cases[] = {{EC_COMPLETE, 1},  {EC_USERABORT, 1}, {EC_ERRORABORT, 1}, {EC_ERRORABORTEX, 1},
                        {EC_PAUSED, 0},    {EC_CLOCK_CHANGED, 0}};
  // The TeardownMovieGraph at the end of each pass is what allows g_seen to be reset at the start
  // of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_script = GraphScript();
    g_seen = GraphSeen();
    ASSERT_EQ(Play(), 0);
    // Filled after the play has succeeded. The harmless EC_PAUSED comes first, so a poll that
    // stopped at its first event would miss the deciding one behind it.
    g_script.events = {EC_PAUSED, c.code};
    EXPECT_EQ(PollMovieGraphEvents(), c.ended);
    // Both events must be taken by the single poll above, and both freed, including the one that
    // tears the graph down.
    EXPECT_EQ(g_seen.eventsTaken, 2);
    EXPECT_EQ(g_seen.eventsFreed, 2);
    EXPECT_EQ(g_seen.alive, c.ended ? 0 : 1);
    EXPECT_EQ(g_seen.visible, !c.ended);
    // Frees the graph in the cases that go on playing. Where the event already ended the movie,
    // this second teardown must do no harm.
    TeardownMovieGraph();
    EXPECT_EQ(g_seen.alive, 0);
  }
}

// ---------------------------------------------------------------- Flash stand-in

// The stand-in control made from its DLL directly (its class factory), the
// way ATL makes it in the program.
struct StandIn {
  HMODULE module = nullptr;
  IShockwaveFlash* flash = nullptr;
  // Every failure returns early and leaves `flash` null, so a test has to check it before use. The
  // destructor copes with either member being null.
  explicit StandIn(const std::string& dll) {
    module = LoadLibraryA(dll.c_str());
    if (!module) return;
    // The calling convention in this cast has to match the DLL's export; on 32-bit Windows a
    // mismatch would corrupt the stack.
    auto get = (HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**))(void*)GetProcAddress(module, "DllGetClassObject");
    IClassFactory* factory = nullptr;
    if (!get || FAILED(get(kShockwaveFlashClsid, IID_IClassFactory, (void**)&factory))) return;
    factory->CreateInstance(nullptr, kShockwaveFlashIid, (void**)&flash);
    // The factory is needed only for the creation; the control holds its own reference and lives
    // on.
    factory->Release();
  }
  ~StandIn() {
    // The control goes before its DLL, because the code of its Release lies in that module and
    // would be unmapped after FreeLibrary.
    if (flash) flash->Release();
    if (module) FreeLibrary(module);
  }
};

std::wstring Wide(const std::string& s) {
  // One wide character per byte plus one for the terminator is always enough, since no ANSI code
  // page turns a byte into more than one.
  std::wstring w(s.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], (int)w.size());
  // With a length of -1 the returned count includes the terminator: "abc" gives 4 and is cut to 3.
  // A failed conversion gives 0 and ends as an empty string.
  w.resize(n > 0 ? (size_t)n - 1 : 0);
  return w;
}

// GetVariable answers values of any length, whole; a variable the movie
// never set is not found.
TEST(FlashStandIn, VariablesOfAnyLength) {
  TempDir dir;
  StandIn control(BuildBinDir() + "\\QxFlashStandIn.dll");
  ASSERT_NE(control.flash, nullptr);
  // 510, 511 and 512 lie around the point where text and terminator just fill 512 characters; 1
  // and 5000 are the far ends.
  for (size_t length : {1u, 510u, 511u, 512u, 600u, 5000u}) {
    SCOPED_TRACE(length);
    // Each added digit depends on its position, so length 5 would be "91234". A cut, shifted or
    // repeated piece therefore differs in content and not only in length.
    std::string text = "9";
    while (text.size() < length) text += (char)('0' + text.size() % 10);
    SwfRecipe recipe;
    recipe.frames = 3;
    recipe.assignments = {{0, "quelixe", text, false, 0}};
    std::vector<uint8_t> swf = MakeSwf(recipe);
    // Every length reuses the same path and the same control, so put_Movie must read the file
    // again and replace the value of the movie loaded before.
    const std::string path = dir.Join("long.swf");
    ASSERT_TRUE(WriteFileBytes(path, std::string(swf.begin(), swf.end())));
    BSTR movie = SysAllocString(Wide(path).c_str());
    ASSERT_EQ(control.flash->put_Movie(movie), S_OK);
    // The caller keeps ownership of a BSTR passed in and frees it after the call.
    SysFreeString(movie);
    BSTR name = SysAllocString(L"quelixe");
    BSTR value = nullptr;
    ASSERT_EQ(control.flash->GetVariable(name, &value), S_OK);
    ASSERT_NE(value, nullptr);
    // SysStringLen reads the stored length and doesn't search for a terminator, so the size and
    // the content are compared in full.
    EXPECT_EQ(SysStringLen(value), text.size());
    EXPECT_EQ(std::wstring(value, SysStringLen(value)), Wide(text));
    // A BSTR returned through an out parameter belongs to the caller.
    SysFreeString(value);
    SysFreeString(name);
    name = SysAllocString(L"other");
    // Reset to null, because the old pointer was just freed and the check below demands that a
    // failed lookup leaves nothing to free.
    value = nullptr;
    EXPECT_EQ(control.flash->GetVariable(name, &value), E_FAIL);
    EXPECT_EQ(value, nullptr);
    SysFreeString(name);
  }
}

// A movie whose header says 0 frames a second plays on at the default rate
// instead of staying at its first frame.
TEST(FlashStandIn, FrameRateZeroPlays) {
  TempDir dir;
  StandIn control(BuildBinDir() + "\\QxFlashStandIn.dll");
  ASSERT_NE(control.flash, nullptr);
  SwfRecipe recipe;
  // At 12 frames a second 100 frames last more than 8 seconds, so the movie can't reach its end
  // during the short sleep.
  recipe.frames = 100;
  recipe.frameRate = 0;
  std::vector<uint8_t> swf = MakeSwf(recipe);
  const std::string path = dir.Join("still.swf");
  ASSERT_TRUE(WriteFileBytes(path, std::string(swf.begin(), swf.end())));
  BSTR movie = SysAllocString(Wide(path).c_str());
  ASSERT_EQ(control.flash->put_Movie(movie), S_OK);
  SysFreeString(movie);
  // Real time has to pass here: 0.4 s at 12 a second is 4.8 frames. The lower limit of 3 leaves
  // room for a late start, and there is no upper limit because a busy machine may sleep longer.
  Sleep(400);
  long frame = 0;
  ASSERT_EQ(control.flash->CurrentFrame(&frame), S_OK);
  // 12 a second: about 4-5 frames in 0.4 s (more on a slow machine).
  EXPECT_GE(frame, 3);
  // Starts as false so that a call which succeeds without writing its answer fails the check.
  VARIANT_BOOL playing = VARIANT_FALSE;
  ASSERT_EQ(control.flash->get_Playing(&playing), S_OK);
  EXPECT_EQ(playing, VARIANT_TRUE);
}

}  // namespace
