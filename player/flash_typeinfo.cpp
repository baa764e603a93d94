// The control's class information, built in memory when asked for: a type
// library that is never saved, holding the dual interface, the event
// interface and the class that joins them.
#include "player/flash_control.h"

namespace {

// {2A42B951-697D-4508-B975-5AC1342288D0}
const GUID kLibraryId = {0x2A42B951, 0x697D, 0x4508, {0xB9, 0x75, 0x5A, 0xC1, 0x34, 0x22, 0x88, 0xD0}};

// Releases what it holds when the build ends, successful or not.
template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

HRESULT DescribeEvents(ICreateTypeInfo* info) {
    ELEMDESC params[2] = {};
    for (ELEMDESC& e : params) {
        e.tdesc.vt = VT_BSTR;
        e.paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    FUNCDESC fd = {};
    fd.memid = DISPID_FSCOMMAND;
    fd.funckind = FUNC_DISPATCH;
    fd.invkind = INVOKE_FUNC;
    fd.callconv = CC_STDCALL;
    fd.cParams = 2;
    fd.lprgelemdescParam = params;
    fd.elemdescFunc.tdesc.vt = VT_VOID;
    HRESULT hr = info->AddFuncDesc(0, &fd);
    if (FAILED(hr)) return hr;
    LPOLESTR names[3] = {const_cast<LPOLESTR>(L"FSCommand"), const_cast<LPOLESTR>(L"command"),
                         const_cast<LPOLESTR>(L"args")};
    return info->SetFuncAndParamNames(0, names, 3);
}

// An interface deriving from IDispatch, of the given kind and flags,
// described by `describe`.
HRESULT BuildInterface(ICreateTypeLib2* library, ITypeInfo* dispatchBase, const wchar_t* name, REFGUID guid,
                       TYPEKIND kind, UINT flags, HRESULT (*describe)(ICreateTypeInfo*), ITypeInfo** out) {
    ComRef<ICreateTypeInfo> info;
    HRESULT hr = library->CreateTypeInfo(const_cast<LPOLESTR>(name), kind, &info);
    if (SUCCEEDED(hr)) hr = info->SetGuid(guid);
    if (SUCCEEDED(hr) && flags) hr = info->SetTypeFlags(flags);
    HREFTYPE base = 0;
    if (SUCCEEDED(hr)) hr = info->AddRefTypeInfo(dispatchBase, &base);
    if (SUCCEEDED(hr)) hr = info->AddImplType(0, base);
    if (SUCCEEDED(hr)) hr = describe(info.p);
    if (SUCCEEDED(hr)) hr = info->LayOut();
    if (SUCCEEDED(hr)) hr = info->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(out));
    return hr;
}

// The dispatch half of a dual interface (the vtable half refers to it as
// its implemented type -1).
HRESULT DispatchHalf(ITypeInfo* dual, ITypeInfo** out) {
    HREFTYPE ref = 0;
    HRESULT hr = dual->GetRefTypeOfImplType(UINT(-1), &ref);
    if (SUCCEEDED(hr)) hr = dual->GetRefTypeInfo(ref, out);
    return hr;
}

}  // namespace

HRESULT BuildControlTypeInfo(ITypeInfo** coclass, ITypeInfo** dispatch) {
    ComRef<ITypeLib> standard;
    HRESULT hr = LoadTypeLib(L"stdole2.tlb", &standard);
    ComRef<ITypeInfo> dispatchBase;
    if (SUCCEEDED(hr)) hr = standard->GetTypeInfoOfGuid(IID_IDispatch, &dispatchBase);
    ComRef<ICreateTypeLib2> library;
    SYSKIND kind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
    if (SUCCEEDED(hr)) hr = CreateTypeLib2(kind, L"VoscaMoviePlayer.tlb", &library);
    if (SUCCEEDED(hr)) hr = library->SetGuid(kLibraryId);
    if (SUCCEEDED(hr)) hr = library->SetName(const_cast<LPOLESTR>(L"VoscaMoviePlayer"));
    if (SUCCEEDED(hr)) hr = library->SetVersion(1, 0);
    if (FAILED(hr)) return hr;

    // Containers read these flags to call the control through its vtable
    // rather than through Invoke.
    const UINT dualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    ComRef<ITypeInfo> controlInfo, eventInfo;
    hr = BuildInterface(library.p, dispatchBase.p, L"IShockwaveFlash", IID_IShockwaveFlash, TKIND_INTERFACE,
                        dualFlags, DescribeDualMembers, &controlInfo);
    if (SUCCEEDED(hr))
        hr = BuildInterface(library.p, dispatchBase.p, L"MoviePlayerEvents", DIID_MoviePlayerEvents,
                            TKIND_DISPATCH, 0, DescribeEvents, &eventInfo);
    if (FAILED(hr)) return hr;

    if (coclass) {
        ComRef<ICreateTypeInfo> info;
        hr = library->CreateTypeInfo(const_cast<LPOLESTR>(L"ShockwaveFlash"), TKIND_COCLASS, &info);
        if (SUCCEEDED(hr)) hr = info->SetGuid(CLSID_VoscaMoviePlayer);
        if (SUCCEEDED(hr)) hr = info->SetTypeFlags(TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL);
        HREFTYPE control = 0, events = 0;
        if (SUCCEEDED(hr)) hr = info->AddRefTypeInfo(controlInfo.p, &control);
        if (SUCCEEDED(hr)) hr = info->AddImplType(0, control);
        if (SUCCEEDED(hr)) hr = info->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT);
        if (SUCCEEDED(hr)) hr = info->AddRefTypeInfo(eventInfo.p, &events);
        if (SUCCEEDED(hr)) hr = info->AddImplType(1, events);
        if (SUCCEEDED(hr)) hr = info->SetImplTypeFlags(1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
        if (SUCCEEDED(hr)) hr = info->LayOut();
        if (SUCCEEDED(hr)) hr = info->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(coclass));
        if (FAILED(hr)) return hr;
    }
    return dispatch ? DispatchHalf(controlInfo.p, dispatch) : S_OK;
}

// windows.h maps the name GetClassInfo to GetClassInfoA; declaration and
// definition pass through the same mapping, so this is the interface's slot.
STDMETHODIMP CFlashControl::GetClassInfo(ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return BuildControlTypeInfo(info, nullptr);
}
