/*
 * Implements an in-process ActiveX movie player control. COM callers and OLE containers drive a
 * player object (m_player); a window timer steps its frames, and they are painted into a 32-bit
 * surface. Every call that changes the player ends in AfterPlayerCall, which repaints and delivers
 * the commands the movie queued through onFsCommand: at once inside the control's own messages, or
 * through a posted message after a caller's call has returned. The window is created by in-place
 * activation and destroyed by deactivation or destruction, each time with m_window cleared first
 * so WindowProc stops routing messages to the object. Movies come from files, file addresses or
 * web addresses, and are read whole and bounded in size before they reach the player.
 */
#include "player/flash_control.h"

#include "player/flash_events.h"
#include "player/swf_reader.h"

#include <olectl.h>
#include <urlmon.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The window class registered once for every control of the module.
const wchar_t kWindowClass[] = L"VoscaMoviePlayer";
// The identifier of the timer that steps frames.
const UINT_PTR kFrameTimer = 1;
// Posted to the control's own window so that queued events are delivered after the current
// caller's call has returned.
const UINT kDeliverEvents = WM_APP + 1;

// Flash Player menu commands a container may route to the control window.
enum : UINT {
    CmdRewind = 20025,
    CmdZoomOut = 20030,
    CmdShowAll = 20034,
    CmdLow = 20035,
    CmdMedium = 20036,
    CmdHigh = 20037,
    CmdPlay = 20039,
    CmdForward = 20040,
    CmdBack = 20041,
    CmdZoomIn = 20042,
    CmdLoop = 20043,
    CmdAbout = 20044,
    CmdActualSize = 20046,
};

BSTR CopyBstr(const std::wstring& s) {
    // Copies by length, so embedded NUL characters survive.
    return SysAllocStringLen(s.data(), UINT(s.size()));
}

bool IsWebAddress(const std::wstring& address) {
    return _wcsnicmp(address.c_str(), L"http://", 7) == 0 || _wcsnicmp(address.c_str(), L"https://", 8) == 0;
}

// A movie on a web server, read whole through the URL moniker and bounded
// like a file.
std::vector<uint8_t> ReadWebMovie(const std::wstring& address) {
    std::vector<uint8_t> bytes;
    IStream* stream = nullptr;
    // Blocks until the resource has been fetched or opening it fails.
    if (FAILED(URLOpenBlockingStreamW(nullptr, address.c_str(), &stream, 0, nullptr)) || !stream) return bytes;
    uint8_t block[16384];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(block, sizeof block, &read)) && read > 0) {
        // The same limit as for a file: once the total would pass kSwfMaxInflatedBytes + 8, the
        // bytes are dropped, and the empty result makes the load fail.
        if (bytes.size() + read > size_t(kSwfMaxInflatedBytes) + 8) {
            bytes.clear();
            break;
        }
        bytes.insert(bytes.end(), block, block + read);
    }
    stream->Release();
    return bytes;
}

std::wstring FromBstr(BSTR s) {
    // A null BSTR gives an empty string.
    return s ? std::wstring(s, SysStringLen(s)) : std::wstring();
}

VARIANT_BOOL ToVariantBool(bool b) {
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

// Quality names and their numeric codes, in the code order.
const wchar_t* const kQualityNames[] = {L"Low", L"High", L"AutoLow", L"AutoHigh", L"Medium", L"Best"};

// Major version 8 in the high word.
const long kControlVersion = 0x00080000;

const wchar_t* const kScaleNames[] = {L"ShowAll", L"NoBorder", L"ExactFit", L"NoScale"};

// Converts pixels to HIMETRIC units, 2540 per inch, rounding through MulDiv. For example, 550
// pixels at 96 dpi give 550 × 2540 / 96 = 14552.
LONG PixelsToHimetric(LONG pixels, int dpi) {
    return MulDiv(pixels, 2540, dpi);
}

}  // namespace

// Each control keeps the module loaded until its destructor. The player's commands are only queued
// here and never fired from inside the player.
CFlashControl::CFlashControl() : m_events(new CFlashConnectionPoint(this)) {
    ModuleAddRef();
    m_player.onFsCommand = [this](const std::string& command, const std::string& arguments) {
        m_queuedEvents.push_back({command, arguments});
    };
}

CFlashControl::~CFlashControl() {
    if (m_window) {
        HWND window = m_window;
        m_window = nullptr;  // its last messages must not reach a dying object
        DestroyWindow(window);
    }
    m_events->Detach();
    m_events->Release();
    // Each interface held was referenced when stored, by SetAdvise, Advise, SetClientSite or
    // QueryInterface, and is released once here.
    if (m_viewSink) m_viewSink->Release();
    if (m_adviseHolder) m_adviseHolder->Release();
    if (m_inPlaceSite) m_inPlaceSite->Release();
    if (m_site) m_site->Release();
    ModuleRelease();
}

// ---- IUnknown ----

