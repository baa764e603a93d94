// The projector's application object: start-up brings a bare process to a
// configured window with its movie; shutdown undoes every change to the
// system and deletes everything the run wrote (its run folder).
#pragma once

#include "framework/application.h"
#include "host/shell_operations.h"
#include "shell/projector_settings.h"
#include "shell/projector_sources.h"
#include "shell/run_folder.h"
#include "shell/system_mute.h"

#include <memory>
#include <string>

class CMainFrame;

class CProjectorApp : public CApplication {
public:
    CProjectorApp();
    ~CProjectorApp() override;

    static CProjectorApp* Current();

    // The run folder, ending with a backslash; empty before it exists.
    const std::string& GetRunFolder() const { return m_runFolder; }
    // The path of a control file extracted into the run folder, or empty to
    // use the installed control (or when provisioning gave up).
    std::string ProvisionFlashControl();
    // The HtmlHelpA entry of the system's help viewer, loaded once; or null.
    FARPROC GetHtmlHelp();
    // The help entry: HtmlHelp for a ".chm" help file, WinHelp otherwise.
    void WinHelp();

    ProjectorSettings& Settings() { return m_sources->Settings(); }
    CProjectorSources& Sources() { return *m_sources; }
    CMainFrame* Frame() const { return m_frame.get(); }
    const JsShellOperations* ShellOperations() const;
    const std::string& ProfileLocation() const { return m_profileLocation; }
    void RecordAspectRatio();
    // Stores the settings the option pages changed and applies them to the
    // running window.
    void ApplyOptions();
    float AspectRatio() const { return m_aspectRatio; }

protected:
    bool InitInstance() override;
    int ExitInstance() override;

private:
    bool ReadProfileLocation();
    void CreateRunFolder();
    bool CreateOwnerWindow();

    std::string m_id;
    std::string m_profileLocation;
    std::string m_runFolder;
    bool m_socketsStarted = false;
    bool m_oleStarted = false;
    std::unique_ptr<CRunFolder> m_files;
    std::unique_ptr<CProjectorSources> m_sources;
    HWND m_owner = nullptr;
    std::unique_ptr<CMainFrame> m_frame;
    MuteRecord m_mute;
    float m_aspectRatio = 0;
    uint32_t m_restoreBits = 0;
    HMODULE m_htmlHelpModule = nullptr;
    FARPROC m_htmlHelp = nullptr;
};

// Deletes a folder with everything in it. Links inside are removed, never
// followed; an empty path deletes nothing.
void DeleteTree(const std::string& folder);

// A new folder named by a fresh GUID under TMP, TEMP or the Windows folder,
// with a trailing backslash; throws a CWexBaseException* when it cannot be
// made.
std::string CreateRunFolderPath();
