/*
 * Runs the projector's main window around a hosted movie control. WM_CREATE builds the control
 * through m_site, attaches it to m_flash and hooks its painting to m_shape, while Close,
 * WM_DESTROY and the destructor let it go through ReleaseControl. Script commands from the control
 * arrive as event 150 and reach m_bridge as ANSI texts, and the bridge's nesting count decides
 * whether a close proceeds or is re-posted. System commands, the tray icon, menu states,
 * aspect-ratio keeping and the private projector messages become calls on the control, the
 * settings and the application object.
 */
#include "shell/main_frame.h"

#include "framework/dialog.h"
#include "shell/about_box.h"
#include "shell/option_pages.h"
#include "shell/projector_app.h"
#include "shell/system_menu.h"
#include "shell/window_behaviour.h"

#include <commdlg.h>

namespace {

const DISPID kFSCommandEvent = 150;

enum : uint32_t { BEHAVIOUR_AUTO_PLAY = 0x1, BEHAVIOUR_APPLICATION_ICON = 0x2, BEHAVIOUR_TRAY_ICON = 0x1000 };
enum : uint32_t { DISABLE_SCREEN_SAVER = 0x100 };
constexpr int kTrayIconResource = 198, kApplicationIconResource = 128;
enum : uint32_t { MISC_CUSTOM_BACKGROUND = 0x1 };
enum : uint32_t { PICTURE_CURRENT_MOVIE = 0x10, PICTURE_FILE = 0x100 };
enum : uint32_t { BORDER_NONE = 0x1, BORDER_RESIZABLE = 0x100, ICON_MAXIMIZE = 0x1, ICON_MINIMIZE = 0x10 };
enum : int { IDC_LOCATION = 1001, IDC_BROWSE = 1002 };

// Dialog 1000: a location typed or browsed for.
class COpenDialog : public CDialog {
public:
    explicit COpenDialog(HWND parent) : CDialog(kOpenDialog, parent) {}
    std::string location;

protected:
    void DoDataExchange(CDataExchange& exchange) override { exchange.Text(IDC_LOCATION, location); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Browse is answered here so the dialog stays open; every other message, OK and Cancel
        // included, goes to the base.
        if (message == WM_COMMAND && LOWORD(wParam) == IDC_BROWSE) {
            Browse();
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

private:
    void Browse() {
        char filter[256] = "";
        // Loading at most size - 1 characters keeps the buffer's last zero, so after the '|'
        // replacement the filter ends in two zeros.
        int length = LoadStringA(GetModuleHandleA(nullptr), kMovieFilterString, filter, sizeof filter - 1);
        // The string separates its parts with '|'; the dialog wants zeros.
        for (int i = 0; i < length; i++)
            if (filter[i] == '|') filter[i] = '\0';
        std::string file = ChooseFileToOpen(m_handle, filter, "swf", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
        // An empty result from the file chooser leaves the field as typed.
        if (!file.empty()) SetDlgItemTextA(m_handle, IDC_LOCATION, file.c_str());
    }
};

}  // namespace

CMainFrame::CMainFrame(CProjectorApp& app)
    : m_app(app), m_bridge(*this, app.ShellOperations()), m_shape(m_flash, app.Settings()) {}

CMainFrame::~CMainFrame() { ReleaseControl(); }

void CMainFrame::ReleaseControl() {
    // The interpreter ends first, while the control is still there; then the cached interface, the
    // control wrapper and the site go, in that order.
    m_bridge.End();
    if (m_cachedDispatch) m_cachedDispatch->Release();
    // Cleared so the later calls from Close, WM_DESTROY and the destructor do not release it
    // again.
    m_cachedDispatch = nullptr;
    m_flash.Release();
    m_site.Destroy();
}

bool CMainFrame::PreCreateWindow(CREATESTRUCTA& create) {
    ApplyWindowStyles(ComputeWindowStyles(m_app.Settings()), create);
    return CFrameWindow::PreCreateWindow(create);
}

bool CMainFrame::OpenMovie(const std::string& path) {
    return m_flash.OpenMovie(path, (m_app.Settings().BehaviourFlags & BEHAVIOUR_AUTO_PLAY) != 0);
}

IDispatch* CMainFrame::FlashDispatch() {
    // Caches the first non-null interface with one extra reference, given back in ReleaseControl;
    // before the control exists this returns null and caches nothing.
    if (!m_cachedDispatch && m_flash.Dispatch()) {
        m_cachedDispatch = m_flash.Dispatch();
        m_cachedDispatch->AddRef();
    }
    return m_cachedDispatch;
}

bool CMainFrame::IsRemoteMovieLoaded() { return IsRemoteAddress(m_flash.MovieAddress()); }

void CMainFrame::RequestClose() { SendMessageA(m_handle, WM_CLOSE, 0, 0); }

void CMainFrame::ShowFullScreen(bool on) { ShowWindow(m_handle, on ? SW_SHOWMAXIMIZED : SW_RESTORE); }

void CMainFrame::OnFSCommandEvent(DISPPARAMS* parameters) {
    // Arguments arrive last first.
    if (parameters->cArgs < 2) return;
    VARIANT command, arguments;
    VariantInit(&command);
    VariantInit(&arguments);
    // Both values are converted to BSTR, so numeric or boolean arguments arrive as text; rgvarg[1]
    // is the command and rgvarg[0] its arguments.
    if (FAILED(VariantChangeType(&command, &parameters->rgvarg[1], 0, VT_BSTR)) ||
        FAILED(VariantChangeType(&arguments, &parameters->rgvarg[0], 0, VT_BSTR)))
        return;
    // Copied to ANSI before VariantClear frees the strings.
    std::string commandText = BstrToAnsi(command.bstrVal), argumentText = BstrToAnsi(arguments.bstrVal);
    VariantClear(&command);
    VariantClear(&arguments);
    m_bridge.OnFSCommand(commandText.c_str(), argumentText.c_str());
}

bool CMainFrame::CreateControl() {
    std::string library = m_app.ProvisionFlashControl();
    RECT empty{0, 0, 0, 0};
    // The lambda keeps this, so event 150 from the control runs OnFSCommandEvent on this frame.
    m_site.Events().On(kFSCommandEvent, [this](DISPPARAMS* parameters) { OnFSCommandEvent(parameters); });
    // Created with an empty rectangle that WM_SIZE later sets to the client area; an empty library
    // path is passed as null.
    HRESULT hr = m_site.Create(kFlashControlClassId, m_handle, empty, library.empty() ? nullptr : library.c_str());
    if (SUCCEEDED(hr) && m_site.ControlWindow()) {
        SetWindowLongPtrA(m_site.ControlWindow(), GWLP_ID, LONG_PTR(kFlashControlId));
        if (m_flash.Attach(m_site.ControlWindow(), m_site.Control(), &m_app.Settings())) {
            m_flash.SetPaintHook([this](const RECT* update) { m_shape.UpdateTransparency(m_handle, update); });
            // Taken before BuildMenus adds MenuItems, and handed back to BuildSystemMenu as the
            // count of items already there.
            m_systemMenuCount = GetMenuItemCount(GetSystemMenu(m_handle, FALSE));
            return true;
        }
    }
    // Failure in either Create or Attach releases what was made before the start-up script runs.
    ReleaseControl();
    // The start-up script may handle a missing control itself and say false.
    if (m_bridge.RunStartupScript())
        MessageBoxA(m_handle, "Failed to load the Macromedia Flash Player!", m_app.Name().c_str(), MB_OK);
    return false;
}

void CMainFrame::Close() {
    // While scripts are running, the close is re-posted and retried until they have returned; the
    // pending flag is cleared once it goes ahead.
    if (m_bridge.Nesting() > 0) {
        m_bridge.SetClosePending(true);
        PostMessageA(m_handle, WM_CLOSE, 0, 0);
        return;
    }
    m_bridge.SetClosePending(false);
    // The handle is read before ReleaseControl; the control window is destroyed here only if it
    // still exists.
    HWND control = m_flash.Handle();
    ReleaseControl();
    if (control && IsWindow(control)) ::DestroyWindow(control);
    DestroyWindow();
}

void CMainFrame::RemoveTrayIcon() {
    // The flag stays set when removal fails, so a later call tries again.
    if (m_trayIcon && ::RemoveTrayIcon(m_handle)) m_trayIcon = false;
}

void CMainFrame::AddTrayIcon() {
    uint32_t behaviour = m_app.Settings().BehaviourFlags;
    if (!(behaviour & BEHAVIOUR_TRAY_ICON) || m_trayIcon) return;
    // BEHAVIOUR_APPLICATION_ICON chooses resource 128 over 198; either is loaded at 16 by 16
    // pixels.
    int resource = (behaviour & BEHAVIOUR_APPLICATION_ICON) ? kApplicationIconResource : kTrayIconResource;
    HICON icon = HICON(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), IMAGE_ICON, 16, 16, 0));
    if (!icon) return;
    char title[256] = "";
    GetWindowTextA(m_handle, title, sizeof title);
    m_trayIcon = ::AddTrayIcon(m_handle, icon, title);
    // The icon handle is destroyed whether or not the add succeeded.
    DestroyIcon(icon);
}

void CMainFrame::BuildMenus() { BuildSystemMenu(m_handle, m_systemMenuCount, m_app.Settings().MenuItems); }

bool CMainFrame::OnSysCommand(UINT command) {
    // The control's information box answers only the context menu.
    if (IsPlayerCommand(command) && command != 20044) {
        // Player commands are forwarded to the control with the system menu in lParam; 20044 falls
        // through to the switch, which returns false for it.
        SendMessageA(m_flash.Handle(), WM_COMMAND, command, LPARAM(GetSystemMenu(m_handle, FALSE)));
        return true;
    }
    switch (command) {
    case kConfigCommand:
        // ApplyOptions runs only when ShowOptionPages returns true.
        if (ShowOptionPages(m_handle, m_app.Settings(), m_app.Sources().Masks())) m_app.ApplyOptions();
        return true;
    case kHelpCommand:
        m_app.WinHelp();
        return true;
    case kAboutCommand:
        ShowAbout();
        return true;
    default:
        return false;
    }
}

void CMainFrame::ShowAbout() {
    const ProjectorSettings& settings = m_app.Settings();
    std::string picture;
    // The picture file wins when both flags are set; with neither, the picture stays empty.
    if (settings.PictureFlags & PICTURE_FILE)
        picture = settings.PictureFile;
    else if (settings.PictureFlags & PICTURE_CURRENT_MOVIE)
        picture = m_flash.MovieAddress();
    std::string library;
    if (IsMoviePicture(picture)) {
        // The control file this run extracted serves the box too; it cannot
        // be written again while it is loaded.
        std::string extracted = m_app.GetRunFolder() + "flash.ocx";
        // The extracted file is reused when this run already has it loaded; otherwise
        // ProvisionFlashControl supplies the path.
        library = GetModuleHandleA(extracted.c_str()) ? extracted : m_app.ProvisionFlashControl();
    }
    CAboutBox about(picture, "About me", settings, m_app.GetRunFolder(), library, m_handle);
    about.DoModal();
}

void CMainFrame::OnInitMenuPopup(HMENU menu, LPARAM lParam) {
    const ProjectorSettings& settings = m_app.Settings();
    auto enable = [menu](UINT command, bool on) {
        EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    // Restore only when maximized, Size only with a resizable border, Maximize only with its icon
    // flag and a border.
    enable(SC_RESTORE, IsZoomed(m_handle) != FALSE);
    enable(SC_SIZE, (settings.BorderStyle & BORDER_RESIZABLE) != 0);
    enable(SC_MAXIMIZE, (settings.BorderIcons & ICON_MAXIMIZE) && !(settings.BorderStyle & BORDER_NONE));
    enable(SC_MINIMIZE, (settings.BorderIcons & ICON_MINIMIZE) != 0);
    // The player's submenu gets its check marks from the wrapper.
    if (m_flash.Handle()) SendMessageA(m_flash.Handle(), WM_INITMENUPOPUP, WPARAM(menu), lParam);
}

void CMainFrame::OnExitSizeMove() {
    m_sizing = false;
    float ratio = m_app.AspectRatio();
    // With KeepRatio off or a zero ratio, the dragged size stays.
    if (!m_app.Settings().KeepRatio || ratio == 0) return;
    RECT now, client;
    GetWindowRect(m_handle, &now);
    GetClientRect(m_handle, &client);
    // The corrected rectangle comes from the size at WM_ENTERSIZEMOVE, the size now and the client
    // area.
    RECT kept = KeepRatioRect(m_sizingStart, now, client, ratio);
    MoveWindow(m_handle, kept.left, kept.top, kept.right - kept.left, kept.bottom - kept.top, TRUE);
}

void CMainFrame::OnOpen() {
    // Open does anything only when SetNoMovie(true) was called.
    if (!m_noMovie) return;
    COpenDialog dialog(m_handle);
    if (dialog.DoModal() != IDOK || dialog.location.empty()) return;
    if (!OpenMovie(dialog.location)) return;
    // Placement and the aspect ratio follow only a successful open, so a failed location leaves
    // the window as it was.
    PlaceWindow(m_handle, m_app.Settings(), dialog.location);
    m_app.RecordAspectRatio();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Returning -1 makes window creation fail when the control could not be made.
        return CreateControl() ? 0 : -1;
    case WM_SIZE: {
        // The base handles the size first; then the site is moved over the new client area and the
        // shape's buffers are dropped.
        LRESULT result = CFrameWindow::WindowProc(message, wParam, lParam);
        RECT client;
        GetClientRect(m_handle, &client);
        m_site.Move(client);
        m_shape.ReleaseBuffers();
        return result;
    }
    case WM_ENTERSIZEMOVE:
        m_sizing = true;
        // The start rectangle feeds OnExitSizeMove; m_sizing keeps an exit without a matching
        // enter from correcting anything.
        GetWindowRect(m_handle, &m_sizingStart);
        break;
    case WM_EXITSIZEMOVE:
        if (m_sizing) OnExitSizeMove();
        break;
    case WM_SYSCOMMAND:
        if (OnSysCommand(UINT(wParam))) return 0;
        // The low four bits of wParam belong to the platform, hence the mask; a screen-saver start
        // is swallowed when DISABLE_SCREEN_SAVER is set.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE && (m_app.Settings().DisableFlags & DISABLE_SCREEN_SAVER)) return 0;
        break;
    case WM_PROJECTOR_SHAPE:
        m_shape.Apply(m_handle, m_app.GetRunFolder());
        return 0;
    case WM_PROJECTOR_TRAY:
        // Both tests check the icon ID, so notifications from any other icon are ignored.
        if (wParam == kTrayIconId && lParam == WM_LBUTTONDBLCLK) ToggleFromTray(m_handle);
        if (wParam == kTrayIconId && lParam == WM_RBUTTONUP)
            ShowTrayMenu(m_handle, m_flash.Handle(), m_app.Settings().MenuItems);
        return 0;
    case WM_INITMENUPOPUP:
        // The system menu in its own role keeps the platform's states; shown
        // as the context menu it arrives as an ordinary popup.
        if (!HIWORD(lParam)) OnInitMenuPopup(HMENU(wParam), lParam);
        break;
    case WM_ERASEBKGND:
        return 0;
    case WM_SETFOCUS:
        // Keys go to the control, where the key router sees them first.
        if (m_flash.Handle()) {
            SetFocus(m_flash.Handle());
            return 0;
        }
        break;
    case WM_CLOSE:
    case WM_PROJECTOR_CLOSE:
        // Both close messages go through Close, which may defer while scripts run.
        Close();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kOpenCommand) {
            OnOpen();
            return 0;
        }
        break;
    case WM_PROJECTOR_SCALE: {
        int mode = -1;
        // One scale flag maps to a ScaleMode value: 0x1 to 0, 0x2 to 1, 0x100 to 2, 0x10 to 3; any
        // other lParam changes nothing.
        switch (lParam) {
        case 0x1: mode = 0; break;
        case 0x2: mode = 1; break;
        case 0x10: mode = 3; break;
        case 0x100: mode = 2; break;
        default: break;
        }
        if (mode >= 0) {
            VARIANT value;
            value.vt = VT_I4;
            value.lVal = mode;
            m_flash.PutProperty(L"ScaleMode", value);
        }
        return 0;
    }
    case WM_PROJECTOR_BACKGROUND:
        if (m_app.Settings().MiscFlags & MISC_CUSTOM_BACKGROUND) {
            uint32_t color = m_app.Settings().BackColor;
            VARIANT value;
            value.vt = VT_I4;
            // Red and blue bytes swap and the top byte is dropped, e.g. 0x00112233 becomes
            // 0x00332211.
            value.lVal = LONG((color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF));
            m_flash.PutProperty(L"BackgroundColor", value);
        }
        return 0;
    case WM_DESTROY:
        // The flag is cleared whatever the removal returns, since the window is ending.
        if (m_trayIcon) ::RemoveTrayIcon(m_handle);
        m_trayIcon = false;
        m_shape.ReleaseBuffers();
        ReleaseControl();
        break;
    default:
        break;
    }
    return CFrameWindow::WindowProc(message, wParam, lParam);
}
