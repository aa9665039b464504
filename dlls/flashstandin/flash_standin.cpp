// Our stand-in for the Shockwave Flash control, for the engine's Flash
// tests where no Flash control exists. It is an in-process COM server of
// the control's class id that ATL can host (IOleObject) and the engine can
// drive (IShockwaveFlash). What it does: reads the SWF file named by
// put_Movie (its public header and simple root-variable actions, see
// swf_movie.h), reports the total frames, plays once from the first frame
// to the last by the clock at the movie's frame rate (then it stops and
// reports not playing), answers the current frame and the variables set up
// to it. What it does not: draw anything (its site's window stays as the
// host painted it), run any other action, loop, stream, or answer the rest
// of the interface (E_NOTIMPL).
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <oleauto.h>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "media/shockwave_flash_win.h"
#include "swf_movie.h"

namespace {

// Serves one COM class from this DLL: the exported entry points hand out a static factory, the
// factory makes control objects, and a control keeps one parsed movie with a playback position. No
// timer or thread moves that position; calls that report the frame, the playing state or a
// variable first work it out from the tick count. put_Movie has to load a movie before frames or
// variables mean anything. The object and lock counts are shared by the whole DLL and decide when
// it may unload.
HMODULE g_module = nullptr;
LONG g_objects = 0;
LONG g_locks = 0;

// A missing, empty or partly read file, or one of 256 MB or more, ends the same way: out is empty
// and the result false. The limit also keeps the size within the DWORD that ReadFile takes.
bool ReadWholeFile(const wchar_t* path, std::vector<uint8_t>* out) {
  out->clear();
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (256 << 20)) {
    out->resize((size_t)size.QuadPart);
    DWORD got = 0;
    if (!ReadFile(f, out->data(), (DWORD)out->size(), &got, nullptr) || got != out->size()) out->clear();
  }
  CloseHandle(f);
  return !out->empty();
}

// A BSTR name in the ANSI code page, at any length ("" when it cannot be).
std::string Narrow(const wchar_t* name) {
  // With a length of -1 the count includes the terminating zero, so 1 means an empty name and 0 a
  // failure. For "score" n is 6, and the string is cut back to 5 at the end.
  int n = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out((size_t)n, '\0');
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, &out[0], n, nullptr, nullptr) != n) return std::string();
  out.resize((size_t)n - 1);
  return out;
}

#define NOT_BUILT { return E_NOTIMPL; }

