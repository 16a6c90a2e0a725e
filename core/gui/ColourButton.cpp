/*
 * Implements a button whose face is a swatch of its colour; a click opens a modal palette dialog
 * below it. ShowPalette builds the dialog around local state. The Default button, the CPaletteGrid
 * and the Other... chooser each write their pick into one shared local and end the dialog with
 * wxID_OK. ChooseColour then shows the pick and calls the handler only when it differs.
 */
#include "core/gui/ColourButton.h"

#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/gui/MyListCtrl.h"

namespace {

// At 100% scaling with 16 columns, a click at (40, 20) lands in column 2, row 1: palette entry 18.
constexpr int kCell = 18; // DIPs per palette cell

// The grid of palette colours; a click ends the palette with that colour.
class CPaletteGrid : public wxWindow {
public:
    // Keeps references to the palette and to the caller's chosen colour rather than copies; it
    // reads and writes them only while the dialog is modal.
    CPaletteGrid(wxDialog* pParent, const std::vector<COLORREF>& ar, int nColumns, COLORREF crCurrent,
                 COLORREF& crChosen)
        : wxWindow(pParent, wxID_ANY), m_ar(ar), m_nColumns(std::max(nColumns, 1)), m_crCurrent(crCurrent),
          m_crChosen(crChosen)
    {
        // The division rounds up, so a partial last row still gets its height; the extra pixel
        // makes room for the last border.
        const int nRows = (static_cast<int>(m_ar.size()) + m_nColumns - 1) / m_nColumns;
        SetMinSize(wxSize(FromDIP(kCell) * m_nColumns + 1, FromDIP(kCell) * nRows + 1));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
        Bind(wxEVT_LEFT_UP, [this, pParent](wxMouseEvent& e) {
            const int nCell = FromDIP(kCell);
            const int nCol = e.GetX() / nCell, nRow = e.GetY() / nCell;
            const size_t n = static_cast<size_t>(nRow * m_nColumns + nCol);
            // nCol < m_nColumns drops clicks on the extra pixel right of the grid, and n < size
            // drops clicks on the empty cells of a partial last row.
            if (nCol < m_nColumns && n < m_ar.size()) {
                m_crChosen = m_ar[n];
                pParent->EndModal(wxID_OK);
            }
        });
    }

private:
    void OnPaint()
    {
        wxPaintDC dc(this);
        const int nCell = FromDIP(kCell);
        for (size_t i = 0; i < m_ar.size(); ++i) {
            const int x = static_cast<int>(i) % m_nColumns * nCell, y = static_cast<int>(i) / m_nColumns * nCell;
            // The colour currently shown gets a black outline and the others get grey ones.
            dc.SetPen(m_ar[i] == m_crCurrent ? *wxBLACK_PEN : *wxGREY_PEN);
            dc.SetBrush(wxBrush(ColourFromRef(m_ar[i])));
            // The one-pixel inset leaves a gap between neighbouring cells.
            dc.DrawRectangle(x + 1, y + 1, nCell - 2, nCell - 2);
        }
    }

    const std::vector<COLORREF>& m_ar;
    int m_nColumns;
    COLORREF m_crCurrent;
    COLORREF& m_crChosen;
};

} // namespace

CMyColourButton::CMyColourButton(wxWindow* pParent, wxWindowID nId, COLORREF crColour, const wxSize& size)
    : wxButton(pParent, nId, wxEmptyString, wxDefaultPosition, size == wxDefaultSize ? wxSize(-1, -1) : size),
      m_crColour(crColour)
{
    UpdateSwatch();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPalette(); });
}

void CMyColourButton::SetPalette(std::vector<COLORREF> arColours, const std::string& strTitle, int nColumns)
{
    m_arPalette = std::move(arColours);
    m_strTitle = strTitle;
    m_nColumns = std::max(nColumns, 1);
}

void CMyColourButton::SetColour(COLORREF crColour)
{
    m_crColour = crColour;
    UpdateSwatch();
}

void CMyColourButton::ChooseColour(COLORREF crColour)
{
    if (crColour == m_crColour) return;
    SetColour(crColour);
    if (m_fnChanged) m_fnChanged(crColour);
}

void CMyColourButton::UpdateSwatch()
{
    const wxSize size(FromDIP(48), FromDIP(14));
    wxBitmap bmp(size);
    {
        // This scope closes the memory DC before SetBitmap, because wxWidgets needs the bitmap
        // deselected before it is used elsewhere.
        wxMemoryDC dc(bmp);
        dc.SetPen(*wxGREY_PEN);
        dc.SetBrush(wxBrush(ColourFromRef(m_crColour)));
        dc.DrawRectangle(wxPoint(0, 0), size);
    }
    SetBitmap(bmp);
}

void CMyColourButton::ShowPalette()
{
    wxDialog dlg(this, wxID_ANY, wxString::FromUTF8(m_strTitle), wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxCLOSE_BOX);
    // Starts as the current colour; every path that ends with wxID_OK overwrites it first.
    COLORREF crChosen = m_crColour;
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pDefault = new wxButton(&dlg, wxID_ANY, "Default");
    pDefault->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        crChosen = m_crDefault;
        dlg.EndModal(wxID_OK);
    });
    pTop->Add(pDefault, 0, wxEXPAND | wxALL, 4);
    pTop->Add(new wxStaticText(&dlg, wxID_ANY, wxString::FromUTF8(m_strTitle)), 0, wxLEFT | wxRIGHT, 4);
    pTop->Add(new CPaletteGrid(&dlg, m_arPalette, m_nColumns, m_crColour, crChosen), 0, wxALL, 4);
    auto* pOther = new wxButton(&dlg, wxID_ANY, "Other...");
    pOther->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        wxColourData data;
        data.SetColour(ColourFromRef(m_crColour));
        wxColourDialog chooser(&dlg, &data);
        // Cancelling the system chooser leaves the palette open.
        if (chooser.ShowModal() == wxID_OK) {
            crChosen = RefFromColour(chooser.GetColourData().GetColour());
            dlg.EndModal(wxID_OK);
        }
    });
    pTop->Add(pOther, 0, wxEXPAND | wxALL, 4);
    dlg.SetSizerAndFit(pTop);
    // Puts the palette's top-left corner at the button's bottom-left corner.
    dlg.Move(ClientToScreen(wxPoint(0, GetSize().y)));
    // Closing the palette any other way changes nothing.
    if (dlg.ShowModal() == wxID_OK) ChooseColour(crChosen);
}