STDMETHODIMP CFlashControl::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown, IDispatch and the player interface share one pointer, which gives the object its
    // COM identity; every other interface is cast to its own base.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IShockwaveFlash)
        *out = static_cast<IShockwaveFlash*>(this);
    else if (iid == IID_IOleObject)
        *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
        *out = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IID_IOleInPlaceActiveObject)
        *out = static_cast<IOleInPlaceActiveObject*>(this);
    else if (iid == IID_IOleControl)
        *out = static_cast<IOleControl*>(this);
    else if (iid == IID_IViewObject || iid == IID_IViewObject2 || iid == IID_IViewObjectEx)
        *out = static_cast<IViewObjectEx*>(this);
    else if (iid == IID_IPersist || iid == IID_IPersistStreamInit)
        *out = static_cast<IPersistStreamInit*>(this);
    else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
        *out = static_cast<IProvideClassInfo2*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer*>(this);
    else
        return E_NOINTERFACE;
    // Each successful query adds one reference for the caller.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CFlashControl::AddRef() {
    return ULONG(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CFlashControl::Release() {
    LONG refs = InterlockedDecrement(&m_refs);
    // The last release deletes the control, whose destructor destroys the window and releases what
    // it holds.
    if (refs == 0) delete this;
    return ULONG(refs);
}

// ---- text ----

// Movies of version 6 and later keep their texts in UTF-8, older ones in
// the system code page.
std::string CFlashControl::ToMovieText(BSTR text) const {
    UINT page = m_player.Version() >= 6 ? CP_UTF8 : CP_ACP;
    int length = text ? int(SysStringLen(text)) : 0;
    if (length == 0) return std::string();
    // Two passes: the first measures the converted size, the second writes into a string of
    // exactly that size. A failed measure gives an empty string.
    int size = WideCharToMultiByte(page, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(page, 0, text, length, &out[0], size, nullptr, nullptr);
    return out;
}

BSTR CFlashControl::FromMovieText(const std::string& text) const {
    UINT page = m_player.Version() >= 6 ? CP_UTF8 : CP_ACP;
    // An empty text still gives an allocated empty BSTR, and a failed measure gives one of zero
    // length.
    if (text.empty()) return SysAllocString(L"");
    int size = MultiByteToWideChar(page, 0, text.data(), int(text.size()), nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, UINT(size > 0 ? size : 0));
    if (out && size > 0) MultiByteToWideChar(page, 0, text.data(), int(text.size()), out, size);
    return out;
}

// ---- playing ----

void CFlashControl::FireQueuedEvents() {
    // m_firing stops a handler's own calls from starting a second delivery loop, and the running
    // loop delivers whatever they queue. While events are frozen they stay queued until
    // FreezeEvents(FALSE).
    if (m_firing || m_freezeEvents) return;
    m_firing = true;
    AddRef();  // a handler may release the last reference of its own
    while (!m_queuedEvents.empty()) {
        // Each event leaves the queue before it is fired, so commands a handler causes are
        // appended after it.
        std::pair<std::string, std::string> event = m_queuedEvents.front();
        m_queuedEvents.erase(m_queuedEvents.begin());
        BSTR command = FromMovieText(event.first), arguments = FromMovieText(event.second);
        // A BSTR that failed to allocate is passed as an empty string.
        m_events->FireFSCommand(command ? command : L"", arguments ? arguments : L"");
        SysFreeString(command);
        SysFreeString(arguments);
    }
    m_firing = false;
    // Matches the AddRef above. It may delete the control, so nothing after it may touch members.
    Release();
}

// Player calls never raise events themselves: commands are queued while the
// movie runs and delivered once the player is back in a steady state, so a
// handler may load another movie or release the control. Commands raised
// by the control's own messages (frames, mouse) are delivered at once; those
// raised inside a caller's call (loading, going to a frame) arrive through
// the message loop after that call has returned, as a movie's events do.
void CFlashControl::AfterPlayerCall(bool inOwnMessage) {
    // Frames and the mouse repaint only what changes; a caller's call repaints.
    if (m_player.TakeChanged() || !inOwnMessage) {
        // Both a windowed container and one drawing through the view sink are told of the change.
        if (m_window) InvalidateRect(m_window, nullptr, FALSE);
        if (m_viewSink) m_viewSink->OnViewChange(DVASPECT_CONTENT, -1);
    }
    if (m_queuedEvents.empty()) return;
    // Inside the control's own message, or without a window to post to, the queue is delivered at
    // once.
    if (inOwnMessage || !m_window) {
        FireQueuedEvents();
    } else if (!m_deliveryPosted) {
        // At most one delivery message is outstanding; OnMessage clears the flag when it arrives.
        m_deliveryPosted = PostMessageW(m_window, kDeliverEvents, 0, 0) != FALSE;
        // If posting fails, the events are delivered now rather than left waiting for a message
        // that was never posted.
        if (!m_deliveryPosted) FireQueuedEvents();
    }
}

void CFlashControl::UpdateViewport() {
    RECT client = {0, 0, 0, 0};
    // Without a window the viewport becomes 0 by 0.
    if (m_window) GetClientRect(m_window, &client);
    m_player.SetViewport(client.right, client.bottom, m_scaleMode);
}

void CFlashControl::StartTimer() {
    if (!m_window) return;
    // The old timer is killed first, so a reload or unload never leaves a timer running at a stale
    // rate.
    KillTimer(m_window, kFrameTimer);
    if (!m_player.Loaded()) return;
    double rate = m_player.Movie().frameRate;
    // A rate under 0.5, or NaN, falls back to 12 frames a second, and rates over 120 are capped.
    // For example, 24 gives 1000 / 24, truncated to 41 ms, and 0.5 gives 2000 ms.
    if (!(rate >= 0.5)) rate = 12;
    if (rate > 120) rate = 120;
    SetTimer(m_window, kFrameTimer, UINT(1000 / rate), nullptr);
}

HRESULT CFlashControl::LoadMovieFile(const std::wstring& address) {
    if (IsWebAddress(address)) {
        std::vector<uint8_t> bytes = ReadWebMovie(address);
        return LoadMovieBytes(bytes);
    }
    std::wstring path = address;
    if (path.compare(0, 8, L"file:///") == 0) path = path.substr(8);
    else if (path.compare(0, 7, L"file://") == 0) path = path.substr(7);
    // A path is absolute when its second character is a drive colon or it starts with a slash or
    // backslash. Anything shorter than two characters is relative.
    bool relative = path.size() < 2 || (path[1] != L':' && path[0] != L'\\' && path[0] != L'/');
    // A relative path is joined to the Base property with one backslash: base D:\movies and
    // intro.swf give D:\movies\intro.swf. With no base, it stays relative to the process's current
    // directory.
    if (relative && !m_base.empty()) path = m_base + (m_base.back() == L'\\' || m_base.back() == L'/' ? L"" : L"\\") + path;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened returns its Windows error as an HRESULT, and the player is not
    // called.
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    std::vector<uint8_t> bytes;
    LARGE_INTEGER size;
    // A file over the bound, or whose size cannot be read, is passed on as no bytes, so the
    // player's load fails.
    if (GetFileSizeEx(file, &size) && size.QuadPart <= LONGLONG(kSwfMaxInflatedBytes) + 8) {
        bytes.resize(size_t(size.QuadPart));
        DWORD read = 0;
        // A failed read leaves zero bytes; a short read keeps only what arrived.
        if (!bytes.empty() && !ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr)) read = 0;
        bytes.resize(read);
    }
    CloseHandle(file);
    return LoadMovieBytes(bytes);
}

HRESULT CFlashControl::LoadMovieBytes(const std::vector<uint8_t>& bytes) {
    if (!m_player.Load(bytes.data(), bytes.size())) {
        // Even a failed load repaints and delivers whatever the player queued.
        AfterPlayerCall();
        return E_FAIL;
    }
    // When Playing was set false before the load, the new movie starts stopped.
    if (!m_autoPlay) m_player.Stop();
    // The viewport and timer follow the new movie's area and frame rate.
    UpdateViewport();
    StartTimer();
    AfterPlayerCall();
    return S_OK;
}

void CFlashControl::OnMenuCommand(UINT command) {
    switch (command) {
    // Zoom(50) and Zoom(200) pass their factors to the player unchanged; Show All resets with
    // Zoom(0) before setting scale mode 0.
    case CmdZoomIn: Zoom(50); break;
    case CmdZoomOut: Zoom(200); break;
    // 100% is scale mode 3, NoScale in kScaleNames.
    case CmdActualSize: put_ScaleMode(3); break;
    case CmdShowAll:
        Zoom(0);
        put_ScaleMode(0);
        break;
    case CmdLow:
    case CmdMedium:
    case CmdHigh:
        // Quality only changes the stored name used by the quality properties and the menu's check
        // marks.
        m_quality2 = command == CmdLow ? L"Low" : command == CmdMedium ? L"Medium" : L"High";
        break;
    case CmdPlay:
        // Toggles through the control's own Play and Stop, so a repaint and event delivery follow.
        if (m_player.IsPlaying()) Stop(); else Play();
        break;
    // Loop flips the player's flag directly, without a repaint.
    case CmdLoop: m_player.loop = !m_player.loop; break;
    case CmdRewind: Rewind(); break;
    case CmdForward: Forward(); break;
    case CmdBack: Back(); break;
    case CmdAbout: ShowInformation(); break;
    default: break;
    }
}

// The control's information box, owned by the control's top-level window.
void CFlashControl::ShowInformation() {
    wchar_t text[160];
    // int(kControlVersion >> 16) gives the major version, 8.
    swprintf(text, sizeof text / sizeof text[0], L"Movie player control, version %d.\nPlays the SWF movies of projectors.",
             int(kControlVersion >> 16));
    // Owned by the top-level window, so the box is modal to the container's frame.
    MessageBoxW(GetAncestor(m_window, GA_ROOT), text, L"About the movie player", MB_OK | MB_ICONINFORMATION);
}

// The control's own menu: the commands a container may also route to it.
void CFlashControl::ShowContextMenu(int32_t screenX, int32_t screenY) {
    // No menu appears while the Menu property is false.
    if (!m_menu) return;
    if (screenX == -1 && screenY == -1) {  // from the keyboard: the window's centre
        RECT r;
        GetWindowRect(m_window, &r);
        screenX = (r.left + r.right) / 2;
        screenY = (r.top + r.bottom) / 2;
    }
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    auto item = [&](UINT id, const wchar_t* text, bool checked) {
        AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : 0), id, text);
    };
    item(CmdZoomIn, L"Zoom In", false);
    item(CmdZoomOut, L"Zoom Out", false);
    // The check marks mirror the current scale mode, quality name, playing state and loop flag.
    item(CmdActualSize, L"100%", m_scaleMode == 3);
    item(CmdShowAll, L"Show All", m_scaleMode == 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(CmdLow, L"Low", m_quality2 == L"Low");
    item(CmdMedium, L"Medium", m_quality2 == L"Medium");
    item(CmdHigh, L"High", m_quality2 == L"High");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(CmdPlay, L"Play", m_player.IsPlaying());
    item(CmdLoop, L"Loop", m_player.loop);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(CmdRewind, L"Rewind", false);
    item(CmdForward, L"Forward", false);
    item(CmdBack, L"Back", false);
    // TPM_RETURNCMD returns the chosen identifier, or 0 when the menu is dismissed, instead of
    // posting WM_COMMAND. The command runs only after the menu has been destroyed.
    UINT command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screenX, screenY, 0, m_window, nullptr));
    DestroyMenu(menu);
    if (command) OnMenuCommand(command);
}

