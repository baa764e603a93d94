// The hyperlink control "WEXURL": a text in its own colour and font,
// underlined while the mouse is over it, in the highlight colour while
// pressed, opening its target when clicked.
#pragma once

#include <windows.h>

#include <string>

constexpr UINT kHandCursor = 156;
constexpr char kHyperlinkClass[] = "WEXURL";

// What a hyperlink window keeps as its user data.
struct HyperlinkRecord {
    COLORREF color;
    LOGFONTA font;
    char* target;
    uint32_t state;
};
enum : uint32_t { LINK_NORMAL = 0x1, LINK_HOVER = 0x2, LINK_PRESSED = 0x4 };

bool RegisterHyperlinkClass();

// Configures the hyperlink control id of the dialog; the control takes the
// width of its caption.
void SetupHyperlink(HWND dialog, int id, const std::string& caption, const std::string& target, COLORREF color,
                    const LOGFONTA& font);

// The address a click opens: web and mail addresses only, since the targets
// come from settings any program of the user can write. A bare host name
// becomes a web address; anything else gives an empty text (nothing opens).
std::string HyperlinkAddress(const std::string& target);
