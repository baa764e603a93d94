// The control as a container meets it: created from the control file with
// no registration, hosted in place in a window, driven by name through
// IDispatch, drawn through IViewObjectEx, clicked with mouse messages, and
// heard through its FSCommand event.
#include "tests/player/player_movies.h"

#include "player/flash_interface.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <olectl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copies each char into one wchar_t, which keeps ASCII paths intact.
std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// The container side: a client site that lets the control activate in
// place inside our window, and a sink for its events.
class CTestSite final : public IOleClientSite, public IOleInPlaceSite {
public:
    // Serves as both the client site and the in-place site for one host window; GetWindow and
    // GetWindowContext both report that window.
    explicit CTestSite(HWND window) : m_window(window) {}
    // IUnknown is handed out through the IOleClientSite base, and IOleWindow through
    // IOleInPlaceSite, whose base it is; each successful query adds one reference to the same
    // count.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *out = static_cast<IOleInPlaceSite*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The count only moves up and down and never frees the object; TearDown deletes it once both
    // control pointers are released.
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_refs); }  // lives on the stack of the test
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override {
        *m = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    STDMETHODIMP GetWindow(HWND* w) override {
        *w = m_window;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override {
        active = true;
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // No frame or document window is offered, and the position and clip are both the host's whole
    // client area, so the control fills the window made by Host.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *doc = nullptr;
        GetClientRect(m_window, pos);
        *clip = *pos;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        active = false;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // Set by OnInPlaceActivate and cleared by OnInPlaceDeactivate; the closing test reads it to
    // see the control deactivate.
    bool active = false;

private:
    HWND m_window;
    long m_refs = 1;
};

// Takes the container's part for events: once advised on the connection point, the control calls
// Invoke on it for each event.
class CEventSink final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
        // DISPPARAMS holds arguments last first, so rgvarg[1] is FSCommand's first argument, the
        // command, and rgvarg[0] is its argument text; any other call is counted rather than
        // failed, and the tests check that count.
        if (id != 150 || p->cArgs != 2 || p->rgvarg[0].vt != VT_BSTR || p->rgvarg[1].vt != VT_BSTR) {
            ++unexpected;
            return S_OK;
        }
        commands.push_back({std::wstring(p->rgvarg[1].bstrVal), std::wstring(p->rgvarg[0].bstrVal)});
        // The callback runs inside the control's own event call, which lets a test act on the
        // control re-entrantly.
        if (onCommand) onCommand(commands.back().first);
        return S_OK;
    }
    std::function<void(const std::wstring&)> onCommand;
    std::vector<std::pair<std::wstring, std::wstring>> commands;
    int unexpected = 0;
    // Starts at 1 and never frees the sink, which lives on the test's stack.
    long refs = 1;
};

LRESULT CALLBACK HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

class ControlTest : public ::testing::Test {
protected:
    // Runs once for the suite: OLE is started, the control library is loaded straight from its
    // file so no registration is needed, and the host window class is registered; the library
    // stays loaded for every test.
    static void SetUpTestSuite() {
        OleInitialize(nullptr);
        library = LoadLibraryA(vosca_test::windowsPath(PLAYER_CONTROL).c_str());
        WNDCLASSW wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PlayerTestHost";
        RegisterClassW(&wc);
    }
    static void TearDownTestSuite() { OleUninitialize(); }