// Both bases derive from IUnknown, and one set of reference methods serves them with a single
// count. The playback fields have no lock: the server registers as Apartment, so COM brings calls
// to the thread the object lives on.
class StandInControl : public IShockwaveFlash, public IOleObject {
 public:
  StandInControl() { InterlockedIncrement(&g_objects); }
  virtual ~StandInControl() {
    if (site_) site_->Release();
    InterlockedDecrement(&g_objects);
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown has to give the same pointer each time, because COM compares it to tell whether two
    // interfaces belong to one object. The casts matter, as each base sits at its own address
    // within the control.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kShockwaveFlashIid)
      *out = static_cast<IShockwaveFlash*>(this);
    else if (iid == IID_IOleObject)
      *out = static_cast<IOleObject*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ no longer exists after the delete.
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return (ULONG)n;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override NOT_BUILT

  // IShockwaveFlash: what the engine calls.
  HRESULT STDMETHODCALLTYPE get_ReadyState(long* state) override {
    if (!state) return E_POINTER;
    *state = loaded_ ? 4 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TotalFrames(long* frames) override {
    if (!frames) return E_POINTER;
    *frames = loaded_ ? movie_.frameCount : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Playing(VARIANT_BOOL* playing) override {
    if (!playing) return E_POINTER;
    // Has to come before the answer: this call is what notices that the last frame was reached and
    // clears playing_.
    Advance();
    *playing = playing_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Playing(VARIANT_BOOL playing) override { return playing ? Play() : StopPlay(); }
  HRESULT STDMETHODCALLTYPE put_Movie(BSTR path) override {
    std::vector<uint8_t> bytes;
    // The old play ends before the load, because Play calls Advance, which would otherwise move
    // the new movie on from the old start tick.
    playing_ = false;
    frame_ = 0;
    // Stops at the first failure: a null path, an unreadable file or data that ReadSwfMovie
    // refuses. The method still returns S_OK, so a caller sees a failed load as ready state 0 and
    // 0 total frames.
    loaded_ = path && ReadWholeFile(path, &bytes) && ReadSwfMovie(bytes.data(), bytes.size(), &movie_) == 0;
    // If the file could not be read, movie_ still holds the previous movie, so it is cleared to
    // agree with loaded_.
    if (!loaded_) movie_ = SwfMovie();
    // A movie starts playing as soon as it is loaded.
    if (loaded_) Play();
    return S_OK;
  }
  // Sets a new anchor, the frame and tick that Advance counts from. With no movie, or one of no
  // frames, it does nothing and reports success.
  HRESULT STDMETHODCALLTYPE Play() override {
    if (!loaded_ || movie_.frameCount == 0) return S_OK;
    // If the movie is already playing, this brings frame_ up to now, so that a second Play goes on
    // from the present frame.
    Advance();
    // A play from the last frame would end at once, so it starts over: of 10 frames, frame 9 goes
    // back to 0 while frame 8 goes on from 8.
    if (frame_ + 1 >= movie_.frameCount) frame_ = 0;
    startFrame_ = frame_;
    startTick_ = GetTickCount();
    playing_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return StopPlay(); }
  HRESULT STDMETHODCALLTYPE StopPlay() override {
    // Settles frame_ at the moment of the stop; a later Play resumes from there.
    Advance();
    playing_ = false;
    return S_OK;
  }
  // Leaves playing_ alone: a running movie goes on from frame 0, a stopped one waits there.
  HRESULT STDMETHODCALLTYPE Rewind() override {
    frame_ = 0;
    startFrame_ = 0;
    startTick_ = GetTickCount();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GotoFrame(long frame) override {
    if (!loaded_ || frame < 0 || frame >= (long)movie_.frameCount) return E_INVALIDARG;
    // Frame and anchor move together. With only frame_ set, the next Advance during play would go
    // back to the old course.
    frame_ = startFrame_ = (uint32_t)frame;
    startTick_ = GetTickCount();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CurrentFrame(long* frame) override {
    if (!frame) return E_POINTER;
    Advance();
    *frame = (long)frame_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsPlaying(VARIANT_BOOL* playing) override { return get_Playing(playing); }
  HRESULT STDMETHODCALLTYPE GetVariable(BSTR name, BSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (!loaded_ || !name) return E_FAIL;
    Advance();
    std::string narrow = Narrow(name);
    std::string text;
    if (narrow.empty() || !SwfVariableAt(movie_, narrow, frame_, &text)) return E_FAIL;
    // Values of any length: the text is converted at its own size.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0);
    // A count of 0 is right for empty text and an error for any other. A variable set to an empty
    // string thus gives an empty BSTR, not null.
    if (n < 0 || (n == 0 && !text.empty())) return E_FAIL;
    *value = SysAllocStringLen(nullptr, (UINT)n);
    // SysAllocStringLen adds the terminator itself, so just the n characters are written. The
    // caller frees the string.
    if (*value && n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), *value, n);
    return *value ? S_OK : E_OUTOFMEMORY;
  }

  // IShockwaveFlash: the rest is not built.
  HRESULT STDMETHODCALLTYPE get_Quality(int*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Quality(int) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_ScaleMode(int*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_ScaleMode(int) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_AlignMode(int*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_AlignMode(int) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_BackgroundColor(long*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_BackgroundColor(long) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Loop(VARIANT_BOOL*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Loop(VARIANT_BOOL) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Movie(BSTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_FrameNum(long*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_FrameNum(long) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE SetZoomRect(long, long, long, long) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE Zoom(int) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE Pan(long, long, int) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE Back() override NOT_BUILT
  HRESULT STDMETHODCALLTYPE Forward() override NOT_BUILT
  HRESULT STDMETHODCALLTYPE PercentLoaded(long*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE FrameLoaded(long, VARIANT_BOOL*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE FlashVersion(long*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_WMode(BSTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_WMode(BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_SAlign(BSTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_SAlign(BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Menu(VARIANT_BOOL*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Menu(VARIANT_BOOL) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Base(BSTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Base(BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Scale(BSTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Scale(BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_DeviceFont(VARIANT_BOOL*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_DeviceFont(VARIANT_BOOL) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_EmbedMovie(VARIANT_BOOL*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_EmbedMovie(VARIANT_BOOL) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_BGColor(BSTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_BGColor(BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE get_Quality2(BSTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE put_Quality2(BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE LoadMovie(int, BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE TGotoFrame(BSTR, long) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE TGotoLabel(BSTR, BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE TCurrentFrame(BSTR, long*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE TCurrentLabel(BSTR, BSTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE TPlay(BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE TStopPlay(BSTR) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE SetVariable(BSTR, BSTR) override NOT_BUILT

  // IOleObject: enough for ATL to site and activate the control.
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
    // The new site is referenced before the old one is released, so that setting the same site
    // again cannot drop its last reference in between. A null site just detaches.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD) override {
    playing_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* id) override {
    if (!id) return E_POINTER;
    *id = kShockwaveFlashClsid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override NOT_BUILT
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override NOT_BUILT

 private:
  // Moves the frame on by the time since the play began; the last frame
  // ends the play.
  void Advance() {
    if (!playing_ || movie_.frameRate <= 0) return;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // is 0x200, or 512 ms.
    double elapsed = (double)(GetTickCount() - startTick_) / 1000.0;
    // Counted from the anchor each time, not added to frame_, so fractions of a frame are not lost
    // between calls. From frame 3 at 12 frames a second, 500 ms gives 3 + 0.5 * 12 = 9.
    double frame = startFrame_ + elapsed * movie_.frameRate;
    uint32_t last = movie_.frameCount ? movie_.frameCount - 1u : 0u;
    // Play ends on reaching the last frame, not after its duration: 10 frames at 12 a second,
    // started from frame 0, stop after 9 / 12 = 0.75 s.
    if (frame >= last) {
      frame_ = last;
      playing_ = false;
    } else {
      frame_ = (uint32_t)frame;
    }
  }

  LONG refs_ = 1;
  IOleClientSite* site_ = nullptr;
  SwfMovie movie_;
  bool loaded_ = false;
  bool playing_ = false;
  // frame_ is the position as last worked out; startFrame_ is the position at startTick_, so those
  // two have to be set as a pair.
  uint32_t frame_ = 0, startFrame_ = 0;
  DWORD startTick_ = 0;
};

// The one instance is a static of the DLL, so AddRef and Release return fixed numbers and nothing
// is ever freed.
class StandInFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    StandInControl* c = new (std::nothrow) StandInControl();
    if (!c) return E_OUTOFMEMORY;
    // The object starts with one reference. On success the query adds the caller's, and Release
    // leaves just that one; on failure Release destroys the object.
    HRESULT hr = c->QueryInterface(iid, out);
    c->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) InterlockedIncrement(&g_locks);
    else InterlockedDecrement(&g_locks);
    return S_OK;
  }
};
StandInFactory g_factory;

const char kClassKey[] = "CLSID\\{d27cdb6e-ae6d-11cf-96b8-444553540000}";

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // DllRegisterServer needs this handle: with a null one, GetModuleFileNameA would name the
    // program instead of the DLL.
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != kShockwaveFlashClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

// Registers this file as the control's in-process server under
// HKEY_CLASSES_ROOT: only the tests call it, in their own Wine prefix.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(g_module, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut, and a cut path must not be registered.
  if (n == 0 || n >= MAX_PATH) return SELFREG_E_CLASS;
  char key[256];
  std::snprintf(key, sizeof key, "%s\\InprocServer32", kClassKey);
  HKEY k;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  static const char kModel[] = "Apartment";
  // The size of a REG_SZ value includes the terminating zero: n + 1 here, and 10 bytes for the
  // nine letters of kModel.
  LONG a = RegSetValueExA(k, nullptr, 0, REG_SZ, (const BYTE*)path, n + 1);
  LONG b = RegSetValueExA(k, "ThreadingModel", 0, REG_SZ, (const BYTE*)kModel, sizeof kModel);
  RegCloseKey(k);
  return a == ERROR_SUCCESS && b == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  // Removes the InprocServer32 subkey as well. A key that is already gone counts as success, so
  // the call can be repeated.
  LONG r = RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
