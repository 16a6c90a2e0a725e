#pragma once
// "Clock Font": chooses the family and weight of the map's clock from every
// family the system offers and the program's own fonts, with a large preview
// of the local time and the map itself as a live preview. Each choice goes
// into the options at once (name, bold, default flag) and the map is redrawn;
// Cancel puts the three values back. The options are not saved here: the
// appearance dialog's Save or Cancel decides. UI thread only.
#include <wx/timer.h>

#include <string>
#include <vector>

#include "core/gui/LivePreviewDlg.h"

class COptions;
class CMyStatic;
class IMapWindow;
class wxCheckBox;
class wxHyperlinkCtrl;
class wxListBox;

// True for the clock's default family: "Consolas", or the installed family
// it falls back to where it is missing (which the dialogs show for it).
bool IsDefaultClockFamily(const std::string& strFamily);

class CClockFontDlg : public CLivePreviewDlg {
public:
    enum {
        IDC_FAMILIES = 1009,
        IDC_BOLD = 1020,
        IDC_DEFAULT = 1048,
        IDC_PREVIEW = 1045,
        IDC_NOTE = 1046,
        TIMER_PREVIEW = 100,
    };

    // astrFamilies is the sorted family list (MakeFontFamilyList).
    CClockFontDlg(wxWindow* pParent, COptions& options, IMapWindow* pMap, std::vector<std::string> astrFamilies);

    // A family chosen in the list, "Bold" clicked, or the default link.
    void OnSelect();
    void OnDefaultLink();
    // OK: with a family selected, the options take it and the dialog ends;
    // without one nothing happens. True when it ended.
    bool OnOK();
    // The preview's text: the local time "%H:%M:%S".
    void UpdatePreviewText();
    std::string GetSelectedFamily() const;

    wxListBox* m_pFamilies = nullptr;
    wxCheckBox* m_pBold = nullptr;
    wxHyperlinkCtrl* m_pDefault = nullptr;
    CMyStatic* m_pPreview = nullptr;

protected:
    void PreviewRestored() override;

private:
    void SetPreviewFont();
    void ApplyToOptions();

    COptions& m_options;
    IMapWindow* m_pMap;
    std::vector<std::string> m_astrFamilies;
    std::string m_strDefaultFamily; // "Consolas", or the installed family it falls back to
    wxTimer m_timer;
};
