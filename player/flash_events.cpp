/*
 * Sends the control's FSCommand event to every advised sink and lets containers reach the
 * control's single event connection point. CFlashConnectionPoint keeps an uncounted pointer back
 * to its container and a list of cookie and IDispatch pairs. Each pair holds one reference from
 * Advise until Unadvise or Detach. FireFSCommand calls a counted snapshot of that list, so
 * handlers may change the list or drop references while it runs. CFlashEnumConnectionPoints lists
 * that one point with a position of 0 or 1, and both objects count toward the module's live
 * objects for their whole life.
 */
#include "player/flash_events.h"

#include "player/flash_control.h"

#include <olectl.h>

// The container is stored without AddRef, so this pointer is usable only until Detach clears it.
CFlashConnectionPoint::CFlashConnectionPoint(IConnectionPointContainer* container) : m_container(container) {
    ModuleAddRef();
}

CFlashConnectionPoint::~CFlashConnectionPoint() {
    // Releases any sinks still advised.
    Detach();
    ModuleRelease();
}

STDMETHODIMP CFlashConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CFlashConnectionPoint::AddRef() {
    return ULONG(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CFlashConnectionPoint::Release() {
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return ULONG(refs);
}

STDMETHODIMP CFlashConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = DIID_MoviePlayerEvents;
    return S_OK;
}

STDMETHODIMP CFlashConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = m_container;
    if (!m_container) return E_UNEXPECTED;
    m_container->AddRef();
    return S_OK;
}

STDMETHODIMP CFlashConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IDispatch* dispatch = nullptr;
    // The event dispinterface is asked for first and plain IDispatch second. Whichever reference
    // is obtained is kept, then released by Unadvise or Detach.
    if (FAILED(sink->QueryInterface(DIID_MoviePlayerEvents, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = m_nextCookie++;
    m_sinks.push_back({*cookie, dispatch});
    return S_OK;
}

STDMETHODIMP CFlashConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->first != cookie) continue;
        IDispatch* sink = it->second;
        // The entry is erased before Release, so code that Release runs never finds it in the
        // list, and the iterator is not used again.
        m_sinks.erase(it);
        sink->Release();
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CFlashConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;  // allowed for connection points; callers keep their cookies
}

void CFlashConnectionPoint::Detach() {
    m_container = nullptr;
    // The list is swapped out before any Release, so a call back into this object during a Release
    // sees an empty list.
    std::vector<std::pair<DWORD, IDispatch*>> sinks;
    sinks.swap(m_sinks);
    for (auto& s : sinks) s.second->Release();
}

void CFlashConnectionPoint::FireFSCommand(const wchar_t* command, const wchar_t* arguments) {
    // A handler may unadvise, or advise others: call a snapshot.
    std::vector<IDispatch*> sinks;
    for (auto& s : m_sinks) {
        s.second->AddRef();
        sinks.push_back(s.second);
    }
    // Keeps this object alive even if a handler releases the last outside reference to it.
    AddRef();
    for (IDispatch* sink : sinks) {
        VARIANTARG args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[1].vt = VT_BSTR;  // arguments come in reverse order
        args[1].bstrVal = SysAllocString(command);
        args[0].vt = VT_BSTR;
        args[0].bstrVal = SysAllocString(arguments);
        DISPPARAMS params = {args, nullptr, 2, 0};
        // The sink's return value is ignored; every sink in the snapshot is called whatever the
        // previous one returned.
        sink->Invoke(DISPID_FSCOMMAND, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                     nullptr);
        // Each sink gets fresh string copies, which are freed after its call.
        VariantClear(&args[0]);
        VariantClear(&args[1]);
        sink->Release();
    }
    Release();
}

CFlashEnumConnectionPoints::CFlashEnumConnectionPoints(IConnectionPoint* point, ULONG position)
    : m_point(point), m_position(position) {
    // The enumerator holds a reference to its point for its whole life.
    m_point->AddRef();
    ModuleAddRef();
}

CFlashEnumConnectionPoints::~CFlashEnumConnectionPoints() {
    m_point->Release();
    ModuleRelease();
}

STDMETHODIMP CFlashEnumConnectionPoints::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumConnectionPoints) {
        *out = static_cast<IEnumConnectionPoints*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CFlashEnumConnectionPoints::AddRef() {
    return ULONG(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CFlashEnumConnectionPoints::Release() {
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return ULONG(refs);
}

STDMETHODIMP CFlashEnumConnectionPoints::Next(ULONG count, IConnectionPoint** points, ULONG* fetched) {
    if (!points) return E_POINTER;
    ULONG given = 0;
    // With one point, at most one is returned however many are asked for. Next(3) at the start
    // gives one point and S_FALSE, Next(1) gives one and S_OK, and any later call gives none and
    // S_FALSE. Next(0) returns S_OK.
    if (count > 0 && m_position == 0) {
        points[0] = m_point;
        m_point->AddRef();
        m_position = 1;
        given = 1;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

STDMETHODIMP CFlashEnumConnectionPoints::Skip(ULONG count) {
    if (count == 0) return S_OK;
    // Skipping always ends at the end. It returns S_OK only when exactly the one remaining point
    // was skipped, so Skip(2) at the start returns S_FALSE.
    bool had = m_position == 0;
    m_position = 1;
    return had && count == 1 ? S_OK : S_FALSE;
}

STDMETHODIMP CFlashEnumConnectionPoints::Reset() {
    m_position = 0;
    return S_OK;
}

STDMETHODIMP CFlashEnumConnectionPoints::Clone(IEnumConnectionPoints** copy) {
    if (!copy) return E_POINTER;
    *copy = new CFlashEnumConnectionPoints(m_point, m_position);
    return S_OK;
}
