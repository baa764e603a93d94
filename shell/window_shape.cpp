/*
 * Gives the main window a non-rectangular outline in one of two ways. Apply reads a builder mask
 * file and fits its rectangle region onto the scaled control, then sets it as the window region.
 * UpdateTransparency renders the control off-screen into one or two 32-bit DIB sections, scans the
 * opaque pixels into rectangle runs and sets the resulting region. The buffers and
 * m_width/m_height persist between paints and are only rebuilt when the client size changes.
 * SetFromScript changes ShapeMode and then triggers a redraw or posts WM_PROJECTOR_SHAPE.
 */
#include "shell/window_shape.h"

#include "shell/window_behaviour.h"
#include "shell/window_region.h"

#include <ocidl.h>

#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace {

// The values of the settings' ShapeMode; SetFromScript maps script modes 0 and 1 onto
// SHAPE_COLOR_KEY and SHAPE_TWO_RENDERINGS.
enum : uint32_t { SHAPE_RECTANGLE = 0, SHAPE_COLOR_KEY = 1, SHAPE_MASK = 2, SHAPE_TWO_RENDERINGS = 3 };
// The colour bits of a 32-bit DIB pixel; masking drops the top byte so comparisons see colour
// only.
constexpr uint32_t kPixelColor = 0xFFFFFF;

// Files of 1 GiB or more are refused, which keeps the DWORD cast of the length exact. An empty
// file succeeds without a read, and a short read fails.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1 << 30);
    if (ok) {
        bytes->resize(size_t(size.QuadPart));
        DWORD read = 0;
        ok = bytes->empty() || (ReadFile(file, bytes->data(), DWORD(bytes->size()), &read, nullptr) &&
                                read == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

// A bare file name: no folder, drive or parent part, room for ".msk".
bool IsBareMaskName(const char* name) {
    // length + 4 < kFixedTextSize leaves room for ".msk" and the terminating zero. For example,
    // "logo" passes, while "a/logo", "c:x" and ".." fail.
    size_t length = strlen(name);
    return length > 0 && length + 4 < kFixedTextSize && !strpbrk(name, "\\/:") && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

// The VARIANT is converted in place to VT_I4; fallback comes back when the property can't be read
// or converted.
int32_t ControlInteger(CShockwaveFlash& flash, const wchar_t* name, int32_t fallback) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED(flash.GetProperty(name, &value))) return fallback;
    int32_t result = fallback;
    if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4))) result = value.lVal;
    VariantClear(&value);
    return result;
}

// Sets BackgroundColor as a VT_I4; the result of PutProperty is not checked.
void PutBackground(CShockwaveFlash& flash, int32_t color) {
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = color;
    flash.PutProperty(L"BackgroundColor", value);
}

}  // namespace

// GetWindowRect is in screen coordinates and ClientToScreen maps client (0,0) there, so the
// difference is the frame's thickness. For example, a frame left of 100 and a client x of 108 give
// 8. Window regions are relative to the window's top-left, hence this offset.
POINT ClientOrigin(HWND window) {
    RECT frame;
    GetWindowRect(window, &frame);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return {origin.x - frame.left, origin.y - frame.top};
}

void CWindowShape::Apply(HWND frame, const std::string& runFolder) {
    if (m_settings.ShapeMode != SHAPE_MASK) {
        SetWindowRgn(frame, nullptr, TRUE);
        return;
    }
    std::vector<uint8_t> file, region;
    // The mask sits in the run folder under the setting's name plus ".msk". If the file can't be
    // read or isn't a consistent region, the current window region stays.
    if (!ReadWholeFile(runFolder + m_settings.ClipShapeName + ".msk", &file) ||
        !ReadMaskRegion(file.data(), file.size(), &region))
        return;
    RECT client{};
    GetClientRect(m_flash.Handle(), &client);
    MaskTransform fit;
    // ScaleMode falls back to 0 (show all) when it can't be read.
    if (!ComputeMaskTransform(ControlInteger(m_flash, L"ScaleMode", 0), client.right, client.bottom,
                              m_flash.MovieWidth(), m_flash.MovieHeight(), &fit))
        return;
    POINT origin = ClientOrigin(frame);
    // XFORM is eM11, eM12, eM21, eM22, eDx, eDy: a scale with no shear, shifted by the client
    // origin into window coordinates. For example, sx 2, dx 10 and origin.x 8 put mask x 5 at 28.
    XFORM transform{fit.sx, 0, 0, fit.sy, fit.dx + float(origin.x), fit.dy + float(origin.y)};
    HRGN shape = ExtCreateRegion(&transform, DWORD(region.size()),
                                 reinterpret_cast<const RGNDATA*>(region.data()));
    if (!shape) return;
    // UpdateWindow paints the newly shaped window at once rather than at the next paint message.
    SetWindowRgn(frame, shape, TRUE);
    UpdateWindow(frame);
}

