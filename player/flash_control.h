// CFlashControl: the windowed ActiveX control that plays movies with
// CSwfPlayer. One object serves every interface a control container asks
// for; the event connection point is a small object of its own.
#pragma once

#include "player/flash_interface.h"
#include "player/swf_player.h"

#include <string>
#include <utility>
#include <vector>

// Declared ahead so the control can hold a pointer to its connection point without this header
// including that class's definition.
class CFlashConnectionPoint;

// Module-wide object and lock counts for DllCanUnloadNow.
void ModuleAddRef();
void ModuleRelease();
HINSTANCE ModuleInstance();

// Type information built in memory from the member table: the coclass with
// its default (dual) and source interfaces, and the dispatch half of the
// dual interface, which IDispatch::GetTypeInfo hands out.
HRESULT BuildControlTypeInfo(ITypeInfo** coclass, ITypeInfo** dispatch);
// The members as the vtable half of the dual interface declares them.
HRESULT DescribeDualMembers(ICreateTypeInfo* info);

// Every interface is a base of this one object, so a pointer to any of them reaches the same
// object and the same m_refs. IOleInPlaceObject and IOleInPlaceActiveObject both derive from
// IOleWindow, so the single GetWindow and ContextSensitiveHelp below override it for both.
// IOleObject and IViewObject2 each have a GetExtent, and the two are told apart only by their
// parameter lists.
class CFlashControl final : public IShockwaveFlash,
                      public IOleObject,
                      public IOleInPlaceObject,
                      public IOleInPlaceActiveObject,
                      public IOleControl,
                      public IViewObjectEx,
                      public IPersistStreamInit,
                      public IProvideClassInfo2,
                      public IConnectionPointContainer {
public:
    CFlashControl();
    // Copying is removed because a COM object has one identity and one reference count, and a copy
    // would duplicate the raw interface pointers held below.
    CFlashControl(const CFlashControl&) = delete;
    CFlashControl& operator=(const CFlashControl&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    // Only index 0 exists; it is the dispatch half of the dual interface.
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // IShockwaveFlash
    STDMETHODIMP get_ReadyState(long* state) override;
    STDMETHODIMP get_TotalFrames(long* frames) override;
    STDMETHODIMP get_Playing(VARIANT_BOOL* playing) override;
    STDMETHODIMP put_Playing(VARIANT_BOOL playing) override;
    STDMETHODIMP get_Quality(int* quality) override;
    STDMETHODIMP put_Quality(int quality) override;
    STDMETHODIMP get_ScaleMode(int* mode) override;
    STDMETHODIMP put_ScaleMode(int mode) override;
    STDMETHODIMP get_AlignMode(int* mode) override;
    STDMETHODIMP put_AlignMode(int mode) override;
    STDMETHODIMP get_BackgroundColor(long* colour) override;
    STDMETHODIMP put_BackgroundColor(long colour) override;
    STDMETHODIMP get_Loop(VARIANT_BOOL* loop) override;
    STDMETHODIMP put_Loop(VARIANT_BOOL loop) override;
    STDMETHODIMP get_Movie(BSTR* path) override;
    STDMETHODIMP put_Movie(BSTR path) override;
    STDMETHODIMP get_FrameNum(long* frame) override;
    STDMETHODIMP put_FrameNum(long frame) override;
    STDMETHODIMP SetZoomRect(long left, long top, long right, long bottom) override;
    STDMETHODIMP Zoom(int factor) override;
    STDMETHODIMP Pan(long x, long y, int mode) override;
    STDMETHODIMP Play() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Back() override;
    STDMETHODIMP Forward() override;
    STDMETHODIMP Rewind() override;
    STDMETHODIMP StopPlay() override;
    STDMETHODIMP GotoFrame(long frame) override;
    STDMETHODIMP CurrentFrame(long* frame) override;
    STDMETHODIMP IsPlaying(VARIANT_BOOL* playing) override;
    STDMETHODIMP PercentLoaded(long* percent) override;
    STDMETHODIMP FrameLoaded(long frame, VARIANT_BOOL* loaded) override;
    STDMETHODIMP FlashVersion(long* version) override;
    STDMETHODIMP get_WMode(BSTR* mode) override;
    STDMETHODIMP put_WMode(BSTR mode) override;
    STDMETHODIMP get_SAlign(BSTR* align) override;
    STDMETHODIMP put_SAlign(BSTR align) override;
    STDMETHODIMP get_Menu(VARIANT_BOOL* menu) override;
    STDMETHODIMP put_Menu(VARIANT_BOOL menu) override;
    STDMETHODIMP get_Base(BSTR* base) override;
    STDMETHODIMP put_Base(BSTR base) override;
    STDMETHODIMP get_Scale(BSTR* scale) override;
    STDMETHODIMP put_Scale(BSTR scale) override;
    STDMETHODIMP get_DeviceFont(VARIANT_BOOL* deviceFont) override;
    STDMETHODIMP put_DeviceFont(VARIANT_BOOL deviceFont) override;
    STDMETHODIMP get_EmbedMovie(VARIANT_BOOL* embed) override;
    STDMETHODIMP put_EmbedMovie(VARIANT_BOOL embed) override;
    STDMETHODIMP get_BGColor(BSTR* colour) override;
    STDMETHODIMP put_BGColor(BSTR colour) override;
    STDMETHODIMP get_Quality2(BSTR* quality) override;
    STDMETHODIMP put_Quality2(BSTR quality) override;
    STDMETHODIMP LoadMovie(int layer, BSTR url) override;
    STDMETHODIMP TGotoFrame(BSTR target, long frame) override;
    STDMETHODIMP TGotoLabel(BSTR target, BSTR label) override;
    STDMETHODIMP TCurrentFrame(BSTR target, long* frame) override;
    STDMETHODIMP TCurrentLabel(BSTR target, BSTR* label) override;
    STDMETHODIMP TPlay(BSTR target) override;
    STDMETHODIMP TStopPlay(BSTR target) override;
    STDMETHODIMP SetVariable(BSTR name, BSTR value) override;
    STDMETHODIMP GetVariable(BSTR name, BSTR* value) override;
    STDMETHODIMP TSetProperty(BSTR target, int property, BSTR value) override;
    STDMETHODIMP TGetProperty(BSTR target, int property, BSTR* value) override;
    STDMETHODIMP TCallFrame(BSTR target, int frame) override;
    STDMETHODIMP TCallLabel(BSTR target, BSTR label) override;
    STDMETHODIMP TSetPropertyNum(BSTR target, int property, double value) override;
    STDMETHODIMP TGetPropertyNum(BSTR target, int property, double* value) override;
    STDMETHODIMP get_SWRemote(BSTR* remote) override;
    STDMETHODIMP put_SWRemote(BSTR remote) override;
    STDMETHODIMP get_FlashVars(BSTR* vars) override;
    STDMETHODIMP put_FlashVars(BSTR vars) override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
    STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
    STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT rect) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP Update() override;
    STDMETHODIMP IsUpToDate() override;
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override;
    STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
    STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
    STDMETHODIMP EnableModeless(BOOL enable) override;

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
    STDMETHODIMP OnMnemonic(MSG* msg) override;
    STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
    STDMETHODIMP FreezeEvents(BOOL freeze) override;

    // IViewObject, IViewObject2, IViewObjectEx
    STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDC, HDC dc,
                      LPCRECTL bounds, LPCRECTL windowBounds, BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR),
                      ULONG_PTR contArg) override;
    STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDC,
                             LOGPALETTE** colours) override;
    STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
    STDMETHODIMP Unfreeze(DWORD freeze) override;
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
    STDMETHODIMP GetRect(DWORD aspect, LPRECTL rect) override;
    STDMETHODIMP GetViewStatus(DWORD* status) override;
    STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT point, LONG closeHint, DWORD* result) override;
    STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG closeHint, DWORD* result) override;
    STDMETHODIMP GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDC,
                                  DVEXTENTINFO* info, LPSIZEL size) override;

    // IPersist, IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPSTREAM stream) override;
    STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew() override;

    // IProvideClassInfo, IProvideClassInfo2
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // Static because a Win32 window procedure is a plain function with no object pointer of its
    // own.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Static: a window class belongs to the module rather than to any one control.
    static bool RegisterWindowClass();
    static void UnregisterWindowClass();

