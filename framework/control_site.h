// Control containment: a site that creates an ActiveX control (from the
// registry by class id, or from a library file through its
// DllGetClassObject), activates it in place in a window, answers its
// ambient properties and hears its events by dispatch id. A library file
// stays loaded while a control made from it lives.
#pragma once

#include <ole2.h>
#include <olectl.h>
#include <windows.h>

#include <functional>
#include <map>

// The sink of a control's event interface: events are routed by dispatch id.
class CEventSink : public IDispatch {
public:
    using Handler = std::function<void(DISPPARAMS* parameters)>;
    ~CEventSink() { Disconnect(); }

    void On(DISPID id, Handler handler) { m_handlers[id] = std::move(handler); }
    // Connects to the control's default source interface, or to events when given.
    HRESULT Connect(IUnknown* control, const IID* events = nullptr);
    void Disconnect();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override { return --m_references; }  // owned by its site
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    std::map<DISPID, Handler> m_handlers;
    IConnectionPoint* m_point = nullptr;
    DWORD m_cookie = 0;
    IID m_events{};
    ULONG m_references = 1;
};

class CControlSite : public IOleClientSite, public IOleInPlaceSite, public IOleControlSite, public IDispatch {
public:
    CControlSite() = default;
    ~CControlSite() { Destroy(); }
    CControlSite(const CControlSite&) = delete;
    CControlSite& operator=(const CControlSite&) = delete;

    // Creates the control and activates it in place in parent at rect.
    // libraryPath: the file to take the class from, or null for the registry.
    HRESULT Create(const CLSID& classId, HWND parent, const RECT& rect, const char* libraryPath = nullptr);
    // Deactivates and releases the control, then lets its library file go.
    void Destroy();
    void Move(const RECT& rect);

    IDispatch* Dispatch() const { return m_dispatch; }
    IUnknown* Control() const { return m_control; }
    HWND ControlWindow() const { return m_controlWindow; }
    HMODULE Library() const { return m_library; }
    CEventSink& Events() { return m_events; }
    bool InPlaceActive() const { return m_inPlaceActive; }

    // Ambient properties the control may ask for.
    void SetAmbientBackColor(COLORREF color) { m_backColor = color; }
    void SetAmbientUserMode(bool userMode) { m_userMode = userMode; }

    // IUnknown (shared by the site's interfaces; the site is owned by its host).
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override { return --m_references; }
    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleWindow, IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override;
    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
    STDMETHODIMP GetExtendedControl(IDispatch** extended) override;
    STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
    STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }
    // IDispatch: the ambient properties
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override;

private:
    HRESULT Instantiate(const CLSID& classId, const char* libraryPath);

    HWND m_parent = nullptr;
    RECT m_rect{};
    HMODULE m_library = nullptr;
    IUnknown* m_control = nullptr;
    IOleObject* m_object = nullptr;
    IDispatch* m_dispatch = nullptr;
    HWND m_controlWindow = nullptr;
    bool m_inPlaceActive = false;
    CEventSink m_events;
    COLORREF m_backColor = RGB(255, 255, 255);
    bool m_userMode = true;
    ULONG m_references = 1;
};