    // Each test gets a fresh control from the library's own DllGetClassObject, which bypasses the
    // registry; if any step fails, the test ends before control is set.
    void SetUp() override {
        ASSERT_NE(library, nullptr);
        auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
            reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
        ASSERT_NE(getClassObject, nullptr);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(getClassObject(CLSID_VoscaMoviePlayer, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
        factory->Release();
    }

    // Close comes before SetClientSite(nullptr) so the control can still call its site while it
    // deactivates; the site is deleted only after both control pointers are released, and the host
    // window goes last. Tests that release object or control themselves set the pointer to
    // nullptr, so nothing is released twice.
    void TearDown() override {
        if (object) {
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
            object->Release();
        }
        if (control) control->Release();
        delete site;
        if (host) DestroyWindow(host);
    }

    // Hosts the control in place, filling a window of the given client size.
    HWND Host(int width, int height) {
        // The IOleObject is kept in object for TearDown, and DoVerb gets the host's client
        // rectangle; the returned handle is the control's own in-place window, which stays nullptr
        // if GetWindow fails.
        host = CreateWindowExW(0, L"PlayerTestHost", L"host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        site = new CTestSite(host);
        control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object));
        object->SetClientSite(site);
        RECT rect = {0, 0, width, height};
        EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, host, &rect), S_OK);
        IOleInPlaceObject* inPlace = nullptr;
        control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace));
        HWND window = nullptr;
        inPlace->GetWindow(&window);
        inPlace->Release();
        return window;
    }

    // A failed lookup is recorded as a test failure, and id keeps DISPID_UNKNOWN unless the call
    // wrote another value.
    DISPID Id(const wchar_t* name) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << Narrow(name);
        return id;
    }

    // Drops each wide character to a char; the result is used only in failure messages.
    static std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

    // A property put must name its single argument DISPID_PROPERTYPUT; the value belongs to Put
    // and is cleared after the call, which frees any BSTR made by Str.
    HRESULT Put(const wchar_t* name, VARIANT value) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS p = {&value, &named, 1, 1};
        HRESULT hr = control->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr,
                                     nullptr, nullptr);
        VariantClear(&value);
        return hr;
    }

    // Calls a method or reads a property; arguments in their written order.
    HRESULT Call(const wchar_t* name, std::vector<VARIANT> args, VARIANT* result, WORD flags = DISPATCH_METHOD) {
        // Arguments are stored last first, so {a, b, c} goes in as rgvarg {c, b, a}. reversed
        // holds shallow copies, so only args is cleared, once, after the call; result is
        // initialised first so callers can clear it whatever happened.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS p = {reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
        VariantInit(result);
        HRESULT hr = control->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, nullptr);
        for (VARIANT& v : args) VariantClear(&v);
        return hr;
    }

    // VariantChangeType converts in place, so a VT_BOOL true arrives as -1 and false as 0, as the
    // Playing, IsPlaying and FrameLoaded checks expect.
    long Long(const wchar_t* name, std::vector<VARIANT> args = {}, WORD flags = DISPATCH_METHOD) {
        VARIANT r;
        EXPECT_EQ(Call(name, std::move(args), &r, flags), S_OK) << Narrow(name);
        EXPECT_EQ(VariantChangeType(&r, &r, 0, VT_I4), S_OK);
        return r.lVal;
    }

    std::wstring Text(const wchar_t* name, std::vector<VARIANT> args = {}, WORD flags = DISPATCH_METHOD) {
        VARIANT r;
        EXPECT_EQ(Call(name, std::move(args), &r, flags), S_OK) << Narrow(name);
        std::wstring s = r.vt == VT_BSTR && r.bstrVal ? r.bstrVal : L"<none>";
        VariantClear(&r);
        return s;
    }

    // Whoever receives the VARIANT owns its BSTR; Put and Call free it.
    static VARIANT Str(const std::wstring& s) {
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(s.c_str());
        return v;
    }
    static VARIANT Int(long n) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = n;
        return v;
    }
    static VARIANT Bool(bool b) {
        VARIANT v;
        v.vt = VT_BOOL;
        v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    static VARIANT Double(double d) {
        VARIANT v;
        v.vt = VT_R8;
        v.dblVal = d;
        return v;
    }

    // Loading a movie means setting the Movie property to its path from MoviePath.
    HRESULT LoadMovie(const char* name) { return Put(L"Movie", Str(Wide(MoviePath(name)))); }

    // Draws the control through IViewObjectEx into a memory context of the
    // given size and returns the pixel as 0xRRGGBB.
    std::vector<uint32_t> Snapshot(int width, int height) {
        // A negative biHeight makes the DIB top-down, so pixel (x, y) is at index y * width + x.
        // Each 32-bit pixel is blue, green, red and an unused byte in memory, so read as a
        // little-endian value it has red in bits 16 to 23, and the mask drops the top byte.
        IViewObjectEx* view = nullptr;
        EXPECT_EQ(control->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&view)), S_OK);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECTL bounds = {0, 0, width, height};
        EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0), S_OK);
        // GDI may batch drawing, so the flush completes the bits before they are copied.
        GdiFlush();
        std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + width * height);
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        view->Release();
        return pixels;
    }

    // Dispatches only what is queued now and returns as soon as the queue is empty; it never
    // waits.
    void PumpMessages() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // The event interface is taken from the class's default source rather than named here, then
    // looked up on the connection point container; the caller owns *point and must Unadvise the
    // returned cookie and Release it.
    DWORD Advise(CEventSink& sink, IConnectionPoint** point) {
        IConnectionPointContainer* container = nullptr;
        EXPECT_EQ(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        IProvideClassInfo2* info = nullptr;
        EXPECT_EQ(control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), S_OK);
        GUID events;
        EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
        info->Release();
        EXPECT_EQ(container->FindConnectionPoint(events, point), S_OK);
        container->Release();
        DWORD cookie = 0;
        EXPECT_EQ((*point)->Advise(&sink, &cookie), S_OK);
        return cookie;
    }

    // Shared by every test and loaded once in SetUpTestSuite.
    static HMODULE library;
    IDispatch* control = nullptr;
    IOleObject* object = nullptr;
    CTestSite* site = nullptr;
    HWND host = nullptr;
};

