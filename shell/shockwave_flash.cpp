/*
 * Wraps the movie control's window and its IDispatch interface. Attach subclasses the control's
 * window, so WindowProc sees mouse, key, paint, menu and command messages before the control does.
 * The interaction settings decide which mouse and key messages are passed on, whether a left drag
 * moves the frame, and whether a right click shows the frame's system menu. Player menu commands
 * are carried out by calling control members by name, resolved with GetIDsOfNames on every call.
 * The zoom counter is shared by every wrapper in the run.
 */
#include "shell/shockwave_flash.h"

#include "shell/movie_header.h"
#include "shell/system_menu.h"

namespace {

// Click behaviours of the settings: pass the message to the control, act on it in the wrapper
// (drag or menu), or swallow it.
enum : uint32_t { CLICK_PASS = 0, CLICK_ACT = 1, CLICK_EAT = 2 };
// Bit of KeyPress that withholds key messages from the control.
enum : uint32_t { KEYS_IGNORED = 0x10 };
// Bits of ExitKeys: close on Escape, close on the configured hot key.
enum : uint32_t { EXIT_ESCAPE = 0x1, EXIT_HOT_KEY = 0x10 };
// Bits of HotKeyModifiers naming the modifiers the hot key requires.
enum : uint32_t { HOT_SHIFT = 0x1, HOT_CONTROL = 0x2, HOT_ALT = 0x4 };

// CMD_LOW to CMD_HIGH must stay consecutive, because kQualityTexts is indexed by command minus
// CMD_LOW.
enum : UINT {
    CMD_REWIND = 20025,
    CMD_ZOOM_OUT = 20030,
    CMD_SHOW_ALL = 20034,
    CMD_LOW = 20035,
    CMD_MEDIUM = 20036,
    CMD_HIGH = 20037,
    CMD_PLAY = 20039,
    CMD_FORWARD = 20040,
    CMD_BACK = 20041,
    CMD_ZOOM_IN = 20042,
    CMD_LOOP = 20043,
    CMD_ACTUAL_SIZE = 20046,
};
// The Quality2 values in the order CMD_LOW, CMD_MEDIUM, CMD_HIGH; they are both stored and
// compared for the check marks.
const wchar_t* const kQualityTexts[] = {L"Low", L"Medium", L"High"};

// Zooming is counted for the whole run, whichever control is zoomed.
int g_zoomCounter = 0;

// A VT_I4 owns no memory, so the value can be returned by copy and needs no VariantClear.
VARIANT IntegerVariant(int32_t number) {
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

// The high bit of GetKeyState is set while the key is down.
bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

const CLSID kFlashControlClassId = {0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

BSTR AnsiToBstr(const std::string& text) {
    // The conversion is length-counted and reads no terminator. An empty text gives a zero-length
    // BSTR, and the second conversion is skipped.
    int units = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, UINT(units));
    if (result && units) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), result, units);
    return result;
}

std::string BstrToAnsi(BSTR text) {
    int units = int(SysStringLen(text));
    // SysStringLen gives 0 for a null BSTR, so an empty result follows.
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string result(size_t(bytes), '\0');
    if (bytes) WideCharToMultiByte(CP_ACP, 0, text, units, &result[0], bytes, nullptr, nullptr);
    return result;
}

CShockwaveFlash::~CShockwaveFlash() { Release(); }

bool CShockwaveFlash::Attach(HWND controlWindow, IUnknown* control, const ProjectorSettings* settings) {
    m_settings = settings;
    // A null control, or one without automation, fails before the window is touched. With a null
    // controlWindow the interface is still kept until Release.
    if (!control || FAILED(control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_dispatch)))) return false;
    // Colour and size are reset so nothing from an earlier movie survives until OpenMovie reads a
    // header.
    m_movieColor = -1;
    m_movieWidth = m_movieHeight = 0;
    return controlWindow && SubclassWindow(controlWindow);
}

void CShockwaveFlash::Release() {
    // A set m_handle means the window is still subclassed, so its procedure is restored before the
    // interface is released.
    if (m_handle) Detach();
    if (m_dispatch) {
        m_dispatch->Release();
        m_dispatch = nullptr;
    }
}

HRESULT CShockwaveFlash::Invoke(const wchar_t* name, WORD flags, DISPPARAMS* parameters, VARIANT* result) const {
    if (!m_dispatch) return E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    // A failed name lookup returns its HRESULT without invoking anything.
    return FAILED(hr) ? hr : m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, parameters, result, nullptr, nullptr);
}

