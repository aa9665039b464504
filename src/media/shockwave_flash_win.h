// The Shockwave Flash control's class id and its IShockwaveFlash interface
// as far as the engine calls it (every method before GetVariable, in the
// control's order), shared by the engine's host and our stand-in control.
#pragma once
#include <windows.h>
#include <oaidl.h>

// {d27cdb6e-ae6d-11cf-96b8-444553540000}
static const CLSID kShockwaveFlashClsid = {0xd27cdb6e, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The same class id as kShockwaveFlashClsid, in the braced text form that registry keys and
// CLSIDFromString use. Nothing ties the two together at compile time, so a change to one must be
// made in the other.
static const wchar_t kShockwaveFlashClsidText[] = L"{d27cdb6e-ae6d-11cf-96b8-444553540000}";
// {d27cdb6c-ae6d-11cf-96b8-444553540000}
static const IID kShockwaveFlashIid = {0xd27cdb6c, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Calls go through the COM vtable by position, so the order of declaration is the contract and the
// names serve only C++ callers. IUnknown takes slots 0 to 2 and IDispatch 3 to 6, which puts
// get_ReadyState at 7 and GetVariable at 66. Removing, inserting or swapping a line makes later
// calls land in another method with the wrong arguments, so a method nobody calls must still keep
// its line.
struct IShockwaveFlash : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_ReadyState(long* state) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TotalFrames(long* frames) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Playing(VARIANT_BOOL* playing) = 0;
  // VARIANT_BOOL is a 16-bit type whose true value is VARIANT_TRUE (-1), not 1, so a C++ bool
  // should be converted before it is passed.
  virtual HRESULT STDMETHODCALLTYPE put_Playing(VARIANT_BOOL playing) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Quality(int* quality) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Quality(int quality) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ScaleMode(int* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ScaleMode(int mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AlignMode(int* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AlignMode(int mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BackgroundColor(long* colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BackgroundColor(long colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Loop(VARIANT_BOOL* loop) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Loop(VARIANT_BOOL loop) = 0;
  // By the COM rules a BSTR returned through a pointer belongs to the caller, who frees it with
  // SysFreeString; one passed in, as to put_Movie, stays the caller's. A BSTR carries its length
  // in front of the text, so a plain wide literal cannot take its place.
  virtual HRESULT STDMETHODCALLTYPE get_Movie(BSTR* path) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Movie(BSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FrameNum(long* frame) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FrameNum(long frame) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetZoomRect(long left, long top, long right, long bottom) = 0;
  virtual HRESULT STDMETHODCALLTYPE Zoom(int factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE Pan(long x, long y, int mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE Play() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Back() = 0;
  virtual HRESULT STDMETHODCALLTYPE Forward() = 0;
  virtual HRESULT STDMETHODCALLTYPE Rewind() = 0;
  virtual HRESULT STDMETHODCALLTYPE StopPlay() = 0;
  virtual HRESULT STDMETHODCALLTYPE GotoFrame(long frame) = 0;
  virtual HRESULT STDMETHODCALLTYPE CurrentFrame(long* frame) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPlaying(VARIANT_BOOL* playing) = 0;
  virtual HRESULT STDMETHODCALLTYPE PercentLoaded(long* percent) = 0;
  virtual HRESULT STDMETHODCALLTYPE FrameLoaded(long frame, VARIANT_BOOL* loaded) = 0;
  virtual HRESULT STDMETHODCALLTYPE FlashVersion(long* version) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WMode(BSTR* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WMode(BSTR mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SAlign(BSTR* align) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SAlign(BSTR align) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Menu(VARIANT_BOOL* menu) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Menu(VARIANT_BOOL menu) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Base(BSTR* base) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Base(BSTR base) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Scale(BSTR* scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Scale(BSTR scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeviceFont(VARIANT_BOOL* font) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DeviceFont(VARIANT_BOOL font) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EmbedMovie(VARIANT_BOOL* embed) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EmbedMovie(VARIANT_BOOL embed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BGColor(BSTR* colour) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BGColor(BSTR colour) = 0;
  // Returns text where get_Quality returns an int. The separate name matters: MSVC groups
  // overloads of one name together in the vtable, so sharing a name would move slots.
  virtual HRESULT STDMETHODCALLTYPE get_Quality2(BSTR* quality) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Quality2(BSTR quality) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadMovie(int layer, BSTR url) = 0;
  virtual HRESULT STDMETHODCALLTYPE TGotoFrame(BSTR target, long frame) = 0;
  virtual HRESULT STDMETHODCALLTYPE TGotoLabel(BSTR target, BSTR label) = 0;
  virtual HRESULT STDMETHODCALLTYPE TCurrentFrame(BSTR target, long* frame) = 0;
  virtual HRESULT STDMETHODCALLTYPE TCurrentLabel(BSTR target, BSTR* label) = 0;
  virtual HRESULT STDMETHODCALLTYPE TPlay(BSTR target) = 0;
  virtual HRESULT STDMETHODCALLTYPE TStopPlay(BSTR target) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVariable(BSTR name, BSTR value) = 0;
  // Slot 66, the last that can be called through this declaration. A further method can only be
  // added below this line.
  virtual HRESULT STDMETHODCALLTYPE GetVariable(BSTR name, BSTR* value) = 0;
};