HMODULE ControlTest::library = nullptr;

TEST_F(ControlTest, OffersTheInterfacesOfAControl) {
    const IID* iids[] = {&IID_IDispatch, &IID_IShockwaveFlash, &IID_IOleObject, &IID_IOleInPlaceObject,
                         &IID_IOleInPlaceActiveObject, &IID_IViewObjectEx, &IID_IViewObject2,
                         &IID_IPersistStreamInit, &IID_IProvideClassInfo2, &IID_IConnectionPointContainer,
                         &IID_IOleControl};
    for (const IID* iid : iids) {
        IUnknown* p = nullptr;
        EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        if (p) p->Release();
    }
    // The high word of the version must be at least 6: 0x00060000 passes and 0x0005FFFF does not.
    long version = Long(L"FlashVersion");
    EXPECT_GE((version >> 16) & 0xFFFF, 6);
    // The dual interface answers through its vtable as well.
    IShockwaveFlash* dual = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IShockwaveFlash, reinterpret_cast<void**>(&dual)), S_OK);
    long viaVtable = 0;
    EXPECT_EQ(dual->FlashVersion(&viaVtable), S_OK);
    EXPECT_EQ(viaVtable, version);
    dual->Release();
    // Names are looked up without regard to case; unknown ones fail.
    DISPID id;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"scalemode")};
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    names[0] = const_cast<LPOLESTR>(L"NoSuchMember");
    EXPECT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(ControlTest, DescribesItsClassAndInterfaces) {
    IProvideClassInfo2* provider = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&provider)), S_OK);
    GUID source;
    ASSERT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(provider->GetClassInfo(&coclass), S_OK);
    provider->Release();
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_VoscaMoviePlayer));
    // Two implemented types are expected, and the loop below picks the one flagged as source.
    ASSERT_EQ(attr->cImplTypes, 2);
    coclass->ReleaseTypeAttr(attr);

    // The source interface: FSCommand, id 150, two strings.
    bool foundSource = false;
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        HREFTYPE ref;
        ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
        // Only the source interface is inspected; foundSource proves that one was present.
        if (!(flags & IMPLTYPEFLAG_FSOURCE)) continue;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
        ITypeInfo* events = nullptr;
        ASSERT_EQ(coclass->GetRefTypeInfo(ref, &events), S_OK);
        ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
        EXPECT_TRUE(IsEqualGUID(attr->guid, source));
        events->ReleaseTypeAttr(attr);
        LPOLESTR names[1] = {const_cast<LPOLESTR>(L"FSCommand")};
        MEMBERID id = 0;
        EXPECT_EQ(events->GetIDsOfNames(names, 1, &id), S_OK);
        EXPECT_EQ(id, 150);
        // The functions of IDispatch come first; find the event by its id.
        ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
        WORD functions = attr->cFuncs;
        events->ReleaseTypeAttr(attr);
        bool described = false;
        for (UINT f = 0; f < functions; ++f) {
            FUNCDESC* fd = nullptr;
            ASSERT_EQ(events->GetFuncDesc(f, &fd), S_OK);
            if (fd->memid == 150) {
                described = true;
                EXPECT_EQ(fd->cParams, 2);
                EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_BSTR);
                EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.vt, VT_BSTR);
            }
            events->ReleaseFuncDesc(fd);
        }
        EXPECT_TRUE(described);
        events->Release();
        foundSource = true;
    }
    EXPECT_TRUE(foundSource);
    coclass->Release();

    // The dispatch interface's description agrees with GetIDsOfNames.
    UINT count = 0;
    ASSERT_EQ(control->GetTypeInfoCount(&count), S_OK);
    ASSERT_EQ(count, 1u);
    ITypeInfo* dispatch = nullptr;
    ASSERT_EQ(control->GetTypeInfo(0, LOCALE_USER_DEFAULT, &dispatch), S_OK);
    // Each name must get the same id from the type description as from the control's
    // GetIDsOfNames.
    for (const wchar_t* name : {L"Movie", L"ScaleMode", L"TGetPropertyNum", L"Quality2"}) {
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        MEMBERID fromInfo = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(names, 1, &fromInfo), S_OK) << Narrow(name);
        EXPECT_EQ(fromInfo, Id(name)) << Narrow(name);
    }
    dispatch->Release();
}

