/*
 * Hosts an ActiveX control in a window and routes its events. CControlSite::Create makes the
 * control through CoCreateInstance or through the DllGetClassObject export of a library it loads.
 * It then makes the site the control's client site, activates the control in place in the parent
 * and connects the embedded CEventSink; if any step of that chain fails, Destroy undoes all of it.
 * The site answers the control's requests for its window, its rectangle and its ambient
 * properties. CEventSink advises itself on the control's connection point and calls the handler
 * stored for each dispatch id. Both objects count references but never delete themselves.
 */
#include "framework/control_site.h"

HRESULT CEventSink::Connect(IUnknown* control, const IID* events) {
    // Disconnecting first drops any earlier connection point and cookie before a new one is taken.
    Disconnect();
    IID source{};
    if (events) {
        source = *events;
    } else {
        // With no interface given, the default source dispinterface comes from IProvideClassInfo2,
        // and a control that lacks it fails here.
        IProvideClassInfo2* info = nullptr;
        HRESULT hr = control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info));
        if (FAILED(hr)) return hr;
        hr = info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source);
        info->Release();
        if (FAILED(hr)) return hr;
    }
    IConnectionPointContainer* container = nullptr;
    HRESULT hr = control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    hr = container->FindConnectionPoint(source, &m_point);
    container->Release();
    if (FAILED(hr)) return hr;
    // Set before Advise because QueryInterface answers this id only once m_point is set, and the
    // connection point may query the sink for it during Advise.
    m_events = source;
    hr = m_point->Advise(this, &m_cookie);
    // Clearing m_point keeps Disconnect from calling Unadvise with a cookie that was never given.
    if (FAILED(hr)) {
        m_point->Release();
        m_point = nullptr;
    }
    return hr;
}

void CEventSink::Disconnect() {
    if (!m_point) return;
    m_point->Unadvise(m_cookie);
    m_point->Release();
    m_point = nullptr;
    m_cookie = 0;
}

STDMETHODIMP CEventSink::QueryInterface(REFIID iid, void** out) {
    // The event interface id is answered only while connected.
    if (iid == IID_IUnknown || iid == IID_IDispatch || (m_point && iid == m_events)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CEventSink::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

STDMETHODIMP CEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) {
    auto found = m_handlers.find(id);
    if (found == m_handlers.end()) return DISP_E_MEMBERNOTFOUND;
    // A copy: the handler may replace the handler table.
    Handler handler = found->second;
    // Runs on the copy, so the handler may replace the entry in the table.
    handler(parameters);
    return S_OK;
}

HRESULT CControlSite::Instantiate(const CLSID& classId, const char* libraryPath) {
    // From the registry, m_library stays null.
    if (!libraryPath)
        return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&m_control));
    m_library = LoadLibraryA(libraryPath);
    if (!m_library) return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(m_library, "DllGetClassObject")));
    // If this fails, the library stays loaded; the failure path of Create calls Destroy, which
    // frees it.
    if (!getClassObject) return HRESULT_FROM_WIN32(GetLastError());
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(classId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // The factory is released right after use, but the library stays loaded while the control's
    // code is in use.
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&m_control));
    factory->Release();
    return hr;
}

HRESULT CControlSite::Create(const CLSID& classId, HWND parent, const RECT& rect, const char* libraryPath) {
    Destroy();
    m_parent = parent;
    m_rect = rect;
    HRESULT hr = Instantiate(classId, libraryPath);
    // Each step runs only if the previous one succeeded, so hr carries the first failure.
    if (SUCCEEDED(hr)) hr = m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&m_object));
    if (SUCCEEDED(hr)) {
        IPersistStreamInit* persist = nullptr;
        // InitNew is called when the control supports it, and its result is ignored.
        if (SUCCEEDED(m_control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
            persist->InitNew();
            persist->Release();
        }
        // The dispatch interface is optional: if this fails, m_dispatch stays null and Create does
        // not fail.
        m_control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_dispatch));
        hr = m_object->SetClientSite(this);
    }
    // Activates the control at m_rect inside the parent window, with this site as the active site.
    if (SUCCEEDED(hr)) hr = m_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, parent, &m_rect);
    if (SUCCEEDED(hr)) {
        IOleInPlaceObject* inPlace = nullptr;
        if (SUCCEEDED(m_control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
            // Getting the control window and connecting events are best effort, and their failures
            // do not fail Create.
            inPlace->GetWindow(&m_controlWindow);
            inPlace->Release();
        }
        m_events.Connect(m_control);
    }
    if (FAILED(hr)) Destroy();
    return hr;
}