// A buffer that already has a DC is kept whatever size is asked; UpdateTransparency calls
// ReleaseBuffers on a size change before this.
bool CWindowShape::MakeBuffer(Buffer& buffer, int width, int height) {
    if (buffer.dc) return true;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HDC screen = GetDC(nullptr);
    buffer.dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    buffer.bitmap = buffer.dc ? CreateDIBSection(buffer.dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0) : nullptr;
    // A DC without a bitmap is freed too, so the buffer reads as absent and is retried next time.
    if (!buffer.bitmap) {
        FreeBuffer(buffer);
        return false;
    }
    // The DC's previous bitmap is kept so FreeBuffer can select it back before deleting the DIB
    // section.
    buffer.previous = SelectObject(buffer.dc, buffer.bitmap);
    buffer.pixels = static_cast<const uint32_t*>(pixels);
    return true;
}

// Undoes MakeBuffer in reverse order. Each step checks its handle, so an empty or half-made buffer
// is handled. Resetting to Buffer() clears dc so MakeBuffer builds anew.
void CWindowShape::FreeBuffer(Buffer& buffer) {
    if (buffer.dc && buffer.previous) SelectObject(buffer.dc, buffer.previous);
    if (buffer.bitmap) DeleteObject(buffer.bitmap);
    if (buffer.dc) DeleteDC(buffer.dc);
    buffer = Buffer();
}

void CWindowShape::ReleaseBuffers() {
    for (Buffer& buffer : m_buffers) FreeBuffer(buffer);
    // A zero size makes the next UpdateTransparency take the client size afresh.
    m_width = m_height = 0;
}

void CWindowShape::Render(Buffer& buffer, const RECT* clip) {
    // Any clip from an earlier render is removed first. With a clip, only that part of the DIB is
    // drawn and the rest keeps its earlier pixels.
    SelectClipRgn(buffer.dc, nullptr);
    if (clip) IntersectClipRect(buffer.dc, clip->left, clip->top, clip->right, clip->bottom);
    IViewObject* view = nullptr;
    // Without a dispatch or an IViewObject, the buffer keeps what it held.
    if (!m_flash.Dispatch() ||
        FAILED(m_flash.Dispatch()->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view))))
        return;
    RECTL bounds{0, 0, m_width, m_height};
    view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, buffer.dc, &bounds, nullptr, nullptr, 0);
    view->Release();
}

// The current region is copied into a temporary so it can be compared. Either way the new region
// is used up: deleted here when equal, or handed to SetWindowRgn. A window without a region makes
// GetWindowRgn return ERROR, so the new region is set.
void CWindowShape::SetRegion(HWND frame, HRGN region) {
    HRGN current = CreateRectRgn(0, 0, 0, 0);
    bool same = current && GetWindowRgn(frame, current) != ERROR && EqualRgn(current, region);
    if (current) DeleteObject(current);
    if (same) {
        DeleteObject(region);
        return;
    }
    SetWindowRgn(frame, region, TRUE);
}