// Containers decide from the type attributes whether to call the control
// through its vtable; Automation's own ITypeInfo::Invoke on the vtable half
// then calls the slots the descriptions name.
TEST_F(ControlTest, DescribesItsInterfaceAsDual) {
    // A dual interface carries all three flags; the checks mask with this set so that other flags
    // don't matter.
    const WORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    auto attributes = [](ITypeInfo* info, TYPEKIND* kind, WORD* flags, GUID* guid) {
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        *kind = attr->typekind;
        *flags = attr->wTypeFlags;
        *guid = attr->guid;
        info->ReleaseTypeAttr(attr);
    };
    TYPEKIND kind;
    WORD flags = 0;
    GUID guid;

    // The class's default interface is the dual one.
    IProvideClassInfo* provider = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider)), S_OK);
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(provider->GetClassInfo(&coclass), S_OK);
    provider->Release();
    INT implFlags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &implFlags), S_OK);
    // Slot 0 must be the default interface and carry no other flag, so it is not a source.
    EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
    HREFTYPE ref = 0;
    ITypeInfo* byClass = nullptr;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, &byClass), S_OK);
    attributes(byClass, &kind, &flags, &guid);
    EXPECT_EQ(flags & dual, dual);
    EXPECT_TRUE(IsEqualGUID(guid, IID_IShockwaveFlash));
    byClass->Release();
    coclass->Release();

    // IDispatch hands out the dispatch half; it leads to the vtable half.
    ITypeInfo* dispatch = nullptr;
    ASSERT_EQ(control->GetTypeInfo(0, LOCALE_USER_DEFAULT, &dispatch), S_OK);
    attributes(dispatch, &kind, &flags, &guid);
    EXPECT_EQ(kind, TKIND_DISPATCH);
    const WORD dispatchHalf = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;  // no FOLEAUTOMATION here
    EXPECT_EQ(flags & dual, dispatchHalf);
    EXPECT_TRUE(IsEqualGUID(guid, IID_IShockwaveFlash));
    ITypeInfo* vtable = nullptr;
    // On the dispatch description of a dual interface, GetRefTypeOfImplType with -1 yields the
    // description of the vtable interface.
    ASSERT_EQ(dispatch->GetRefTypeOfImplType(UINT(-1), &ref), S_OK);
    ASSERT_EQ(dispatch->GetRefTypeInfo(ref, &vtable), S_OK);
    dispatch->Release();
    attributes(vtable, &kind, &flags, &guid);
    EXPECT_EQ(kind, TKIND_INTERFACE);
    EXPECT_EQ(flags & dual, dual);
    EXPECT_TRUE(IsEqualGUID(guid, IID_IShockwaveFlash));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
    // IDispatch's 7 slots and the 70 members of IShockwaveFlash
    EXPECT_EQ(attr->cbSizeVft, (7 + 70) * sizeof(void*));
    vtable->ReleaseTypeAttr(attr);

    // Every member returns an HRESULT; a result is an [out, retval] pointer.
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"TGetPropertyNum")};
    MEMBERID id = 0;
    ASSERT_EQ(vtable->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, Id(L"TGetPropertyNum"));
    ITypeInfo2* described = nullptr;
    ASSERT_EQ(vtable->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(&described)), S_OK);
    UINT index = 0;
    // INVOKE_FUNC picks the method entry for this id rather than a property accessor.
    ASSERT_EQ(described->GetFuncIndexOfMemId(id, INVOKE_FUNC, &index), S_OK);
    described->Release();
    FUNCDESC* fd = nullptr;
    ASSERT_EQ(vtable->GetFuncDesc(index, &fd), S_OK);
    EXPECT_EQ(fd->funckind, FUNC_PUREVIRTUAL);
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_HRESULT);
    // There are three parameters: the target text, the property index, and the [out, retval]
    // pointer to the double, which IDispatch callers see as the return value.
    ASSERT_EQ(fd->cParams, 3);
    EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_BSTR);
    EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.vt, VT_I4);
    EXPECT_EQ(fd->lprgelemdescParam[2].tdesc.vt, VT_PTR);
    EXPECT_EQ(fd->lprgelemdescParam[2].tdesc.lptdesc->vt, VT_R8);
    EXPECT_EQ(fd->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    vtable->ReleaseFuncDesc(fd);

    // Writing and reading a property through the described vtable slots.
    IShockwaveFlash* object = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IShockwaveFlash, reinterpret_cast<void**>(&object)), S_OK);
    names[0] = const_cast<LPOLESTR>(L"ScaleMode");
    ASSERT_EQ(vtable->GetIDsOfNames(names, 1, &id), S_OK);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 2;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put = {&value, &named, 1, 1};
    // ITypeInfo::Invoke calls the put slot on object's vtable directly, not through the control's
    // IDispatch::Invoke.
    EXPECT_EQ(vtable->Invoke(object, id, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    int mode = -1;
    // The getter is called straight through the vtable to see what the described slot wrote.
    EXPECT_EQ(object->get_ScaleMode(&mode), S_OK);
    EXPECT_EQ(mode, 2);
    DISPPARAMS none = {};
    VARIANT got;
    VariantInit(&got);
    EXPECT_EQ(vtable->Invoke(object, id, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), S_OK);
    EXPECT_EQ(got.vt, VT_I4);
    EXPECT_EQ(got.lVal, 2);
    object->Release();
    vtable->Release();
}

TEST_F(ControlTest, DrawsEveryScaleModeAndTheBackgroundColour) {
    Host(200, 80);
    ASSERT_EQ(LoadMovie("shapes.swf"), S_OK);
    // -1 means no colour has been set, so the movie's own background shows.
    EXPECT_EQ(Long(L"BackgroundColor", {}, DISPATCH_PROPERTYGET), -1);
    // The red rectangle covers movie pixels x 10..40, y 10..30 of 100 x 80.
    const struct {
        long mode;
        int x, y;
        uint32_t rgb;
    } cases[] = {
        {0, 20, 15, 0x336699}, {0, 70, 15, 0xFF0000}, {3, 20, 15, 0x336699}, {3, 70, 15, 0xFF0000},
        {2, 25, 15, 0xFF0000}, {2, 85, 15, 0x336699}, {1, 30, 5, 0xFF0000},  {1, 30, 25, 0x336699},
    };
    // In mode 2 the movie is stretched to 200 x 80, doubling x, so red spans window x 20..80: (25,
    // 15) is red and (85, 15) is not. The mode 1 cases fit a scale of 2 cropped vertically, where
    // window y 5 maps to movie y 22.5, inside the red, and y 25 maps to 32.5, below it.
    for (const auto& c : cases) {
        ASSERT_EQ(Put(L"ScaleMode", Int(c.mode)), S_OK);
        EXPECT_EQ(Long(L"ScaleMode", {}, DISPATCH_PROPERTYGET), c.mode);
        std::vector<uint32_t> pixels = Snapshot(200, 80);
        // Snapshot is top-down, so row y starts at y * 200.
        EXPECT_EQ(pixels[size_t(c.y * 200 + c.x)], c.rgb) << "mode " << c.mode << " at " << c.x << "," << c.y;
    }
    ASSERT_EQ(Put(L"ScaleMode", Int(0)), S_OK);
    ASSERT_EQ(Put(L"BackgroundColor", Int(0x00FF00)), S_OK);
    // (20, 15) shows the background in mode 0, so the colour just set must appear there.
    EXPECT_EQ(Snapshot(200, 80)[15 * 200 + 20], 0x00FF00u);
    // BGColor reports the same colour as six hex digits, RRGGBB.
    EXPECT_EQ(Text(L"BGColor", {}, DISPATCH_PROPERTYGET), L"00FF00");
    // -1 returns to the movie's own background, 0x336699.
    ASSERT_EQ(Put(L"BackgroundColor", Int(-1)), S_OK);
    EXPECT_EQ(Snapshot(200, 80)[15 * 200 + 20], 0x336699u);
    // The Scale text maps onto ScaleMode, and "exactfit" is mode 2.
    ASSERT_EQ(Put(L"Scale", Str(L"exactfit")), S_OK);
    EXPECT_EQ(Long(L"ScaleMode", {}, DISPATCH_PROPERTYGET), 2);
    // A mode outside the known ones is refused.
    EXPECT_NE(Put(L"ScaleMode", Int(7)), S_OK);

    // Zoom in on the centre and back.
    ASSERT_EQ(Put(L"ScaleMode", Int(2)), S_OK);
    VARIANT r;
    EXPECT_EQ(Call(L"SetZoomRect", {Int(200), Int(200), Int(800), Int(600)}, &r), S_OK);
    // In mode 2 a 100 x 80 snapshot is 1:1 and (1, 1) is background; the zoomed view puts red
    // there, and Zoom(0) brings back the full view.
    EXPECT_EQ(Snapshot(100, 80)[1 * 100 + 1], 0xFF0000u);
    EXPECT_EQ(Call(L"Zoom", {Int(0)}, &r), S_OK);
    EXPECT_EQ(Snapshot(100, 80)[1 * 100 + 1], 0x336699u);
}

TEST_F(ControlTest, ClickingAButtonRaisesFSCommand) {
    HWND window = Host(200, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(LoadMovie("buttons.swf"), S_OK);
    CEventSink sink;
    IConnectionPoint* point = nullptr;
    DWORD cookie = Advise(sink, &point);
    // (20, 30) lies on the first button, which is red at rest, green under the mouse and blue
    // while pressed.
    EXPECT_EQ(Snapshot(200, 100)[30 * 200 + 20], 0xFF0000u);
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(20, 30));
    EXPECT_EQ(Snapshot(200, 100)[30 * 200 + 20], 0x00FF00u);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
    EXPECT_EQ(Snapshot(200, 100)[30 * 200 + 20], 0x0000FFu);
    // The press captures the mouse for the control's window, and FSCommand waits for the release.
    EXPECT_EQ(GetCapture(), window);
    EXPECT_TRUE(sink.commands.empty());
    // The release raises exactly one FSCommand and ends the capture.
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0].first, L"clicked");
    EXPECT_EQ(sink.commands[0].second, L"first button");
    EXPECT_NE(GetCapture(), window);

    // (130, 40) lies on the second button.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(130, 40));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(130, 40));
    ASSERT_EQ(sink.commands.size(), 2u);
    EXPECT_EQ(sink.commands[1].first, L"second");
    // The movie's own variable shows that its handler ran.
    EXPECT_EQ(Text(L"GetVariable", {Str(L"pressed")}), L"yes");
    EXPECT_EQ(sink.unexpected, 0);

    // After Unadvise, clicks reach no sink, and the spent cookie is refused the second time.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
    EXPECT_EQ(sink.commands.size(), 2u);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    point->Release();
}