// ---- window ----

bool CFlashControl::RegisterWindowClass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS makes a quick second click arrive as WM_LBUTTONDBLCLK, which OnMessage treats as
    // a press.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    // A class already registered, by an earlier control of the module, counts as success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void CFlashControl::UnregisterWindowClass() {
    UnregisterClassW(kWindowClass, ModuleInstance());
}

LRESULT CALLBACK CFlashControl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The control pointer passed to CreateWindowExW is stored with the window at its first
        // message.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* control = reinterpret_cast<CFlashControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages go to OnMessage only while the control names this window as its own. m_window is
    // set at WM_NCCREATE and cleared before the window is destroyed, so messages outside that span
    // go to the default procedure.
    if (!control || control->m_window != window) {
        if (control && message == WM_NCCREATE) control->m_window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    control->AddRef();  // the control outlives the handling of its message
    LRESULT result = control->OnMessage(message, wParam, lParam);
    control->Release();
    return result;
}

void CFlashControl::PaintInto(HDC dc, const RECT& bounds) {
    int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0) return;
    // The player is sized to the target for this rendering, then set back by UpdateViewport, since
    // Draw may paint into bounds other than the client area.
    m_player.SetViewport(width, height, m_scaleMode);
    m_surface.Resize(width, height);
    m_player.Render(m_surface, m_backgroundColor);
    UpdateViewport();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down, as the surface keeps them
    info.bmiHeader.biPlanes = 1;
    // 32 bits per pixel with BI_RGB, read straight from the surface's pixel vector.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, bounds.left, bounds.top, DWORD(width), DWORD(height), 0, 0, 0, UINT(height),
                      m_surface.pixels.data(), &info, DIB_RGB_COLORS);
}

