/*
 * Starts and ends the projector application. InitInstance starts sockets and OLE, reads the
 * profile location from the ID resource, makes a unique run folder and loads the movie sources
 * from the command line. It then creates a hidden owner window and the main frame, runs the
 * start-up script, and opens a movie or shows the empty frame. ApplyOptions reapplies the settings
 * after they change, and ExitInstance undoes start-up in reverse, ending by deleting the run
 * folder. A table of shell operations gives host code the current frame, control and folders,
 * checking first that the application or frame exists.
 */
#include "shell/projector_app.h"

#include "framework/control_window.h"
#include "shell/ansi_text.h"
#include "shell/hyperlink.h"
#include "shell/main_frame.h"
#include "shell/resource_loader.h"
#include "shell/wex_exception.h"
#include "shell/window_behaviour.h"

#include <commctrl.h>
#include <objbase.h>
#include <winsock2.h>

#include <cstdlib>
#include <vector>

namespace {

// Class of the hidden window that owns the main frame.
const char kOwnerClass[] = "VoscaProjectorOwner";
constexpr UINT kIconResource = 128;
constexpr UINT kAcceleratorResource = 128;

// Bits of MiscFlags read here, with the same values the options pages use.
enum : uint32_t { MISC_MUTE = 0x100, MISC_HELP = 0x1000 };
// Bit of BehaviourFlags that keeps the tray icon.
enum : uint32_t { BEHAVIOUR_TRAY_ICON = 0x1000 };

// The system directory with a trailing backslash.
std::string SystemFolder() {
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    // A failed or too-long result gives empty text, which then becomes a lone backslash.
    std::string text(folder, length < MAX_PATH ? length : 0);
    if (text.empty() || text.back() != '\\') text += '\\';
    return text;
}

// A library of the system directory; never one found elsewhere by name.
HMODULE LoadSystemLibrary(const char* name) { return LoadLibraryA((SystemFolder() + name).c_str()); }

// Whether the system directory holds a readable library of that name. It is
// mapped as data only: running its start-up code would cost far more than
// the question is worth.
bool SystemLibraryPresent(const char* name) {
    HMODULE module = LoadLibraryExA((SystemFolder() + name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module) FreeLibrary(module);
    return module != nullptr;
}

// The system's automation library is new enough from version 2.20 on; one
// whose version cannot be read counts as new enough, a missing one as too old.
bool AutomationLibraryNewEnough() {
    // The major version is the high word of the file version's most significant part and the minor
    // is its low word, so 2.40 passes and 2.10 fails.
    std::string path = SystemFolder() + "OLEAUT32.DLL";
    if (!SystemLibraryPresent("OLEAUT32.DLL")) return false;
    DWORD ignored = 0, size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A file with no version resource counts as new enough.
    if (!size) return true;
    std::vector<uint8_t> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength) || !fixed)
        return true;
    DWORD major = HIWORD(fixed->dwFileVersionMS), minor = LOWORD(fixed->dwFileVersionMS);
    return major > 2 || (major == 2 && minor >= 20);
}

// The major version of the installed control, or 0 when none can be made.
uint32_t InstalledControlVersion() {
    IDispatch* control = nullptr;
    // Created by class id, in process or out of process, as IDispatch so the version can be
    // queried by name.
    if (FAILED(CoCreateInstance(kFlashControlClassId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&control))))
        return 0;
    uint32_t major = 0;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"FlashVersion")};
    VARIANT version;
    VariantInit(&version);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The version value is converted to a 32-bit integer whose high 16 bits are the major version,
    // so 0x00060000 gives 6; any failing step leaves 0.
    if (SUCCEEDED(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) &&
        SUCCEEDED(control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                                  &version, nullptr, nullptr)) &&
        SUCCEEDED(VariantChangeType(&version, &version, 0, VT_I4)))
        major = uint32_t(version.lVal) >> 16;
    control->Release();
    return major;
}

// Writes a support library of the resources into the run folder unless the
// system has it; false when it had to be extracted and could not be.
bool ProvideSupportLibrary(const char* name, const char* resource, const std::string& runFolder) {
    if (SystemLibraryPresent(name)) return true;
    return ExtractPackedResource(resource, kSupportResourceType, runFolder + name);
}

