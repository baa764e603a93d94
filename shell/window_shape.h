// The main window's outline, by the settings' ShapeMode: 0 its rectangle,
// 1 the movie's pixels that differ from its background colour, 2 a mask
// made by the builder, 3 the pixels that do not follow the background
// colour between two renderings. Modes 1 and 3 are rebuilt from off-screen
// renderings of the control before each of its paints.
#pragma once

#include "shell/projector_settings.h"
#include "shell/shockwave_flash.h"

#include <windows.h>

#include <cstdint>
#include <string>

class CWindowShape {
public:
    CWindowShape(CShockwaveFlash& flash, ProjectorSettings& settings) : m_flash(flash), m_settings(settings) {}
    ~CWindowShape() { ReleaseBuffers(); }
    CWindowShape(const CWindowShape&) = delete;
    CWindowShape& operator=(const CWindowShape&) = delete;

    // The outline of the current mode: the mask in mode 2 (a missing or
    // damaged mask, or a movie of unknown size, keeps the window's region),
    // none otherwise (modes 1 and 3 get theirs at the next paint).
    void Apply(HWND frame, const std::string& runFolder);
    // Before a paint of the control in modes 1 and 3; update is the part
    // about to be painted, in client coordinates, or null for all of it.
    void UpdateTransparency(HWND frame, const RECT* update);
    // The renderings, after a size change and at closing.
    void ReleaseBuffers();
    // setWindowless: a mode (0 the colour key, 1 two renderings, any other
    // the rectangle), a mask name (a bare file name), or neither (the region
    // goes, the mode stays).
    void SetFromScript(HWND frame, const int32_t* mode, const char* maskName);

private:
    struct Buffer {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ previous = nullptr;
        const uint32_t* pixels = nullptr;
    };
    bool MakeBuffer(Buffer& buffer, int width, int height);
    void FreeBuffer(Buffer& buffer);
    void Render(Buffer& buffer, const RECT* clip);
    // Sets the region unless the window has an equal one (each set repaints).
    void SetRegion(HWND frame, HRGN region);

    CShockwaveFlash& m_flash;
    ProjectorSettings& m_settings;
    Buffer m_buffers[2];
    int m_width = 0, m_height = 0;
};

// The offset of the client area inside the window: the left border and the
// caption and top border.
POINT ClientOrigin(HWND window);
