#pragma once
// A colour button: shows its colour as a swatch; a click opens a palette
// below it with a "Default" button (its default colour), the colours of the
// palette in rows of a given width under a title, and "Other..." (the
// system's colour chooser). A choice sets the colour and calls the change
// handler. Colours are COLORREF values (0x00BBGGRR). UI thread only.
#include <wx/button.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ControlRules.h"

class CMyColourButton : public wxButton {
public:
    CMyColourButton(wxWindow* pParent, wxWindowID nId, COLORREF crColour = 0, const wxSize& size = wxDefaultSize);

    // The palette, its title and columns, and the "Default" colour.
    void SetPalette(std::vector<COLORREF> arColours, const std::string& strTitle, int nColumns);
    void SetDefaultColour(COLORREF crDefault) { m_crDefault = crDefault; }
    COLORREF GetDefaultColour() const { return m_crDefault; }
    const std::vector<COLORREF>& GetPalette() const { return m_arPalette; }
    const std::string& GetPaletteTitle() const { return m_strTitle; }
    int GetColumns() const { return m_nColumns; }

    // Shows a colour without telling anyone.
    void SetColour(COLORREF crColour);
    COLORREF GetColour() const { return m_crColour; }
    // A colour chosen as by the user: shown, then the handler runs when it
    // differs from the one shown before.
    void ChooseColour(COLORREF crColour);
    // The handler of a user's choice.
    void SetChangeHandler(std::function<void(COLORREF)> fnChanged) { m_fnChanged = std::move(fnChanged); }

    // Opens the palette under the button (modal); the choice, if any, goes
    // through ChooseColour.
    void ShowPalette();

private:
    void UpdateSwatch();

    COLORREF m_crColour;
    COLORREF m_crDefault = 0;
    std::vector<COLORREF> m_arPalette;
    std::string m_strTitle;
    int m_nColumns = 16;
    std::function<void(COLORREF)> m_fnChanged;
};