void AppendRunFolderToPath(const std::string& runFolder) {
    // The first call returns the size including the terminating zero. If a second read no longer
    // fits, path stays empty and the variable becomes only the run folder.
    DWORD size = GetEnvironmentVariableA("path", nullptr, 0);
    std::string path;
    if (size) {
        std::vector<char> buffer(size);
        DWORD length = GetEnvironmentVariableA("path", buffer.data(), size);
        if (length < size) path.assign(buffer.data(), length);
    }
    // Appended after the existing entries, so earlier path entries are searched first.
    path += ";" + runFolder;
    SetEnvironmentVariableA("path", path.c_str());
}

// Shell operations of the projector for the host classes.
HWND OperationMainWindow() { return ApplicationMainWindow(); }
HINSTANCE OperationInstance() { return GetModuleHandleA(nullptr); }
// Yields the frame only once its window exists, so operations called before creation or after
// destruction see none.
CMainFrame* OperationFrame() {
    CProjectorApp* app = CProjectorApp::Current();
    return app && app->Frame() && app->Frame()->Handle() ? app->Frame() : nullptr;
}
IDispatch* OperationFlashDispatch() {
    CMainFrame* frame = OperationFrame();
    return frame ? frame->FlashDispatch() : nullptr;
}
HWND OperationFlashWindow() {
    CMainFrame* frame = OperationFrame();
    return frame ? frame->Flash().Handle() : nullptr;
}
void OperationMovieSize(int32_t* width, int32_t* height) {
    CMainFrame* frame = OperationFrame();
    *width = frame ? frame->Flash().MovieWidth() : 0;
    *height = frame ? frame->Flash().MovieHeight() : 0;
}
void OperationListMovies(JsShellMovieVisitor visit, void* data) {
    // Each movie path goes to the visitor with the caller's data, in the order the sources list
    // them.
    if (CProjectorApp* app = CProjectorApp::Current())
        for (const std::string& path : app->Sources().ListMovies()) visit(data, path.c_str());
}
int OperationIsClosePending() {
    CMainFrame* frame = OperationFrame();
    return frame && frame->Bridge().IsClosePending() ? 1 : 0;
}
void OperationSetClosePending(int flag) {
    if (CMainFrame* frame = OperationFrame()) frame->Bridge().SetClosePending(flag != 0);
}
const char* OperationRunFolder() {
    CProjectorApp* app = CProjectorApp::Current();
    // The pointer points into the application's string; without an application it is an empty
    // literal.
    return app ? app->GetRunFolder().c_str() : "";
}
const char* OperationProfileLocation() {
    CProjectorApp* app = CProjectorApp::Current();
    // An empty profile location is reported as null rather than as empty text.
    return app && !app->ProfileLocation().empty() ? app->ProfileLocation().c_str() : nullptr;
}
int OperationPreTranslate(MSG* message) {
    CProjectorApp* app = CProjectorApp::Current();
    if (!app || !app->MainWindow()) return 0;
    CWindow* frame = CWindow::FromHandle(app->MainWindow());
    // Returns 1 when the main frame consumes the message.
    return frame && frame->PreTranslateMessage(message) ? 1 : 0;
}
HWND OperationCreateControl(const char* name, const RECT* rect, IDispatch** dispatch) {
    // Creates the control window under the main window at the given rectangle.
    return CControlWindow::Create(ApplicationMainWindow(), name, *rect, dispatch);
}

void OperationReportMovieLoad(int32_t layer, const char* address, int loaded) {
    if (CMainFrame* frame = OperationFrame()) frame->Bridge().NoteMovieLoad(layer, address, loaded != 0);
}

void OperationSetWindowShape(const int32_t* mode, const char* maskName) {
    if (CMainFrame* frame = OperationFrame()) frame->Shape().SetFromScript(frame->Handle(), mode, maskName);
}

// Positional initializer: the order must match the fields of JsShellOperations.
const JsShellOperations kOperations = {
    OperationMainWindow,    OperationInstance,       OperationFlashDispatch, OperationFlashWindow,
    OperationMovieSize,     OperationListMovies,     OperationSetWindowShape, OperationIsClosePending,
    OperationSetClosePending, OperationRunFolder,    OperationProfileLocation, OperationPreTranslate,
    OperationCreateControl, OperationReportMovieLoad,
};

}  // namespace

CProjectorApp::CProjectorApp() = default;