HRESULT CShockwaveFlash::GetProperty(const wchar_t* name, VARIANT* value) const {
    VariantInit(value);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Both flags are given, so a name that is a method taking no arguments still yields its value.
    return Invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, value);
}

HRESULT CShockwaveFlash::PutProperty(const wchar_t* name, const VARIANT& value) const {
    // A shallow copy, because DISPPARAMS needs a writable array; the caller keeps ownership of any
    // BSTR inside.
    VARIANT argument = value;
    // The single argument is named DISPID_PROPERTYPUT, as property puts require.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters = {&argument, &named, 1, 1};
    return Invoke(name, DISPATCH_PROPERTYPUT, &parameters, nullptr);
}

bool CShockwaveFlash::OpenMovie(const std::string& path, bool autoPlay) {
    VARIANT playing;
    playing.vt = VT_BOOL;
    playing.boolVal = autoPlay ? VARIANT_TRUE : VARIANT_FALSE;
    // Playing is set before Movie, so the new movie starts playing or stays stopped as asked. A
    // failure of this put is ignored.
    PutProperty(L"Playing", playing);
    VARIANT movie;
    movie.vt = VT_BSTR;
    movie.bstrVal = AnsiToBstr(path);
    HRESULT hr = PutProperty(L"Movie", movie);
    // The BSTR is freed whether or not the put succeeded.
    SysFreeString(movie.bstrVal);
    if (FAILED(hr)) return false;
    // The header is read from the path given here, not from the control.
    MovieHeader header = ReadMovieHeader(path);
    m_movieColor = header.backgroundColor;
    m_movieWidth = header.Width();
    m_movieHeight = header.Height();
    return true;
}

std::string CShockwaveFlash::MovieAddress() const {
    VARIANT movie;
    if (FAILED(GetProperty(L"Movie", &movie))) return "";
    std::string address;
    // A value that is not a string gives an empty address, and VariantClear frees whatever came
    // back.
    if (movie.vt == VT_BSTR) address = BstrToAnsi(movie.bstrVal);
    VariantClear(&movie);
    return address;
}

bool CShockwaveFlash::GetBoolean(const wchar_t* name) const {
    VARIANT value;
    if (FAILED(GetProperty(name, &value))) return false;
    // The value is converted in place; one that cannot become a boolean counts as false.
    bool result = SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BOOL)) && value.boolVal != VARIANT_FALSE;
    VariantClear(&value);
    return result;
}

int32_t CShockwaveFlash::GetInteger(const wchar_t* name, int32_t fallback) const {
    VARIANT value;
    if (FAILED(GetProperty(name, &value))) return fallback;
    // A value that cannot become a 32-bit integer gives the fallback.
    int32_t result = SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)) ? value.lVal : fallback;
    VariantClear(&value);
    return result;
}

std::wstring CShockwaveFlash::GetText(const wchar_t* name) const {
    VARIANT value;
    if (FAILED(GetProperty(name, &value))) return L"";
    std::wstring result;
    // A null BSTR after conversion leaves the text empty.
    if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)) && value.bstrVal)
        result.assign(value.bstrVal, SysStringLen(value.bstrVal));
    VariantClear(&value);
    return result;
}