LRESULT CFlashControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates are sign-extended, so a captured mouse left of or above the window gives
    // negative values.
    int32_t x = int32_t(short(LOWORD(lParam))), y = int32_t(short(HIWORD(lParam)));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        RECT client;
        GetClientRect(m_window, &client);
        PaintInto(dc, client);
        EndPaint(m_window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // The background is not erased, since painting covers the whole client area.
        return 1;
    case WM_SIZE:
        // A resize refits the viewport and repaints all of it.
        UpdateViewport();
        InvalidateRect(m_window, nullptr, FALSE);
        return 0;
    case WM_TIMER:
        // Only the frame timer steps the movie; any other timer is ignored.
        if (wParam == kFrameTimer) {
            m_player.Tick();
            AfterPlayerCall(true);
        }
        return 0;
    case kDeliverEvents:
        // Cleared before delivery, so commands raised by handlers can post a new message.
        m_deliveryPosted = false;
        FireQueuedEvents();
        return 0;
    case WM_MOUSEMOVE:
        // The cursor becomes a hand while the player reports the mouse over a button.
        SetCursor(LoadCursor(nullptr, m_player.MouseMove(x, y) ? IDC_HAND : IDC_ARROW));
        AfterPlayerCall(true);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (m_player.MouseDown(x, y)) SetCapture(m_window);  // a pressed button follows the mouse
        AfterPlayerCall(true);
        return 0;
    case WM_LBUTTONUP:
        // With capture, the release arrives even when the mouse is outside the window, and the
        // capture ends here.
        if (GetCapture() == m_window) ReleaseCapture();
        m_player.MouseUp(x, y);
        AfterPlayerCall(true);
        return 0;
    case WM_SETCURSOR:
        // Only the client area chooses the cursor; the other areas keep the default handling.
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(m_window, &p);
            SetCursor(LoadCursor(nullptr, m_player.OverButton(p.x, p.y) ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_CONTEXTMENU:
        ShowContextMenu(x, y);
        // Commands raised by the chosen menu item are delivered once the menu is gone.
        FireQueuedEvents();
        return 0;
    case WM_COMMAND:
        // Menu commands a container routes to the window run as if chosen from the control's own
        // menu.
        OnMenuCommand(LOWORD(wParam));
        FireQueuedEvents();
        return 0;
    case WM_DESTROY:
        // Stops stepping frames once the window is going away.
        KillTimer(m_window, kFrameTimer);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

HRESULT CFlashControl::ActivateInPlace(IOleClientSite* site, HWND parent, LPCRECT rect) {
    // An active control only moves to the new rectangle and shows itself again.
    if (m_window) {
        if (rect) SetObjectRects(rect, rect);
        ShowWindow(m_window, SW_SHOW);
        return S_OK;
    }
    // A new site replaces the held one, which also drops the held in-place site.
    if (site && site != m_site) SetClientSite(site);
    RECT position = rect ? *rect : m_position;
    if (m_site && !m_inPlaceSite) m_site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&m_inPlaceSite));
    if (m_inPlaceSite) {
        // A container that refuses in-place activation gets E_FAIL, and no window is made.
        if (m_inPlaceSite->CanInPlaceActivate() != S_OK) return E_FAIL;
        m_inPlaceSite->OnInPlaceActivate();
        HWND siteWindow = nullptr;
        // The site's window becomes the parent even when the caller passed another.
        if (SUCCEEDED(m_inPlaceSite->GetWindow(&siteWindow)) && siteWindow) parent = siteWindow;
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        OLEINPLACEFRAMEINFO frameInfo = {};
        frameInfo.cb = sizeof frameInfo;
        RECT pos, clip;  // the control fills its position; clipping is the container's window's
        // The site's position is used only when the caller gave no rectangle; the clip rectangle
        // is not used.
        if (SUCCEEDED(m_inPlaceSite->GetWindowContext(&frame, &document, &pos, &clip, &frameInfo)) && !rect)
            position = pos;
        // The frame and document windows are not kept, so their references are released at once.
        if (frame) frame->Release();
        if (document) document->Release();
    }
    // Without a site window or a passed parent, there is nowhere to create the window.
    if (!parent) return E_UNEXPECTED;
    if (!RegisterWindowClass()) return HRESULT_FROM_WIN32(GetLastError());
    m_position = position;
    // this is the creation parameter that WindowProc stores at WM_NCCREATE.
    HWND created = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position.left,
                                   position.top, position.right - position.left, position.bottom - position.top,
                                   parent, nullptr, ModuleInstance(), this);
    if (!created) return HRESULT_FROM_WIN32(GetLastError());
    m_window = created;
    // The viewport takes the new window's size, and the timer starts if a movie is loaded.
    UpdateViewport();
    StartTimer();
    return S_OK;
}

// ---- IShockwaveFlash ----

STDMETHODIMP CFlashControl::get_ReadyState(long* state) {
    if (!state) return E_POINTER;
    *state = 4;  // the whole movie is read at once
    return S_OK;
}

STDMETHODIMP CFlashControl::get_TotalFrames(long* frames) {
    if (!frames) return E_POINTER;
    *frames = m_player.TotalFrames();
    return S_OK;
}

STDMETHODIMP CFlashControl::get_Playing(VARIANT_BOOL* playing) {
    // Before a movie is loaded, this reports the Playing setting that the next load will follow.
    if (!playing) return E_POINTER;
    *playing = ToVariantBool(m_player.Loaded() ? m_player.IsPlaying() : m_autoPlay);
    return S_OK;
}

