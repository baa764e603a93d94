// The project's About box (dialog 3000): a picture or small movie, the
// product's name, version and legal line, a web and a mail link, and two
// lines about the computer's memory. Also the two bitmap drawing routines
// it shares with the option pages.
#pragma once

#include "framework/control_site.h"
#include "framework/dialog.h"
#include "shell/projector_settings.h"

#include <string>

constexpr UINT kAboutDialog = 3000;
constexpr UINT kMailBitmap = 3002, kWebBitmap = 3003;
constexpr UINT kNoControlString = 3001;

// Stretches the whole bitmap onto the rectangle.
void DrawStretchedBitmap(HDC dc, const RECT& rect, HBITMAP bitmap);
// The same, with the colour of the bitmap's bottom-left pixel transparent.
void DrawTransparentBitmap(HDC dc, const RECT& rect, HBITMAP bitmap);

// True for a movie file: a ".swf" name, or an ".exe" carrying a movie.
bool IsMoviePicture(const std::string& path);

// The texts the box shows for its settings.
std::string MailTarget(const std::string& address);
std::string VersionLine(const std::string& version);

class CAboutBox : public CDialog {
public:
    // An empty picture path shows the built-in picture; runFolder holds it.
    CAboutBox(std::string picturePath, std::string caption, const ProjectorSettings& settings, std::string runFolder,
              std::string controlLibrary, HWND parent);
    ~CAboutBox() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& exchange) override;
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LoadPicture();
    void ShowMovie();
    HBITMAP LoadBuiltInPicture();
    void Paint();
    RECT ItemRect(int id) const;

    std::string m_picturePath, m_caption, m_runFolder, m_controlLibrary;
    const ProjectorSettings& m_settings;
    std::string m_physicalMemory, m_memoryUsage;
    HBITMAP m_picture = nullptr;
    CControlSite m_movie;
    bool m_transparent = false;
};