HRESULT CShockwaveFlash::Call(const wchar_t* name, const VARIANT* argument) const {
    VARIANT copy;
    // Copied into DISPPARAMS as PutProperty does; with no argument the array is null and its count
    // 0.
    if (argument) copy = *argument;
    DISPPARAMS parameters = {argument ? &copy : nullptr, nullptr, argument ? 1u : 0u, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = Invoke(name, DISPATCH_METHOD, &parameters, &result);
    // Any return value of the method is freed and discarded.
    VariantClear(&result);
    return hr;
}

int CShockwaveFlash::ZoomCounter() { return g_zoomCounter; }

bool CShockwaveFlash::OnPlayerCommand(UINT command) {
    switch (command) {
    case CMD_ZOOM_IN:
    case CMD_ZOOM_OUT: {
        // The counter goes up for Zoom In and down for Zoom Out, and its new value goes to Zoom:
        // in, in, out passes 1, 2, then 1.
        g_zoomCounter += command == CMD_ZOOM_IN ? 1 : -1;
        VARIANT factor = IntegerVariant(g_zoomCounter);
        Call(L"Zoom", &factor);
        return true;
    }
    case CMD_ACTUAL_SIZE:
    case CMD_SHOW_ALL:
        // Actual Size stores 3 and Show All stores 0; UpdateCheckMarks reads the same two values
        // back.
        PutProperty(L"ScaleMode", IntegerVariant(command == CMD_ACTUAL_SIZE ? 3 : 0));
        return true;
    case CMD_LOW:
    case CMD_MEDIUM:
    case CMD_HIGH: {
        const wchar_t* wanted = kQualityTexts[command - CMD_LOW];
        // Nothing is written when the control already has the wanted quality.
        if (GetText(L"Quality2") == wanted) return true;
        VARIANT quality;
        quality.vt = VT_BSTR;
        quality.bstrVal = SysAllocString(wanted);
        PutProperty(L"Quality2", quality);
        SysFreeString(quality.bstrVal);
        return true;
    }
    case CMD_PLAY:
        // Toggles: a playing movie is stopped, a stopped one is played.
        Call(GetBoolean(L"Playing") ? L"Stop" : L"Play", nullptr);
        return true;
    case CMD_LOOP: {
        VARIANT loop;
        loop.vt = VT_BOOL;
        // Writes the opposite of the current Loop value.
        loop.boolVal = GetBoolean(L"Loop") ? VARIANT_FALSE : VARIANT_TRUE;
        PutProperty(L"Loop", loop);
        return true;
    }
    case CMD_REWIND: Call(L"Rewind", nullptr); return true;
    case CMD_FORWARD: Call(L"Forward", nullptr); return true;
    case CMD_BACK: Call(L"Back", nullptr); return true;
    // Other commands go on to the control's own WM_COMMAND handling.
    default: return false;
    }
}

void CShockwaveFlash::UpdateCheckMarks(HMENU opened, LPARAM lParam) {
    HMENU menu = opened;
    // lParam 0xFFFF marks the popup that ShowContextMenu opens. Any other menu is updated only
    // when it is the submenu of the frame's system menu at the index in the low word.
    if (lParam != 0xFFFF) {
        HWND frame = Frame();
        HMENU system = frame ? GetSystemMenu(frame, FALSE) : nullptr;
        if (!system || GetSubMenu(system, int(LOWORD(lParam))) != opened) return;
    }
    auto check = [menu](UINT command, bool on) {
        CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    // Zoom Out is enabled only while the zoom counter is not zero.
    EnableMenuItem(menu, CMD_ZOOM_OUT, MF_BYCOMMAND | (g_zoomCounter != 0 ? MF_ENABLED : MF_GRAYED));
    int32_t scale = GetInteger(L"ScaleMode", -1);
    // Other scale modes leave both marks as they were.
    if (scale == 0 || scale == 3) {
        check(CMD_SHOW_ALL, scale == 0);
        check(CMD_ACTUAL_SIZE, scale == 3);
    }
    std::wstring quality = GetText(L"Quality2");
    for (UINT i = 0; i < 3; i++) check(CMD_LOW + i, quality == kQualityTexts[i]);
    // Play is checked only while a movie address is also set.
    check(CMD_PLAY, GetBoolean(L"Playing") && !MovieAddress().empty());
    check(CMD_LOOP, GetBoolean(L"Loop"));
}

bool CShockwaveFlash::RouteMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without settings, every click passes.
    uint32_t left = m_settings ? m_settings->LeftClick : CLICK_PASS;
    uint32_t right = m_settings ? m_settings->RightClick : CLICK_PASS;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (left == CLICK_ACT) {
            GetCursorPos(&m_dragStart);
            GetWindowRect(Frame(), &m_dragFrame);
            m_dragging = true;
        }
        // In act mode the cursor and frame rectangle are recorded as the drag origin, and the
        // button-down still reaches the control.
        return left != CLICK_EAT;
    case WM_LBUTTONDBLCLK:
        // Double clicks reach the control only in pass mode.
        return left == CLICK_PASS;
    case WM_MOUSEMOVE:
        if (left == CLICK_ACT) {
            // A Flash button holding the capture keeps the window where it is.
            if (m_dragging && (wParam & MK_LBUTTON) && GetCapture() != m_handle) {
                POINT now;
                GetCursorPos(&now);
                // The frame moves by the cursor's offset since the button went down: frame at
                // (300, 200), cursor from (100, 100) to (130, 90) gives (330, 190).
                SetWindowPos(Frame(), nullptr, m_dragFrame.left + now.x - m_dragStart.x,
                             m_dragFrame.top + now.y - m_dragStart.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            } else {
                m_dragging = false;
            }
        }
        // Mouse moves always go on to the control.
        return true;
    case WM_RBUTTONDOWN:
        if (right == CLICK_ACT) {
            ShowContextMenu(lParam);
            // The menu replaces the control's own, so the button-down is not passed on.
            return false;
        }
        // In swallow mode the button-down is withheld too.
        return right == CLICK_PASS;
    case WM_RBUTTONDBLCLK:
        // Right double clicks pass in both pass and act mode.
        return right != CLICK_EAT;
    default:
        return true;
    }
}

void CShockwaveFlash::ShowContextMenu(LPARAM lParam) {
    HMENU menu = GetSystemMenu(Frame(), FALSE);
    if (!menu) return;
    // Sending WM_INITMENUPOPUP with lParam 0xFFFF lets UpdateCheckMarks set the marks before the
    // menu appears.
    SendMessageA(m_handle, WM_INITMENUPOPUP, WPARAM(menu), 0xFFFF);
    POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    ClientToScreen(m_handle, &at);
    // TPM_RETURNCMD returns the chosen command instead of posting it; 0 means the menu was
    // dismissed.
    UINT command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, Frame(), nullptr));
    if (!command) return;
    // Player commands go to the control's window, where OnPlayerCommand handles them; the rest go
    // to the frame as system commands.
    if (IsPlayerCommand(command))
        SendMessageA(m_handle, WM_COMMAND, command, 0);
    else
        SendMessageA(Frame(), WM_SYSCOMMAND, command, 0);
}