// The handler loads another movie while the control is still inside the click's event call, and
// the control must survive and show the new movie.
TEST_F(ControlTest, AHandlerMayReplaceTheMovieThatCalledIt) {
    HWND window = Host(200, 100);
    ASSERT_EQ(LoadMovie("buttons.swf"), S_OK);
    CEventSink sink;
    sink.onCommand = [&](const std::wstring& command) {
        if (command == L"clicked") {
            EXPECT_EQ(LoadMovie("shapes.swf"), S_OK);
        }
    };
    IConnectionPoint* point = nullptr;
    DWORD cookie = Advise(sink, &point);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
    ASSERT_EQ(sink.commands.size(), 1u);
    // One frame and the red pixel both come from shapes.swf, not from buttons.swf.
    EXPECT_EQ(Long(L"TotalFrames", {}, DISPATCH_PROPERTYGET), 1);
    ASSERT_EQ(Put(L"ScaleMode", Int(2)), S_OK);
    EXPECT_EQ(Snapshot(100, 80)[15 * 100 + 20], 0xFF0000u);  // the shapes movie now
    point->Unadvise(cookie);
    point->Release();
}

TEST_F(ControlTest, FrameNavigationAndVariables) {
    Host(100, 100);
    CEventSink sink;
    IConnectionPoint* point = nullptr;
    DWORD cookie = Advise(sink, &point);
    ASSERT_EQ(Put(L"Playing", Bool(false)), S_OK);  // before the movie: it waits
    ASSERT_EQ(LoadMovie("navigation.swf"), S_OK);
    // Movie reads back exactly the path that was set.
    EXPECT_EQ(Text(L"Movie", {}, DISPATCH_PROPERTYGET), Wide(MoviePath("navigation.swf")));
    EXPECT_EQ(Long(L"Playing", {}, DISPATCH_PROPERTYGET), 0);
    EXPECT_EQ(Long(L"TotalFrames", {}, DISPATCH_PROPERTYGET), 3);
    EXPECT_EQ(Long(L"PercentLoaded"), 100);
    // Frames count from 0 here, so GotoFrame(1) makes FrameNum 1.
    EXPECT_EQ(Long(L"CurrentFrame"), 0);
    VARIANT r;
    EXPECT_EQ(Call(L"GotoFrame", {Int(1)}, &r), S_OK);
    EXPECT_EQ(Long(L"FrameNum", {}, DISPATCH_PROPERTYGET), 1);
    EXPECT_EQ(Snapshot(100, 100)[50 * 100 + 50], 0x00FF00u);
    // The movie counts its own frame entries in the variable entered.
    EXPECT_EQ(Text(L"GetVariable", {Str(L"entered")}), L"2");
    EXPECT_EQ(Call(L"TGotoLabel", {Str(L"/"), Str(L"last")}, &r), S_OK);
    EXPECT_TRUE(sink.commands.empty());  // never inside the caller's call
    // The FSCommand from the jump to "last" arrives only when queued messages are dispatched.
    PumpMessages();
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], std::make_pair(std::wstring(L"done"), std::wstring(L"last")));
    EXPECT_EQ(Text(L"TCurrentLabel", {Str(L"/")}), L"last");
    EXPECT_EQ(Call(L"Back", {}, &r), S_OK);
    EXPECT_EQ(Long(L"CurrentFrame"), 1);
    EXPECT_EQ(Call(L"Rewind", {}, &r), S_OK);
    EXPECT_EQ(Long(L"CurrentFrame"), 0);
    EXPECT_EQ(Call(L"Forward", {}, &r), S_OK);
    EXPECT_EQ(Long(L"CurrentFrame"), 1);
    EXPECT_EQ(Call(L"Play", {}, &r), S_OK);
    EXPECT_EQ(Long(L"IsPlaying"), -1);
    EXPECT_EQ(Call(L"Stop", {}, &r), S_OK);
    EXPECT_EQ(Long(L"IsPlaying"), 0);
    // With 3 frames numbered 0..2, frame 2 is loaded and frame 3 is not; the VT_BOOL answers read
    // as -1 and 0.
    EXPECT_EQ(Long(L"FrameLoaded", {Int(2)}), -1);
    EXPECT_EQ(Long(L"FrameLoaded", {Int(3)}), 0);

    EXPECT_EQ(Call(L"SetVariable", {Str(L"greeting"), Str(L"hello")}, &r), S_OK);
    EXPECT_EQ(Text(L"GetVariable", {Str(L"greeting")}), L"hello");
    EXPECT_EQ(Text(L"GetVariable", {Str(L"nothing")}), L"<none>");  // no text for unknown variables

    ASSERT_EQ(LoadMovie("sprites.swf"), S_OK);
    // Targets use both the slash path, with a colon before the variable, and the dotted path.
    EXPECT_EQ(Long(L"TCurrentFrame", {Str(L"/clip")}), 0);
    EXPECT_EQ(Text(L"GetVariable", {Str(L"/clip:inner")}), L"one");
    EXPECT_EQ(Call(L"TGotoFrame", {Str(L"/clip"), Int(1)}, &r), S_OK);
    EXPECT_EQ(Text(L"GetVariable", {Str(L"clip.inner")}), L"two");
    EXPECT_EQ(Text(L"TGetProperty", {Str(L"/clip"), Int(13)}), L"clip");
    // Property 0 written as a number reads back as VT_R8, and written as text it reads back as
    // text.
    EXPECT_EQ(Call(L"TSetPropertyNum", {Str(L"/clip"), Int(0), Double(12.5)}, &r), S_OK);
    VARIANT x;
    ASSERT_EQ(Call(L"TGetPropertyNum", {Str(L"/clip"), Int(0)}, &x), S_OK);
    EXPECT_EQ(x.vt, VT_R8);
    EXPECT_DOUBLE_EQ(x.dblVal, 12.5);
    EXPECT_EQ(Call(L"TSetProperty", {Str(L"/clip"), Int(0), Str(L"30")}, &r), S_OK);
    EXPECT_EQ(Text(L"TGetProperty", {Str(L"/clip"), Int(0)}), L"30");
    EXPECT_EQ(Call(L"TCallLabel", {Str(L"/"), Str(L"second")}, &r), S_OK);
    EXPECT_EQ(Text(L"GetVariable", {Str(L"score")}), L"late");
    EXPECT_EQ(Call(L"TStopPlay", {Str(L"/clip")}, &r), S_OK);
    EXPECT_EQ(Call(L"TPlay", {Str(L"/clip")}, &r), S_OK);
    EXPECT_EQ(Call(L"TCallFrame", {Str(L"/"), Int(0)}, &r), S_OK);
    // An unknown target fails with a negative HRESULT, and a non-numeric frame or a missing
    // argument gives the standard dispatch error.
    EXPECT_LT(Call(L"TGotoFrame", {Str(L"/nothing"), Int(0)}, &r), 0);
    EXPECT_EQ(Call(L"GotoFrame", {Str(L"not a number")}, &r), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call(L"GotoFrame", {}, &r), DISP_E_BADPARAMCOUNT);

    // Properties kept for the caller.
    ASSERT_EQ(Put(L"Quality2", Str(L"medium")), S_OK);
    // Quality2 accepts any case and reads back capitalised.
    EXPECT_EQ(Text(L"Quality2", {}, DISPATCH_PROPERTYGET), L"Medium");
    ASSERT_EQ(Put(L"Loop", Bool(false)), S_OK);
    EXPECT_EQ(Long(L"Loop", {}, DISPATCH_PROPERTYGET), 0);
    ASSERT_EQ(Put(L"Menu", Bool(false)), S_OK);
    EXPECT_EQ(Long(L"Menu", {}, DISPATCH_PROPERTYGET), 0);
    ASSERT_EQ(Put(L"FlashVars", Str(L"a=1")), S_OK);
    EXPECT_EQ(Text(L"FlashVars", {}, DISPATCH_PROPERTYGET), L"a=1");
    point->Unadvise(cookie);
    point->Release();
}