void CWindowShape::UpdateTransparency(HWND frame, const RECT* update) {
    uint32_t mode = m_settings.ShapeMode;
    if (mode != SHAPE_COLOR_KEY && mode != SHAPE_TWO_RENDERINGS) return;
    RECT client;
    GetClientRect(frame, &client);
    // A minimized or empty client area has nothing to scan.
    if (client.right <= 0 || client.bottom <= 0) return;
    if (client.right != m_width || client.bottom != m_height) ReleaseBuffers();
    m_width = client.right;
    m_height = client.bottom;
    // New buffers hold nothing yet: they are rendered whole. Kept ones hold
    // the earlier paints, so only the part being painted is rendered again,
    // and the scan always covers the whole client area from them.
    bool fresh = !m_buffers[0].dc || (mode == SHAPE_TWO_RENDERINGS && !m_buffers[1].dc);
    RECT clip = client;
    // A paint wholly outside the client area keeps the region as it is. A fresh render ignores
    // update and draws everything.
    if (!fresh && update && !IntersectRect(&clip, update, &client)) return;
    int buffers = mode == SHAPE_TWO_RENDERINGS ? 2 : 1;
    // If a buffer can't be made, the region stays unchanged for this paint.
    for (int i = 0; i < buffers; i++)
        if (!MakeBuffer(m_buffers[i], m_width, m_height)) return;
    const RECT* restrict = fresh ? nullptr : &clip;

    std::function<bool(int32_t, int32_t)> opaque;
    // The DIB is bottom-up, so client row y is memory row m_height - 1 - y. For example, with a
    // height of 100, y 0 reads memory row 99 at 99 * m_width + x. Only the colour bits are
    // returned.
    auto pixel = [this](const Buffer& buffer, int32_t x, int32_t y) {
        return buffer.pixels[size_t(m_height - 1 - y) * size_t(m_width) + size_t(x)] & kPixelColor;
    };
    int32_t saved = 0;
    if (mode == SHAPE_COLOR_KEY) {
        Render(m_buffers[0], restrict);
        // The key is the control's BackgroundColor, else the movie's colour; if neither is known
        // (-1), the region is left alone.
        int32_t key = ControlInteger(m_flash, L"BackgroundColor", -1);
        if (key == -1) key = m_flash.MovieColor();
        if (key == -1) return;
        uint32_t keyColor = uint32_t(key) & kPixelColor;
        opaque = [&, keyColor](int32_t x, int32_t y) { return pixel(m_buffers[0], x, y) != keyColor; };
    } else {
        // Mode 3 renders on white and then on black. A pixel is transparent only if it is white in
        // the first and black in the second, that is, it followed the background. A white movie
        // pixel stays white on black, so it counts as opaque. The saved background is put back at
        // the end.
        saved = ControlInteger(m_flash, L"BackgroundColor", -1);
        PutBackground(m_flash, 0xFFFFFF);
        Render(m_buffers[0], restrict);
        PutBackground(m_flash, 0x000000);
        Render(m_buffers[1], restrict);
        opaque = [&](int32_t x, int32_t y) {
            return pixel(m_buffers[0], x, y) != kPixelColor || pixel(m_buffers[1], x, y) != 0;
        };
    }
    RegionBox area{0, 0, m_width, m_height};
    HRGN region = nullptr;
    try {
        // Runs shorter than 2 pixels are dropped, and the bounding rectangle is the whole client
        // area. ScanRuns and RegionData build vectors, hence the bad_alloc handler.
        std::vector<uint8_t> data = RegionData(ScanRuns(area, 2, opaque), area);
        region = ExtCreateRegion(nullptr, DWORD(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
    } catch (const std::bad_alloc&) {
        region = nullptr;  // no region for this paint
    }
    if (region) {
        POINT origin = ClientOrigin(frame);
        // The scan is in client coordinates; shifting by the client origin puts it in window
        // coordinates.
        OffsetRgn(region, origin.x, origin.y);
        SetRegion(frame, region);
    }
    if (mode == SHAPE_TWO_RENDERINGS) PutBackground(m_flash, saved);
}

void CWindowShape::SetFromScript(HWND frame, const int32_t* mode, const char* maskName) {
    if (mode) {
        // Script mode 0 becomes the colour key, 1 two renderings, and any other value the
        // rectangle. The update-now redraw repaints the window and its children at once.
        m_settings.ShapeMode = *mode == 0 ? SHAPE_COLOR_KEY : *mode == 1 ? SHAPE_TWO_RENDERINGS : SHAPE_RECTANGLE;
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    } else if (maskName) {
        // A name with a folder, drive or parent part is ignored, and the mode stays as it was.
        if (!IsBareMaskName(maskName)) return;
        CopyToFixedText(m_settings.ClipShapeName, kFixedTextSize, maskName);
        m_settings.ShapeMode = SHAPE_MASK;
        // The message is posted, so the mask is applied once the window handles it rather than
        // during the script call.
        PostMessageA(frame, WM_PROJECTOR_SHAPE, 0, 0);
    } else {
        // With neither a mode nor a name, only the region is removed; ShapeMode keeps its value.
        SetWindowRgn(frame, nullptr, TRUE);
    }
}