bool CShockwaveFlash::RouteKey(UINT message, WPARAM wParam) {
    // Without settings, every key message passes.
    if (!m_settings) return true;
    // Exit keys act on release; WM_SYSKEYUP covers keys released while Alt is down.
    if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        HWND frame = Frame();
        if ((m_settings->ExitKeys & EXIT_ESCAPE) && wParam == VK_ESCAPE) PostMessageA(frame, WM_CLOSE, 0, 0);
        if ((m_settings->ExitKeys & EXIT_HOT_KEY) && wParam == m_settings->HotKeyCode) {
            uint16_t wanted = m_settings->HotKeyModifiers;
            // Each required modifier must be held; modifiers that are not required may be up or
            // down.
            if ((!(wanted & HOT_ALT) || KeyHeld(VK_MENU)) && (!(wanted & HOT_CONTROL) || KeyHeld(VK_CONTROL)) &&
                (!(wanted & HOT_SHIFT) || KeyHeld(VK_SHIFT)))
                PostMessageA(frame, WM_CLOSE, 0, 0);
        }
    }
    // With KEYS_IGNORED set, keys are withheld from the control, including one that just posted a
    // close.
    return !(m_settings->KeyPress & KEYS_IGNORED);
}

LRESULT CShockwaveFlash::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        if (!RouteMouse(message, wParam, lParam)) return 0;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        if (!RouteKey(message, wParam)) return 0;
        break;
    case WM_PAINT:
        if (m_paintHook) {
            RECT update;
            // A zero result from GetUpdateRect passes null to the hook.
            m_paintHook(GetUpdateRect(m_handle, &update, FALSE) ? &update : nullptr);
        }
        break;
    case WM_CONTEXTMENU:
        // A control that opens its menu here rather than at the button-down
        // keeps it only while the right button is passed on.
        if (m_settings && m_settings->RightClick != CLICK_PASS) return 0;
        break;
    case WM_COMMAND:
        // A high word of 0 marks a menu command. Commands not handled here go on to the control.
        if (HIWORD(wParam) == 0 && OnPlayerCommand(LOWORD(wParam))) return 0;
        break;
    case WM_INITMENUPOPUP: {
        // The base procedure runs first, then the marks are set on the menu it prepared.
        LRESULT result = CWindow::WindowProc(message, wParam, lParam);
        UpdateCheckMarks(HMENU(wParam), lParam);
        return result;
    }
    case WM_CLOSE:
        // WM_CLOSE sent to the control only releases the interface and is not passed on; the
        // window stays subclassed until Release.
        if (m_dispatch) {
            m_dispatch->Release();
            m_dispatch = nullptr;
        }
        return 0;
    default:
        break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}
