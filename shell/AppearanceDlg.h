#pragma once
// "Appearance": the colours, styles and transparencies of the map's five
// information panels (the appearance record of the current layout), the
// sizes of three panels and the clock font (options of the current layout).
// Every change goes into the live record and options at once and the map
// redraws, so the map behind the dialog is the preview. "💾  Save" keeps the
// changes (appearance file, option-change protocol, ribbon sliders); Cancel
// reloads the record as last saved and puts the seven options back, asking
// first when something was changed. UI thread only.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Appearance.h"
#include "core/AppearancePresets.h"
#include "core/gui/LivePreviewDlg.h"

class COptions;
class CMyColourButton;
class CMyComboBox;
class IMapWindow;
class wxButton;
class wxCheckBox;
class wxMenu;
class wxSlider;

class CAppearanceDlg : public CLivePreviewDlg {
public:
    enum {
        IDC_ALPHA = 1010,
        IDC_COLOUR_TEXT = 1032,
        IDC_COLOUR_BACK = 1033,
        IDC_COLOUR_CLOCK = 1035,
        IDC_SIZE_CLOCK = 1029,
        IDC_SIZE_SPACE = 1030,
        IDC_SIZE_SUNRISE = 1031,
        IDC_SWAP = 1074,
        IDC_EDIT_CLOCK = 1077,
        IDC_EDIT_TEXT = 1078,
        IDC_EDIT_BACK = 1079,
        IDC_FONT = 1082,
        IDC_HELP = 408,
        // the clock font menu
        ID_FONT_SEGMENT_FIRST = 1000,
        ID_FONT_BOLD = 1008,
        ID_FONT_MASK = 1009,
        ID_FONT_SELECT = 1010,
    };
    // Per panel (aurora, clock, Moon status, space weather, sunrise): style
    // box, "Default" box, transparency slider.
    static constexpr std::array<int, 5> kStyleIds = {1009, 1016, 1017, 1018, 1019};
    static constexpr std::array<int, 5> kDefaultIds = {1054, 1055, 1056, 1057, 1058};
    static constexpr std::array<int, 5> kAlphaIds = {1021, 1022, 1023, 1024, 1025};
    static constexpr std::array<int, 8> kPresetIds = {1011, 1012, 1013, 1014, 1015, 1043, 1044, 1047};
    static constexpr const char* kHelpFile = "AppearanceHelp.pdf";

    // What the dialog reaches beyond its record and options.
    struct SLinks {
        IMapWindow* pMap = nullptr;             // redrawn after each change
        std::function<void()> fnRefreshSliders; // the ribbon's size sliders after Save
        // Runs the clock font dialog (returns its result); empty: the dialog
        // is built and shown modally.
        std::function<int(wxDialog&)> fnRunDialog;
        std::vector<std::string> astrFontFamilies; // for the clock font dialog
    };

    CAppearanceDlg(wxWindow* pParent, COptions& options, CAppearanceSettings& appearance, SLinks links);
    ~CAppearanceDlg() override;

    // Reads the controls, sets the enable states, and with bStore puts the
    // controls into the record and shows it.
    void ApplyAppearance(bool bStore);
    void SelectPreset(int nPreset);
    void OnSwapColours();
    void OnSlider(int nId);
    // The colour editor on one of the three colour buttons (1077..1079).
    void OnEditColour(int nEditId);
    // A colour from the colour editor (its "CMainFrame::nMsgHLS").
    void OnMsgHLS(COLORREF crColour);
    void OnClockFontMenu(int nCommand);
    // The clock font menu as the button shows it.
    wxMenu* BuildFontMenu();
    void OnSave();
    void OnHelp();

    std::array<CMyComboBox*, 5> m_apStyles{};
    std::array<wxCheckBox*, 5> m_apDefaults{};
    std::array<wxSlider*, 5> m_apAlphas{};
    std::array<bool, 5> m_abDefaultAlpha{}; // the "Default" boxes as last read
    wxSlider* m_pAlpha = nullptr;
    CMyColourButton* m_pClock = nullptr;
    CMyColourButton* m_pText = nullptr;
    CMyColourButton* m_pBack = nullptr;
    wxSlider* m_pSizeClock = nullptr;
    wxSlider* m_pSizeSpace = nullptr;
    wxSlider* m_pSizeSunrise = nullptr;
    wxButton* m_pFont = nullptr;
    wxButton* m_pSave = nullptr;
    std::unique_ptr<wxMenu> m_pFontMenu;

    // The colour editor's button and its colour before the editor opened.
    CMyColourButton* m_pEditing = nullptr;
    COLORREF m_crBeforeEdit = 0;

protected:
    void ApplyPreview() override;
    void PreviewRestored() override;

private:
    void UpdateFontMenuChecks();
    void ShowFontName();

    COptions& m_options;
    CAppearanceSettings& m_appearance;
    SLinks m_links;
};