STDMETHODIMP CFlashControl::put_Playing(VARIANT_BOOL playing) {
    // Sets what later loads do, and also starts or stops the current movie.
    m_autoPlay = playing != VARIANT_FALSE;
    if (m_autoPlay)
        m_player.Play();
    else
        m_player.Stop();
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::get_Quality(int* quality) {
    if (!quality) return E_POINTER;
    *quality = 1;
    // A name matching none of the six leaves the default 1.
    for (int i = 0; i < 6; ++i)
        if (m_quality2 == kQualityNames[i]) *quality = i;
    return S_OK;
}

STDMETHODIMP CFlashControl::put_Quality(int quality) {
    // Codes 0 to 5 index kQualityNames.
    if (quality < 0 || quality > 5) return E_INVALIDARG;
    m_quality2 = kQualityNames[quality];
    return S_OK;
}

STDMETHODIMP CFlashControl::get_ScaleMode(int* mode) {
    if (!mode) return E_POINTER;
    *mode = m_scaleMode;
    return S_OK;
}

STDMETHODIMP CFlashControl::put_ScaleMode(int mode) {
    // Modes 0 to 3 index kScaleNames, which get_Scale relies on.
    if (mode < 0 || mode > 3) return E_INVALIDARG;
    m_scaleMode = mode;
    UpdateViewport();
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::get_AlignMode(int* mode) {
    if (!mode) return E_POINTER;
    *mode = m_alignMode;
    return S_OK;
}

STDMETHODIMP CFlashControl::put_AlignMode(int mode) {
    m_alignMode = mode;
    return S_OK;
}

STDMETHODIMP CFlashControl::get_BackgroundColor(long* colour) {
    if (!colour) return E_POINTER;
    *colour = m_backgroundColor;
    return S_OK;
}

STDMETHODIMP CFlashControl::put_BackgroundColor(long colour) {
    // A negative colour means no background colour and is stored as -1; others keep their low 24
    // bits, so 0x12FF8000 gives 0xFF8000.
    m_backgroundColor = colour < 0 ? -1 : (colour & 0xFFFFFF);
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::get_Loop(VARIANT_BOOL* loop) {
    if (!loop) return E_POINTER;
    *loop = ToVariantBool(m_player.loop);
    return S_OK;
}

STDMETHODIMP CFlashControl::put_Loop(VARIANT_BOOL loop) {
    m_player.loop = loop != VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CFlashControl::get_Movie(BSTR* path) {
    if (!path) return E_POINTER;
    *path = CopyBstr(m_movie);
    return S_OK;
}

STDMETHODIMP CFlashControl::put_Movie(BSTR path) {
    std::wstring text = FromBstr(path);
    if (text.empty()) {  // no movie: the control shows its background
        m_player.Unload();
        m_movie.clear();
        // With nothing loaded, StartTimer only kills the timer.
        StartTimer();
        AfterPlayerCall();
        return S_OK;
    }
    HRESULT hr = LoadMovieFile(text);
    // The Movie property keeps its old address when the new movie fails to load.
    if (SUCCEEDED(hr)) m_movie = text;
    return hr;
}

STDMETHODIMP CFlashControl::get_FrameNum(long* frame) {
    return CurrentFrame(frame);
}

STDMETHODIMP CFlashControl::put_FrameNum(long frame) {
    return GotoFrame(frame);
}

STDMETHODIMP CFlashControl::SetZoomRect(long left, long top, long right, long bottom) {
    // A rectangle the player rejects gives E_INVALIDARG and no repaint.
    if (!m_player.SetZoomRect(left, top, right, bottom)) return E_INVALIDARG;
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::Zoom(int factor) {
    m_player.Zoom(factor);
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::Pan(long x, long y, int mode) {
    m_player.Pan(x, y, mode);
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::Play() {
    m_player.Play();
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::Stop() {
    m_player.Stop();
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::Back() {
    m_player.Back();
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::Forward() {
    m_player.Forward();
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::Rewind() {
    m_player.Rewind();
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::StopPlay() {
    return Stop();
}

STDMETHODIMP CFlashControl::GotoFrame(long frame) {
    // Without a movie there is no frame to go to.
    if (!m_player.Loaded()) return E_FAIL;
    m_player.GotoFrame(frame);
    AfterPlayerCall();
    return S_OK;
}

STDMETHODIMP CFlashControl::CurrentFrame(long* frame) {
    if (!frame) return E_POINTER;
    if (!m_player.Loaded()) return E_FAIL;
    *frame = m_player.CurrentFrame();
    return S_OK;
}

STDMETHODIMP CFlashControl::IsPlaying(VARIANT_BOOL* playing) {
    if (!playing) return E_POINTER;
    *playing = ToVariantBool(m_player.IsPlaying());
    return S_OK;
}

STDMETHODIMP CFlashControl::PercentLoaded(long* percent) {
    // Movies are read whole, so this is 100 once a movie is loaded and 0 otherwise.
    if (!percent) return E_POINTER;
    *percent = m_player.Loaded() ? 100 : 0;
    return S_OK;
}

STDMETHODIMP CFlashControl::FrameLoaded(long frame, VARIANT_BOOL* loaded) {
    // Frames 0 up to the total less one count as loaded once the movie is.
    if (!loaded) return E_POINTER;
    *loaded = ToVariantBool(m_player.Loaded() && frame >= 0 && frame < m_player.TotalFrames());
    return S_OK;
}

STDMETHODIMP CFlashControl::FlashVersion(long* version) {
    if (!version) return E_POINTER;
    *version = kControlVersion;
    return S_OK;
}

// Defines a BSTR property pair that stores and returns a copy of the member; a null BSTR stores an
// empty string.
#define VOSCA_STRING_PROPERTY(Name, member)                 \
    STDMETHODIMP CFlashControl::get_##Name(BSTR* value) {   \
        if (!value) return E_POINTER;                       \
        *value = CopyBstr(member);                          \
        return S_OK;                                        \
    }                                                       \
    STDMETHODIMP CFlashControl::put_##Name(BSTR value) {    \
        member = FromBstr(value);                           \
        return S_OK;                                        \
    }
// Defines a VARIANT_BOOL property pair; any value other than VARIANT_FALSE stores true.
#define VOSCA_BOOL_PROPERTY(Name, member)                           \
    STDMETHODIMP CFlashControl::get_##Name(VARIANT_BOOL* value) {   \
        if (!value) return E_POINTER;                               \
        *value = ToVariantBool(member);                             \
        return S_OK;                                                \
    }                                                               \
    STDMETHODIMP CFlashControl::put_##Name(VARIANT_BOOL value) {    \
        member = value != VARIANT_FALSE;                            \
        return S_OK;                                                \
    }

// Properties the player keeps for the caller without acting on them.
VOSCA_STRING_PROPERTY(WMode, m_wmode)
VOSCA_STRING_PROPERTY(SAlign, m_salign)
VOSCA_STRING_PROPERTY(Base, m_base)
VOSCA_STRING_PROPERTY(SWRemote, m_swRemote)
VOSCA_STRING_PROPERTY(FlashVars, m_flashVars)
VOSCA_BOOL_PROPERTY(Menu, m_menu)
VOSCA_BOOL_PROPERTY(DeviceFont, m_deviceFont)
VOSCA_BOOL_PROPERTY(EmbedMovie, m_embedMovie)

#undef VOSCA_STRING_PROPERTY
#undef VOSCA_BOOL_PROPERTY

STDMETHODIMP CFlashControl::get_Scale(BSTR* scale) {
    // m_scaleMode is kept within 0 to 3 by put_ScaleMode, so it always indexes kScaleNames.
    if (!scale) return E_POINTER;
    *scale = SysAllocString(kScaleNames[m_scaleMode]);
    return S_OK;
}

STDMETHODIMP CFlashControl::put_Scale(BSTR scale) {
    // Names match without regard to case and go through put_ScaleMode, so the viewport is
    // refitted; a null name is invalid.
    for (int i = 0; i < 4; ++i)
        if (scale && _wcsicmp(scale, kScaleNames[i]) == 0) return put_ScaleMode(i);
    return E_INVALIDARG;
}

STDMETHODIMP CFlashControl::get_BGColor(BSTR* colour) {
    if (!colour) return E_POINTER;
    wchar_t text[16] = L"";
    // Six hex digits, so 0xFF8000 gives FF8000; no colour (-1) gives an empty string.
    if (m_backgroundColor >= 0) swprintf(text, 16, L"%06lX", static_cast<unsigned long>(m_backgroundColor));
    *colour = SysAllocString(text);
    return S_OK;
}

STDMETHODIMP CFlashControl::put_BGColor(BSTR colour) {
    std::wstring text = FromBstr(colour);
    // A leading # is optional, and an empty text clears the colour.
    if (!text.empty() && text[0] == L'#') text.erase(0, 1);
    if (text.empty()) return put_BackgroundColor(-1);
    wchar_t* end = nullptr;
    unsigned long value = wcstoul(text.c_str(), &end, 16);
    // Trailing characters and more than six digits are rejected; #FF8000 becomes 0xFF8000.
    if (*end != 0 || text.size() > 6) return E_INVALIDARG;
    return put_BackgroundColor(long(value));
}

STDMETHODIMP CFlashControl::get_Quality2(BSTR* quality) {
    if (!quality) return E_POINTER;
    *quality = CopyBstr(m_quality2);
    return S_OK;
}

STDMETHODIMP CFlashControl::put_Quality2(BSTR quality) {
    for (const wchar_t* name : kQualityNames)
        if (quality && _wcsicmp(quality, name) == 0) {
            // Stores the table's own spelling, so get_Quality and the menu find it.
            m_quality2 = name;
            return S_OK;
        }
    return E_INVALIDARG;
}

STDMETHODIMP CFlashControl::LoadMovie(int layer, BSTR url) {
    if (layer != 0) return E_NOTIMPL;  // one movie at a time: only the base layer
    return put_Movie(url);
}

STDMETHODIMP CFlashControl::TGotoFrame(BSTR target, long frame) {
    // Targets, labels and values are converted to the movie's text encoding before they reach the
    // player.
    bool ok = m_player.TGotoFrame(ToMovieText(target), frame);
    AfterPlayerCall();
    return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::TGotoLabel(BSTR target, BSTR label) {
    bool ok = m_player.TGotoLabel(ToMovieText(target), ToMovieText(label));
    AfterPlayerCall();
    return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::TCurrentFrame(BSTR target, long* frame) {
    if (!frame) return E_POINTER;
    int32_t value = 0;
    if (!m_player.TCurrentFrame(ToMovieText(target), value)) return E_FAIL;
    *frame = value;
    return S_OK;
}

STDMETHODIMP CFlashControl::TCurrentLabel(BSTR target, BSTR* label) {
    if (!label) return E_POINTER;
    std::string value;
    if (!m_player.TCurrentLabel(ToMovieText(target), value)) return E_FAIL;
    *label = FromMovieText(value);
    return S_OK;
}

STDMETHODIMP CFlashControl::TPlay(BSTR target) {
    return m_player.TPlay(ToMovieText(target)) ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::TStopPlay(BSTR target) {
    return m_player.TStopPlay(ToMovieText(target)) ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::SetVariable(BSTR name, BSTR value) {
    bool ok = m_player.SetVariable(ToMovieText(name), ToMovieText(value));
    return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::GetVariable(BSTR name, BSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;  // a variable the movie does not have gives no text
    std::string text;
    if (m_player.GetVariable(ToMovieText(name), text)) *value = FromMovieText(text);
    // An unknown variable still gives S_OK, with a null value.
    return S_OK;
}

STDMETHODIMP CFlashControl::TSetProperty(BSTR target, int property, BSTR value) {
    bool ok = m_player.TSetProperty(ToMovieText(target), property, ToMovieText(value));
    AfterPlayerCall();
    return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::TGetProperty(BSTR target, int property, BSTR* value) {
    if (!value) return E_POINTER;
    std::string text;
    if (!m_player.TGetProperty(ToMovieText(target), property, text)) return E_FAIL;
    *value = FromMovieText(text);
    return S_OK;
}

STDMETHODIMP CFlashControl::TCallFrame(BSTR target, int frame) {
    bool ok = m_player.TCallFrame(ToMovieText(target), frame);
    AfterPlayerCall();
    return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::TCallLabel(BSTR target, BSTR label) {
    bool ok = m_player.TCallLabel(ToMovieText(target), ToMovieText(label));
    AfterPlayerCall();
    return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::TSetPropertyNum(BSTR target, int property, double value) {
    bool ok = m_player.TSetPropertyNum(ToMovieText(target), property, value);
    AfterPlayerCall();
    return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::TGetPropertyNum(BSTR target, int property, double* value) {
    if (!value) return E_POINTER;
    return m_player.TGetPropertyNum(ToMovieText(target), property, *value) ? S_OK : E_FAIL;
}

// ---- IOleObject ----

STDMETHODIMP CFlashControl::SetClientSite(IOleClientSite* site) {
    // The new site is referenced before the old one is released, so passing the held site again
    // keeps it alive.
    if (site) site->AddRef();
    if (m_site) m_site->Release();
    m_site = site;
    if (m_inPlaceSite) {
        // The in-place site came from the old site, so it is dropped and queried again at the next
        // activation.
        m_inPlaceSite->Release();
        m_inPlaceSite = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CFlashControl::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = m_site;
    // The caller receives its own reference, or null when no site is held.
    if (m_site) m_site->AddRef();
    return S_OK;
}

STDMETHODIMP CFlashControl::SetHostNames(LPCOLESTR, LPCOLESTR) {
    return S_OK;
}

STDMETHODIMP CFlashControl::Close(DWORD) {
    // Closing removes the window first, then tells the advise sinks.
    InPlaceDeactivate();
    if (m_adviseHolder) m_adviseHolder->SendOnClose();
    return S_OK;
}

STDMETHODIMP CFlashControl::SetMoniker(DWORD, IMoniker*) {
    return E_NOTIMPL;
}

STDMETHODIMP CFlashControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CFlashControl::InitFromData(IDataObject*, BOOL, DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP CFlashControl::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CFlashControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) {
    switch (verb) {
    // Every activation verb leads to in-place activation.
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        return ActivateInPlace(site, parent, rect);
    case OLEIVERB_HIDE:
        // Hiding keeps the window, so a later show only reveals it again.
        if (m_window) ShowWindow(m_window, SW_HIDE);
        return S_OK;
    default:
        return OLEOBJ_S_INVALIDVERB;
    }
}

STDMETHODIMP CFlashControl::EnumVerbs(IEnumOLEVERB** verbs) {
    return OleRegEnumVerbs(CLSID_VoscaMoviePlayer, verbs);
}

STDMETHODIMP CFlashControl::Update() {
    return S_OK;
}

STDMETHODIMP CFlashControl::IsUpToDate() {
    return S_OK;
}

STDMETHODIMP CFlashControl::GetUserClassID(CLSID* clsid) {
    return GetClassID(clsid);
}

STDMETHODIMP CFlashControl::GetUserType(DWORD, LPOLESTR* type) {
    if (!type) return E_POINTER;
    // The caller frees the name with CoTaskMemFree, so it is copied, terminator included, into
    // CoTaskMemAlloc memory.
    static const wchar_t kName[] = L"Shockwave Flash Object";
    *type = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kName));
    if (!*type) return E_OUTOFMEMORY;
    std::memcpy(*type, kName, sizeof kName);
    return S_OK;
}

STDMETHODIMP CFlashControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // The extent is stored as given and returned by GetExtent and GetRect; it does not resize the
    // window.
    m_extent = *size;
    return S_OK;
}

STDMETHODIMP CFlashControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = m_extent;
    return S_OK;
}

STDMETHODIMP CFlashControl::Advise(IAdviseSink* sink, DWORD* cookie) {
    if (!m_adviseHolder) {
        // The advise holder is made at the first Advise and kept until the control is destroyed.
        HRESULT hr = CreateOleAdviseHolder(&m_adviseHolder);
        if (FAILED(hr)) return hr;
    }
    return m_adviseHolder->Advise(sink, cookie);
}

STDMETHODIMP CFlashControl::Unadvise(DWORD cookie) {
    // Before any Advise there is no connection to remove.
    return m_adviseHolder ? m_adviseHolder->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP CFlashControl::EnumAdvise(IEnumSTATDATA** advise) {
    if (!advise) return E_POINTER;
    *advise = nullptr;
    return m_adviseHolder ? m_adviseHolder->EnumAdvise(advise) : E_FAIL;
}

STDMETHODIMP CFlashControl::GetMiscStatus(DWORD, DWORD* status) {
    // The status asks the container to give the client site before loading and to activate the
    // control as soon as it is visible.
    if (!status) return E_POINTER;
    *status = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
              OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
    return S_OK;
}

STDMETHODIMP CFlashControl::SetColorScheme(LOGPALETTE*) {
    return E_NOTIMPL;
}

// ---- IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject ----

STDMETHODIMP CFlashControl::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = m_window;
    // E_FAIL while the control has no window.
    return m_window ? S_OK : E_FAIL;
}

STDMETHODIMP CFlashControl::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}

STDMETHODIMP CFlashControl::InPlaceDeactivate() {
    if (!m_window) return S_OK;
    HWND window = m_window;
    // m_window is cleared before DestroyWindow, so WindowProc passes the window's last messages to
    // the default procedure.
    m_window = nullptr;
    KillTimer(window, kFrameTimer);
    DestroyWindow(window);
    // The site learns of the deactivation after the window is gone.
    if (m_inPlaceSite) m_inPlaceSite->OnInPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP CFlashControl::UIDeactivate() {
    return S_OK;
}

STDMETHODIMP CFlashControl::SetObjectRects(LPCRECT position, LPCRECT) {
    if (!position) return E_POINTER;
    // The position is kept for the next activation even while there is no window.
    m_position = *position;
    if (m_window)
        MoveWindow(m_window, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    return S_OK;
}

STDMETHODIMP CFlashControl::ReactivateAndUndo() {
    return INPLACE_E_NOTUNDOABLE;
}

STDMETHODIMP CFlashControl::TranslateAccelerator(LPMSG) {
    // S_FALSE: no keystroke is taken as the control's accelerator.
    return S_FALSE;
}

STDMETHODIMP CFlashControl::OnFrameWindowActivate(BOOL) {
    return S_OK;
}

STDMETHODIMP CFlashControl::OnDocWindowActivate(BOOL) {
    return S_OK;
}

STDMETHODIMP CFlashControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) {
    return S_OK;
}

STDMETHODIMP CFlashControl::EnableModeless(BOOL) {
    return S_OK;
}

// ---- IOleControl ----

STDMETHODIMP CFlashControl::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP CFlashControl::OnMnemonic(MSG*) {
    return S_OK;
}

STDMETHODIMP CFlashControl::OnAmbientPropertyChange(DISPID) {
    return S_OK;
}

STDMETHODIMP CFlashControl::FreezeEvents(BOOL freeze) {
    // Thawing delivers what the movie queued while events were frozen.
    m_freezeEvents = freeze != FALSE;
    if (!m_freezeEvents) FireQueuedEvents();
    return S_OK;
}

// ---- IViewObjectEx ----

STDMETHODIMP CFlashControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds,
                                 LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT && aspect != DVASPECT_OPAQUE) return DV_E_DVASPECT;
    if (!dc) return E_INVALIDARG;
    RECT area;
    // Bounds from the container come first, then the client area; with neither there is nothing to
    // draw into.
    if (bounds) {
        area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    } else if (m_window) {
        GetClientRect(m_window, &area);
    } else {
        return E_INVALIDARG;
    }
    PaintInto(dc, area);
    return S_OK;
}

STDMETHODIMP CFlashControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colours) {
    if (colours) *colours = nullptr;
    return S_FALSE;
}

STDMETHODIMP CFlashControl::Freeze(DWORD, LONG, void*, DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP CFlashControl::Unfreeze(DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP CFlashControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    if (sink) sink->AddRef();
    if (m_viewSink) m_viewSink->Release();
    // One view sink at a time: a new one replaces and releases the old.
    m_viewSink = sink;
    m_viewAspects = aspects;
    m_viewFlags = flags;
    return S_OK;
}

STDMETHODIMP CFlashControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = m_viewAspects;
    if (flags) *flags = m_viewFlags;
    if (sink) {
        *sink = m_viewSink;
        // The caller receives its own reference.
        if (m_viewSink) m_viewSink->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CFlashControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

STDMETHODIMP CFlashControl::GetRect(DWORD aspect, LPRECTL rect) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // The rectangle starts at the origin and has the stored extent.
    if (!rect) return E_POINTER;
    *rect = {0, 0, m_extent.cx, m_extent.cy};
    return S_OK;
}

STDMETHODIMP CFlashControl::GetViewStatus(DWORD* status) {
    // The control paints every pixel of its area.
    if (!status) return E_POINTER;
    *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    return S_OK;
}

STDMETHODIMP CFlashControl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT point, LONG, DWORD* result) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // Any point inside the bounds is a hit.
    if (!bounds || !result) return E_POINTER;
    *result = PtInRect(bounds, point) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP CFlashControl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG, DWORD* result) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!bounds || !rect || !result) return E_POINTER;
    RECT common;
    *result = IntersectRect(&common, bounds, rect) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP CFlashControl::GetNaturalExtent(DWORD aspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // The natural size comes from the loaded movie, so there is none before a load.
    if (!m_player.Loaded()) return E_FAIL;
    HDC screen = GetDC(nullptr);
    // Each axis uses the screen's own dots per inch.
    int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    size->cx = PixelsToHimetric(m_player.Movie().WidthPixels(), dpiX);
    size->cy = PixelsToHimetric(m_player.Movie().HeightPixels(), dpiY);
    return S_OK;
}

// ---- IPersistStreamInit ----

STDMETHODIMP CFlashControl::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_VoscaMoviePlayer;
    return S_OK;
}

STDMETHODIMP CFlashControl::IsDirty() {
    return S_FALSE;
}

// Nothing of the control is persisted: containers set the members after
// creation, so a stream is accepted and left as it is.
STDMETHODIMP CFlashControl::Load(LPSTREAM stream) {
    return stream ? S_OK : E_POINTER;
}

STDMETHODIMP CFlashControl::Save(LPSTREAM stream, BOOL) {
    return stream ? S_OK : E_POINTER;
}

STDMETHODIMP CFlashControl::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    // Nothing is saved, so nothing needs room.
    size->QuadPart = 0;
    return S_OK;
}

STDMETHODIMP CFlashControl::InitNew() {
    return S_OK;
}

// ---- IProvideClassInfo2, IConnectionPointContainer ----

STDMETHODIMP CFlashControl::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    // Only the default source interface is described, which is the event dispatch interface.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = DIID_MoviePlayerEvents;
    return S_OK;
}

STDMETHODIMP CFlashControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
    // The enumerator covers the single connection point, starting at position 0.
    if (!points) return E_POINTER;
    *points = new CFlashEnumConnectionPoints(m_events, 0);
    return S_OK;
}

STDMETHODIMP CFlashControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    // Callers may ask by the event interface or by IDispatch; both give the one connection point,
    // with a reference added.
    if (iid != DIID_MoviePlayerEvents && iid != IID_IDispatch) return CONNECT_E_NOCONNECTION;
    *point = m_events;
    m_events->AddRef();
    return S_OK;
}