private:
    // Private, so outside code can neither delete the object nor create one on the stack; its end
    // has to come from inside the class.
    ~CFlashControl();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT ActivateInPlace(IOleClientSite* site, HWND parent, LPCRECT rect);
    HRESULT LoadMovieFile(const std::wstring& path);
    HRESULT LoadMovieBytes(const std::vector<uint8_t>& bytes);
    void AfterPlayerCall(bool inOwnMessage = false);  // repaint and deliver queued events
    void FireQueuedEvents();
    void UpdateViewport();
    void StartTimer();
    void OnMenuCommand(UINT command);
    void ShowInformation();
    void ShowContextMenu(int32_t screenX, int32_t screenY);
    std::string ToMovieText(BSTR text) const;
    BSTR FromMovieText(const std::string& text) const;
    void PaintInto(HDC dc, const RECT& bounds);

    // Starts at one because the creator holds the first reference, so no AddRef is needed right
    // after construction.
    LONG m_refs = 1;
    CSwfPlayer m_player;
    // The connection point stores this control only as an uncounted back pointer, so it never
    // keeps the control alive.
    CFlashConnectionPoint* m_events;
    // Each entry is a pair of strings waiting to be sent. Entries are queued rather than fired
    // immediately, and FireQueuedEvents delivers them.
    std::vector<std::pair<std::string, std::string>> m_queuedEvents;
    bool m_firing = false;
    bool m_deliveryPosted = false;
    // Container interfaces stay null until the container supplies them.
    IOleClientSite* m_site = nullptr;
    IOleInPlaceSite* m_inPlaceSite = nullptr;
    IOleAdviseHolder* m_adviseHolder = nullptr;
    IAdviseSink* m_viewSink = nullptr;
    // Holds what SetAdvise last asked for, so GetAdvise can report it together with m_viewSink.
    DWORD m_viewAspects = 0, m_viewFlags = 0;
    HWND m_window = nullptr;
    RECT m_position = {0, 0, 0, 0};
    // At 96 pixels per inch and 2540 HIMETRIC per inch, 550 × 2540 / 96 = 14552.08 and 400 × 2540
    // / 96 = 10583.3, which round down to these values.
    SIZEL m_extent = {14552, 10583};  // HIMETRIC of 550 x 400 pixels
    CSwfSurface m_surface;
    bool m_freezeEvents = false;

    // Properties kept as the caller set them.
    std::wstring m_movie, m_wmode = L"Window", m_salign, m_base, m_swRemote, m_flashVars;
    // The text form of the quality starts at High and is kept apart from the integer Quality
    // property.
    std::wstring m_quality2 = L"High";
    // A new control starts with autoplay and the menu on, and with device fonts and embedding off.
    bool m_autoPlay = true, m_menu = true, m_deviceFont = false, m_embedMovie = false;
    int m_scaleMode = 0, m_alignMode = 0;
    long m_backgroundColor = -1;
};
