// The movie control's wrapper: it takes over the control's window so that it
// sees mouse and key messages first (where the interaction settings act),
// calls the control's members by name through IDispatch (any control with
// the same member names serves), and knows the loaded movie's size and
// background colour.
#pragma once

#include "framework/window.h"
#include "shell/projector_settings.h"

#include <oaidl.h>
#include <windows.h>

#include <functional>
#include <string>

// The movie control's class: {D27CDB6E-AE6D-11CF-96B8-444553540000}.
extern const CLSID kFlashControlClassId;

// Texts between the shell's ANSI code page and automation strings.
BSTR AnsiToBstr(const std::string& text);
std::string BstrToAnsi(BSTR text);

class CShockwaveFlash : public CWindow {
public:
    ~CShockwaveFlash() override;

    // Subclasses the control's window and keeps its automation interface.
    bool Attach(HWND controlWindow, IUnknown* control, const ProjectorSettings* settings);
    // Lets the window go (its procedure back) and releases the interface.
    void Release();

    IDispatch* Dispatch() const { return m_dispatch; }
    HRESULT GetProperty(const wchar_t* name, VARIANT* value) const;
    HRESULT PutProperty(const wchar_t* name, const VARIANT& value) const;

    // Loads a movie (playing at once when autoPlay); on success the movie's
    // colour and size come from its header.
    bool OpenMovie(const std::string& path, bool autoPlay);
    // The control's current movie address, empty when none.
    std::string MovieAddress() const;

    // Called at the start of each paint with the part about to be painted
    // (null for all of it), before the control paints.
    void SetPaintHook(std::function<void(const RECT* update)> hook) { m_paintHook = std::move(hook); }

    // The counter of "Zoom In" less "Zoom Out", shared by the whole run.
    static int ZoomCounter();

    int32_t MovieColor() const { return m_movieColor; }
    int32_t MovieWidth() const { return m_movieWidth; }
    int32_t MovieHeight() const { return m_movieHeight; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HRESULT Invoke(const wchar_t* name, WORD flags, DISPPARAMS* parameters, VARIANT* result) const;
    // True when the message goes on to the control.
    bool RouteMouse(UINT message, WPARAM wParam, LPARAM lParam);
    bool RouteKey(UINT message, WPARAM wParam);
    // The player commands the wrapper carries out itself; false for others,
    // which go on to the control's own handling.
    bool OnPlayerCommand(UINT command);
    void UpdateCheckMarks(HMENU opened, LPARAM lParam);
    bool GetBoolean(const wchar_t* name) const;
    int32_t GetInteger(const wchar_t* name, int32_t fallback) const;
    std::wstring GetText(const wchar_t* name) const;
    HRESULT Call(const wchar_t* name, const VARIANT* argument) const;
    void ShowContextMenu(LPARAM lParam);
    HWND Frame() const { return GetParent(m_handle); }

    IDispatch* m_dispatch = nullptr;
    const ProjectorSettings* m_settings = nullptr;
    int32_t m_movieColor = -1;
    int32_t m_movieWidth = 0, m_movieHeight = 0;
    std::function<void(const RECT*)> m_paintHook;
    bool m_dragging = false;
    POINT m_dragStart{};
    RECT m_dragFrame{};
};