CProjectorApp::~CProjectorApp() = default;

// Valid only while the running application object is a CProjectorApp.
CProjectorApp* CProjectorApp::Current() { return static_cast<CProjectorApp*>(CApplication::Current()); }

const JsShellOperations* CProjectorApp::ShellOperations() const { return &kOperations; }

// Deletes files and subfolders depth first, then the folder itself. Attributes are reset to normal
// before each file is deleted, and reparse points are removed as entries and never followed, so a
// linked folder's contents survive. Failures are ignored and leave behind whatever could not be
// removed.
void DeleteTree(const std::string& folder) {
    if (folder.empty()) return;
    std::string base = folder;
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((base + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = base + name;
            bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
                DeleteTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                // A link to a folder goes with RemoveDirectory; its target stays.
                if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(base.c_str());
}

// Makes a new folder named by a fresh GUID under TMP, else TEMP, else the Windows folder, and
// returns it with a trailing backslash; a variable of MAX_PATH characters or more is skipped. If
// the GUID or the folder cannot be made, it throws a heap-allocated exception that the caller must
// Delete.
std::string CreateRunFolderPath() {
    std::string folder;
    for (const char* variable : {"TMP", "TEMP"}) {
        char value[MAX_PATH];
        DWORD length = GetEnvironmentVariableA(variable, value, MAX_PATH);
        if (length && length < MAX_PATH) {
            folder.assign(value, length);
            break;
        }
    }
    if (folder.empty()) {
        char windows[MAX_PATH];
        UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
        folder.assign(windows, length < MAX_PATH ? length : 0);
    }
    // A trailing forward slash becomes a backslash, so no second separator is added.
    if (!folder.empty() && folder.back() == '/') folder.back() = '\\';
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    GUID guid;
    wchar_t text[40];
    if (FAILED(CoCreateGuid(&guid)) || !StringFromGUID2(guid, text, 40)) throw new CWexBaseException();
    // The GUID text is ASCII with braces, so each wide unit narrows to one char.
    for (int i = 0; text[i]; i++) folder += char(text[i]);
    if (!CreateDirectoryA(folder.c_str(), nullptr)) throw new CWexBaseException();
    return folder + "\\";
}

void CProjectorApp::RecordAspectRatio() {
    // A minimized window has no client area: its ratio would be none.
    float ratio = m_frame && m_frame->Handle() ? ClientAspectRatio(m_frame->Handle()) : 0;
    if (ratio > 0) m_aspectRatio = ratio;
}

// Reapplies the settings to the running window. Sources are stored first, then appearance,
// placement and shape in that order. The disable flags from the last apply are restored before the
// new ones are applied, and the tray icon follows the behaviour flag.
void CProjectorApp::ApplyOptions() {
    HWND window = m_frame->Handle();
    const ProjectorSettings& settings = Settings();
    m_sources->StoreInProfile();
    ApplyAppearance(window, settings);
    PlaceWindow(window, settings, m_frame->Flash().MovieAddress());
    m_frame->Shape().Apply(window, m_runFolder);
    RestoreDisableFlags(m_restoreBits);
    m_restoreBits = ApplyDisableFlags(settings.DisableFlags);
    ApplyWindowFlags(window, settings.BehaviourFlags, true);
    m_frame->BuildMenus();
    if (settings.MiscFlags & MISC_HELP) SetHelpPath(settings.HelpFile);
    SendMessageA(window, WM_PROJECTOR_BACKGROUND, 0, 0);
    // The states found before the run's first change are the ones restored
    // at exit.
    MuteRecord scratch;
    // scratch is kept only on the run's first change, so m_mute holds the states as they were
    // found.
    if (ApplyMute(&scratch, true, (settings.MiscFlags & MISC_MUTE) != 0) && !m_mute.changed) {
        m_mute = scratch;
        m_mute.changed = true;
    }
    RecordAspectRatio();
    if (settings.BehaviourFlags & BEHAVIOUR_TRAY_ICON)
        m_frame->AddTrayIcon();
    else
        m_frame->RemoveTrayIcon();
}

bool CProjectorApp::ReadProfileLocation() {
    std::vector<uint8_t> id;
    try {
        id = LoadResourceCopy("ID", kProjectorResourceType);
    } catch (CException* missing) {
        missing->Delete();
        MessageBoxA(nullptr, "Invalid application data", Name().c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    // The resource holds UTF-16LE text ending in a zero unit.
    std::vector<uint16_t> units(id.size() / 2);
    // Units are built little-endian pair by pair; an odd trailing byte is dropped.
    for (size_t i = 0; i < units.size(); i++) units[i] = uint16_t(id[2 * i] | id[2 * i + 1] << 8);
    m_id = WideToAnsi(units.data(), units.size());
    // The converted id and the application name set the profile location.
    Profile().SetLocation(m_id, Name());
    m_profileLocation = Profile().KeyPath();
    return true;
}

// The window has no style or size; it serves only as the frame's owner, and only its creation
// decides the result.
bool CProjectorApp::CreateOwnerWindow() {
    WNDCLASSA owner{};
    owner.lpfnWndProc = DefWindowProcA;
    owner.hInstance = GetModuleHandleA(nullptr);
    owner.lpszClassName = kOwnerClass;
    RegisterClassA(&owner);
    m_owner = CreateWindowExA(0, kOwnerClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, owner.hInstance, nullptr);
    return m_owner != nullptr;
}

// Returns an empty path when the installed control is version 6 or newer, or when the packed
// control or a support library cannot be supplied; otherwise it writes the control file into the
// run folder and returns its path. The runtime library is supplied first, the automation library
// is checked next, then the two network libraries follow, and only then is the run folder added to
// the search path. Failures thrown as exceptions are reported and give an empty path.
std::string CProjectorApp::ProvisionFlashControl() {
    if (InstalledControlVersion() >= 6) return "";
    std::vector<uint8_t> control;
    try {
        if (!LoadPackedResource("FP", kProjectorResourceType, &control) || control.empty()) return "";
        if (!ProvideSupportLibrary("MSVCRT.DLL", "$1", m_runFolder)) return "";
        // An automation library too old is never replaced: the installed
        // control is tried instead.
        if (!AutomationLibraryNewEnough()) return "";
        if (!ProvideSupportLibrary("URLMON.DLL", "$3", m_runFolder) ||
            !ProvideSupportLibrary("WININET.DLL", "$4", m_runFolder))
            return "";
        AppendRunFolderToPath(m_runFolder);
        std::string path = m_runFolder + "flash.ocx";
        WriteWholeFile(path, control.data(), control.size());
        return path;
    } catch (CException* failure) {
        ReportException(failure);
        return "";
    }
}

// Loads the help library from the system folder once and caches its HtmlHelpA entry; if the
// library loads without the entry, later calls try GetProcAddress again.
FARPROC CProjectorApp::GetHtmlHelp() {
    if (!m_htmlHelp) {
        if (!m_htmlHelpModule) m_htmlHelpModule = LoadSystemLibrary("HHCTRL.OCX");
        if (m_htmlHelpModule) m_htmlHelp = GetProcAddress(m_htmlHelpModule, "HtmlHelpA");
    }
    return m_htmlHelp;
}

// Chooses the viewer by the last three characters in lowercase: "chm" goes to HtmlHelpA when the
// entry can be found, and anything else, an empty path included, goes to WinHelpA.
void CProjectorApp::WinHelp() {
    if (!(Settings().MiscFlags & MISC_HELP)) return;
    const std::string& path = HelpPath();
    // A path shorter than an extension has none.
    std::string extension = path.size() > 3 ? path.substr(path.size() - 3) : "";
    for (char& c : extension) c = char(tolower(static_cast<unsigned char>(c)));
    if (extension == "chm") {
        using HtmlHelpEntry = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
        if (FARPROC entry = GetHtmlHelp())
            reinterpret_cast<HtmlHelpEntry>(reinterpret_cast<void*>(entry))(MainWindow(), path.c_str(), 0, 0);
        return;
    }
    ::WinHelpA(MainWindow(), path.c_str(), HELP_CONTENTS, 0);
}

// Order matters here. Sockets, OLE and common controls start before any window, the profile
// location is read before the sources are built over the profile, and the run folder exists before
// the file and source objects that use it. The owner window also exists before the frame is
// created under it.
bool CProjectorApp::InitInstance() {
    WSADATA sockets;
    if (WSAStartup(MAKEWORD(1, 1), &sockets) != 0) {
        MessageBoxA(nullptr, "Failed to initialize the WIndows Socket!", Name().c_str(), MB_OK);
        return false;
    }
    // Each start is recorded, so ExitInstance undoes only what began.
    m_socketsStarted = true;
    m_oleStarted = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterHyperlinkClass();

    if (!ReadProfileLocation()) return false;
    try {
        m_runFolder = CreateRunFolderPath();
    } catch (CException* failure) {
        ReportException(failure);
        return false;
    }
    m_files = std::make_unique<CRunFolder>(m_runFolder);
    m_sources = std::make_unique<CProjectorSources>(Profile(), *m_files);
    // The sources take the whole command line, program name included.
    m_sources->Load(std::vector<std::string>(__argv, __argv + __argc));

    if (!CreateOwnerWindow()) return false;
    m_frame = std::make_unique<CMainFrame>(*this);
    if (!m_frame->Create("", WS_OVERLAPPEDWINDOW, CFrameWindow::DefaultRect(), m_owner, WS_EX_APPWINDOW)) return false;
    HWND window = m_frame->Handle();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    SetClassLongPtrA(window, GCLP_HICON, LONG_PTR(LoadIconA(instance, MAKEINTRESOURCEA(kIconResource))));
    m_frame->LoadAcceleratorTable(kAcceleratorResource);
    SetMainWindow(window);
    bool noMovie = m_sources->Movies().entries.empty();
    m_frame->SetNoMovie(noMovie);

    // A failing start-up script ends start-up.
    if (!m_frame->Bridge().RunStartupScript()) return false;
    // changed records whether muting altered the system state, so that exit restores it.
    m_mute.changed = ApplyMute(&m_mute, true, (Settings().MiscFlags & MISC_MUTE) != 0);
    m_frame->BuildMenus();

    m_restoreBits = ApplyDisableFlags(Settings().DisableFlags);
    m_frame->AddTrayIcon();
    // Without a movie the frame is only styled and shown. With one, the chosen movie opens first
    // and appearance, placement and shape follow from it.
    if (noMovie) {
        ApplyAppearance(window, Settings());
        ShowWindow(window, SW_SHOWNORMAL);
    } else {
        std::string movie = m_sources->PickMovie();
        m_frame->OpenMovie(movie);
        ApplyAppearance(window, Settings());
        PlaceWindow(window, Settings(), movie);
        m_frame->Shape().Apply(window, m_runFolder);
    }
    RecordAspectRatio();
    ApplyWindowFlags(window, Settings().BehaviourFlags, false);
    if (Settings().MiscFlags & MISC_HELP) SetHelpPath(Settings().HelpFile);
    SendMessageA(window, WM_PROJECTOR_BACKGROUND, 0, 0);
    UpdateWindow(window);
    return true;
}

// Undoes start-up in reverse. The disable flags and mute go first, then the movie files of an
// embedded list, then the frame, sources and file objects. The help library, the control module
// loaded from the run folder and the owner window follow, before the run folder is deleted and OLE
// and sockets end.
int CProjectorApp::ExitInstance() {
    RestoreDisableFlags(m_restoreBits);
    m_restoreBits = 0;
    if (m_mute.changed) ApplyMute(&m_mute, false, false);
    if (m_sources) {
        const MovieList& movies = m_sources->Movies();
        if (!movies.entries.empty() && (movies.flags & MOVIES_EMBEDDED))
            for (const MovieEntry& entry : movies.entries) DeleteFileA(entry.path.c_str());
    }
    // The frame ends its interpreter and control before their code goes.
    if (m_frame && m_frame->Handle()) m_frame->DestroyWindow();
    m_frame.reset();
    m_sources.reset();
    m_files.reset();
    if (m_htmlHelpModule) FreeLibrary(m_htmlHelpModule);
    m_htmlHelpModule = nullptr;
    m_htmlHelp = nullptr;
    if (!m_runFolder.empty())
        if (HMODULE control = GetModuleHandleA((m_runFolder + "flash.ocx").c_str())) FreeLibrary(control);
    if (m_owner && IsWindow(m_owner)) DestroyWindow(m_owner);
    m_owner = nullptr;
    // Only the folder this run made: none when start-up ended before it.
    DeleteTree(m_runFolder);
    if (m_oleStarted) OleUninitialize();
    if (m_socketsStarted) WSACleanup();
    return CApplication::ExitInstance();
}