void CControlSite::Destroy() {
    // Order: events first, then in-place deactivation (only if the control reported activation),
    // close without saving, detach the client site, then release each interface.
    m_events.Disconnect();
    if (m_object) {
        IOleInPlaceObject* inPlace = nullptr;
        if (m_inPlaceActive &&
            SUCCEEDED(m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
        m_object->Close(OLECLOSE_NOSAVE);
        m_object->SetClientSite(nullptr);
        m_object->Release();
        m_object = nullptr;
    }
    if (m_dispatch) m_dispatch->Release();
    m_dispatch = nullptr;
    if (m_control) m_control->Release();
    m_control = nullptr;
    m_controlWindow = nullptr;
    // Only now, with every object from it released, may its code go.
    if (m_library) FreeLibrary(m_library);
    m_library = nullptr;
}

void CControlSite::Move(const RECT& rect) {
    m_rect = rect;
    IOleInPlaceObject* inPlace = nullptr;
    if (m_control && SUCCEEDED(m_control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
        // Position and clip are the same rectangle, so the control is clipped to its own area.
        inPlace->SetObjectRects(&m_rect, &m_rect);
        inPlace->Release();
    }
}

STDMETHODIMP CControlSite::QueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
        *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleControlSite)
        *out = static_cast<IOleControlSite*>(this);
    else if (iid == IID_IDispatch)
        *out = static_cast<IDispatch*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP CControlSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CControlSite::GetContainer(IOleContainer** container) {
    *container = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CControlSite::GetWindow(HWND* window) {
    *window = m_parent;
    return S_OK;
}

STDMETHODIMP CControlSite::OnInPlaceActivate() {
    m_inPlaceActive = true;
    return S_OK;
}

STDMETHODIMP CControlSite::OnInPlaceDeactivate() {
    m_inPlaceActive = false;
    return S_OK;
}

// No frame or document window is given, and both position and clip are the site's rectangle.
STDMETHODIMP CControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                            LPRECT clip, LPOLEINPLACEFRAMEINFO) {
    *frame = nullptr;
    *document = nullptr;
    *position = m_rect;
    *clip = m_rect;
    return S_OK;
}

STDMETHODIMP CControlSite::OnPosRectChange(LPCRECT rect) {
    // A new rectangle the control asks for is taken as it is.
    Move(*rect);
    return S_OK;
}

STDMETHODIMP CControlSite::GetExtendedControl(IDispatch** extended) {
    *extended = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CControlSite::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

STDMETHODIMP CControlSite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                  UINT*) {
    // Only property reads that have somewhere to put the result are answered.
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    switch (id) {
    case DISPID_AMBIENT_USERMODE:
        result->vt = VT_BOOL;
        result->boolVal = m_userMode ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_MESSAGEREFLECT:
    case DISPID_AMBIENT_DISPLAYASDEFAULT:
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_FALSE;
        return S_OK;
    case DISPID_AMBIENT_BACKCOLOR:
        result->vt = VT_I4;
        // The COLORREF is passed as a 32-bit integer; the default is white.
        result->lVal = LONG(m_backColor);
        return S_OK;
    case DISPID_AMBIENT_LOCALEID:
        result->vt = VT_I4;
        result->lVal = LONG(GetUserDefaultLCID());
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}
