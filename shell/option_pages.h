// "Options": the property sheet through which the end user edits the
// window settings, five pages over one settings instance.
#pragma once

#include "framework/dialog.h"
#include "shell/hover_button.h"
#include "shell/projector_settings.h"

#include <string>
#include <vector>

constexpr UINT kUnitPixelsString = 169, kUnitPercentString = 180;
constexpr UINT kBrowseBitmap = 155;

// A page of the sheet: it saves its controls into the settings when the
// sheet is confirmed and loads them from the settings when it starts.
class COptDialog : public CPropertyPage {
public:
    COptDialog(UINT templateId, UINT iconId, ProjectorSettings& settings) : CPropertyPage(templateId, iconId), m_settings(settings) {}

protected:
    virtual void Save() = 0;
    virtual void Load() = 0;
    bool OnInitDialog() override;
    bool OnApply() override;
    void OnHelp() override;

    bool Checked(int id) const { return IsDlgButtonChecked(m_handle, id) == BST_CHECKED; }
    void Check(int id, bool on) { CheckDlgButton(m_handle, id, on ? BST_CHECKED : BST_UNCHECKED); }
    void Enable(int id, bool on) { EnableWindow(GetDlgItem(m_handle, id), on); }
    // Check boxes or radio buttons standing for bits of a settings word.
    struct FlagControl {
        int id;
        uint32_t bit;
    };
    void LoadFlags(std::initializer_list<FlagControl> controls, uint32_t word);
    uint32_t SavedFlags(std::initializer_list<FlagControl> controls) const;
    // Radio buttons standing for the values 0, 1, 2...
    void LoadChoice(std::initializer_list<int> ids, uint32_t value);
    uint32_t SavedChoice(std::initializer_list<int> ids) const;

    ProjectorSettings& m_settings;
};

class CPrjAppearanceDlg : public COptDialog {
public:
    CPrjAppearanceDlg(ProjectorSettings& settings, std::vector<std::string> masks)
        : COptDialog(145, 157, settings), m_masks(std::move(masks)) {}

protected:
    void Save() override;
    void Load() override;
    void DoDataExchange(CDataExchange& exchange) override;
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateEnabling();
    std::vector<std::string> m_masks;
    std::string m_caption;
};

class CPrjSize_PosDlg : public COptDialog {
public:
    explicit CPrjSize_PosDlg(ProjectorSettings& settings) : COptDialog(144, 158, settings) {}

protected:
    bool OnInitDialog() override;
    void Save() override;
    void Load() override;
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateEnabling();
    void OnAlignmentChanged();
    int Number(int id) const;
    void SetNumber(int id, int value);
};

class CPrjInteractionDlg : public COptDialog {
public:
    explicit CPrjInteractionDlg(ProjectorSettings& settings) : COptDialog(146, 159, settings) {}

protected:
    void Save() override;
    void Load() override;
};

class CPrjBehaviourDlg : public COptDialog {
public:
    explicit CPrjBehaviourDlg(ProjectorSettings& settings) : COptDialog(143, 160, settings) {}

protected:
    void Save() override;
    void Load() override;
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CPrjMiscellaneousDlg : public COptDialog {
public:
    explicit CPrjMiscellaneousDlg(ProjectorSettings& settings) : COptDialog(142, 161, settings) {}

protected:
    bool OnInitDialog() override;
    void Save() override;
    void Load() override;
    void DoDataExchange(CDataExchange& exchange) override;
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateEnabling();
    void Browse();
    void PaintSwatch(HDC dc);
    RECT SwatchRect() const;

    CHoverButton m_browse;
    std::string m_helpFile;
    uint32_t m_color = 0;
};

// Shows the sheet over the settings; true when the user pressed OK.
bool ShowOptionPages(HWND owner, ProjectorSettings& settings, const std::vector<std::string>& masks);

// What the help of the pages opens for a help file path: ".chm" for the
// HTML help viewer, ".hlp" for the system's help, anything else nothing.
std::string HelpFileKind(const std::string& path);