TEST_F(ControlTest, TheFrameTimerPlaysTheMovie) {
    Host(40, 40);
    ASSERT_EQ(LoadMovie("counter.swf"), S_OK);  // 20 frames a second, two frames, looping
    auto entered = [&] { return _wtoi(Text(L"GetVariable", {Str(L"n")}).c_str()); };
    DWORD deadline = GetTickCount() + 10000;  // a bound for a broken timer, not a measurement
    // Messages are pumped so that anything the control queued on this thread runs; the loop stops
    // at four entries or at the deadline.
    while (entered() < 4 && GetTickCount() < deadline) {
        PumpMessages();
        Sleep(10);
    }
    EXPECT_GE(entered(), 4);
}

TEST_F(ControlTest, DamagedMoviesLeaveTheControlWorking) {
    Host(60, 40);
    ASSERT_EQ(LoadMovie("malformed.swf"), S_OK);
    // The damaged movie still draws its red at (5, 5).
    EXPECT_EQ(Snapshot(60, 40)[5 * 60 + 5], 0xFF0000u);
    EXPECT_EQ(LoadMovie("endless.swf"), S_OK);  // returns although its actions never end
    // Actions that come before the endless part have run and set the variable before.
    EXPECT_EQ(Text(L"GetVariable", {Str(L"before")}), L"yes");
    // A missing file fails with a negative HRESULT.
    EXPECT_LT(LoadMovie("missing.swf"), 0);
    // A file that starts with "GIF89a" but carries the .swf name must be refused by its content;
    // the file is rewritten in the movies folder on each run.
    std::string notMovie = vosca_test::windowsPath(PLAYER_MOVIES) + "/not-a-movie.swf";
    HANDLE f = CreateFileA(notMovie.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(f, "GIF89a", 6, &written, nullptr);
    CloseHandle(f);
    EXPECT_LT(Put(L"Movie", Str(Wide(notMovie))), 0);
    // After those failures, a good movie loads and draws as usual.
    ASSERT_EQ(LoadMovie("shapes.swf"), S_OK);
    EXPECT_EQ(Snapshot(100, 80)[15 * 100 + 20], 0xFF0000u);
    ASSERT_EQ(Put(L"Movie", Str(L"")), S_OK);  // unloads: background only
    // With no movie loaded, only the white background shows and there are no frames.
    EXPECT_EQ(Snapshot(100, 80)[15 * 100 + 20], 0xFFFFFFu);
    EXPECT_EQ(Long(L"TotalFrames", {}, DISPATCH_PROPERTYGET), 0);
}

TEST_F(ControlTest, ClosingDestroysTheWindowAndReleasesTheModule) {
    HWND window = Host(50, 50);
    ASSERT_TRUE(IsWindow(window));
    EXPECT_TRUE(site->active);
    // Close must deactivate in place: the control's window is destroyed, and the site has seen
    // OnInPlaceDeactivate.
    EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(site->active);
    object->SetClientSite(nullptr);
    object->Release();
    // The pointers are cleared so TearDown does not release them again.
    object = nullptr;
    control->Release();
    control = nullptr;
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    // With every object released, including the class factory released in SetUp, the module
    // reports that it can unload.
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(ControlTest, RegisteredItIsCreatedThroughCoCreateInstance) {
    // Calls an export that takes no arguments, and answers E_FAIL when the library lacks that
    // export.
    auto call = [](const char* name) {
        auto f = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(library, name)));
        return f ? f() : E_FAIL;
    };
    // Registration makes the class known to COM, so CoCreateInstance finds it and the ProgID
    // resolves to the same CLSID.
    ASSERT_EQ(call("DllRegisterServer"), S_OK);
    IDispatch* created = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_VoscaMoviePlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&created)),
              S_OK);
    if (created) created->Release();
    CLSID byName;
    EXPECT_EQ(CLSIDFromProgID(L"ShockwaveFlash.ShockwaveFlash", &byName), S_OK);
    EXPECT_TRUE(IsEqualCLSID(byName, CLSID_VoscaMoviePlayer));
    // After unregistering, COM no longer knows the class, so creation through the registry fails.
    ASSERT_EQ(call("DllUnregisterServer"), S_OK);
    created = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_VoscaMoviePlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&created)),
              REGDB_E_CLASSNOTREG);
}

}  // namespace
