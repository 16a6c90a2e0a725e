/*
 * Keeps the four satellite data-set choices in one table and maps each id to one flag in the
 * satellite options. The dialog, the current-selection text and ApplySatelliteDataSetChoice all
 * read or write those same flags. The dialog builds one command link per table entry and disables
 * the link whose flag is set. A click ends a modal run with that entry's id, or stores the id as
 * the return code when the dialog is not modal. ApplySatelliteDataSetChoice turns such a result
 * into the options by making the chosen flag the only one set. Hyperlinks in the dialog open
 * through the desktop, and a failure is only logged.
 */
#include "shell/SatelliteDataSetDlg.h"

#include <wx/artprov.h>
#include <wx/commandlinkbutton.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <string>

#include "core/AppLog.h"
#include "core/Options.h"
#include "core/ShellOpen.h"

// The order here is the order of the links, not of the ids, so 203 is shown before 202.
const SSatelliteDataSet g_aSatelliteDataSets[4] = {
    {200, "Active",
     "Includes Amateur and Weather satellites (~7MB) from Celestrak, a big data set with more than 15,000 "
     "definitions"},
    {201, "Amateur", "Amateur radio satellites from Celestrak"},
    {203, "Amateur", "Amateur radio satellites from AMSAT NA"},
    {202, "Weather", "Weather satellites from Celestrak"},
};

namespace {

// Maps an id to the option flag it stands for, with 203 going to bOther. Any other id gives null,
// which lets both callers reject an unknown value without a separate range check.
bool* DataSetFlag(COptions& o, int nId)
{
    switch (nId) {
    case 200:
        return &o.m_satellite.data.bActive;
    case 201:
        return &o.m_satellite.data.bAmateur;
    case 202:
        return &o.m_satellite.data.bWeather;
    case 203:
        return &o.m_satellite.data.bOther;
    default:
        return nullptr;
    }
}

} // namespace

bool IsCurrentSatelliteDataSet(const COptions& options, int nId)
{
    // The const_cast only serves to reuse the one mapping; the flag is read here, never written.
    const bool* pFlag = DataSetFlag(const_cast<COptions&>(options), nId);
    return pFlag && *pFlag;
}

bool ApplySatelliteDataSetChoice(COptions& o, int nResult)
{
    bool* pFlag = DataSetFlag(o, nResult);
    if (!pFlag) return false;
    // All four flags are cleared before the chosen one is set, so at most one data set stays
    // selected; e.g. 202 leaves only bWeather true.
    o.m_satellite.data.bActive = o.m_satellite.data.bAmateur = false;
    o.m_satellite.data.bWeather = o.m_satellite.data.bOther = false;
    *pFlag = true;
    return true;
}

std::string CurrentSatelliteDataSetText(const COptions& o)
{
    std::string str;
    if (o.m_satellite.data.bActive) str += "\nCurrent selection is 'Active'.";
    if (o.m_satellite.data.bAmateur) str += "\nCurrent selection is 'Amateur'.";
    if (o.m_satellite.data.bWeather) str += "\nCurrent selection is 'Weather'.";
    return str;
}

CSatelliteDataSetDlg::CSatelliteDataSetDlg(wxWindow* pParent, const COptions& options)
    : CMyDialog(pParent, wxID_ANY, "Satellite Data")
{
    auto* pMain = new wxBoxSizer(wxVERTICAL);
    auto* pHead = new wxBoxSizer(wxHORIZONTAL);
    pHead->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
               wxRIGHT, 10);
    auto* pInstruction = new wxStaticText(this, wxID_ANY, "Select the data set");
    pInstruction->SetFont(pInstruction->GetFont().Larger().Bold());
    pHead->Add(pInstruction, 0, wxALIGN_CENTER_VERTICAL);
    pMain->Add(pHead, 0, wxALL, 10);

    pMain->Add(new wxStaticText(this, wxID_ANY,
                                "The GP (general perturbations) orbital data is downloaded in the OMM XML format no "
                                "more than once per day from one of these providers:"),
               0, wxLEFT | wxRIGHT, 10);
    auto* pLinks = new wxBoxSizer(wxHORIZONTAL);
    pLinks->Add(new wxHyperlinkCtrl(this, wxID_ANY, "OMM XML format",
                                    "https://celestrak.org/NORAD/documentation/gp-data-formats.php"),
                0, wxRIGHT, 12);
    pLinks->Add(new wxHyperlinkCtrl(this, wxID_ANY, "Celestrak", "https://celestrak.org"), 0, wxRIGHT, 12);
    pLinks->Add(new wxHyperlinkCtrl(this, wxID_ANY, "AMSAT", "https://www.amsat.org"), 0);
    pMain->Add(pLinks, 0, wxALL, 10);
    // The current-selection text begins with its own newline, so it adds a line below the prompt,
    // or nothing when none of its flags is set.
    pMain->Add(new wxStaticText(
                   this, wxID_ANY,
                   wxString::FromUTF8("Select the data set to download.\n" + CurrentSatelliteDataSetText(options))),
               0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    for (const SSatelliteDataSet& set : g_aSatelliteDataSets) {
        auto* pLink = new wxCommandLinkButton(this, set.nId, set.pszTitle, set.pszNote);
        // The link of the data set already in use cannot be clicked, so it cannot be chosen again
        // from here.
        pLink->Enable(!IsCurrentSatelliteDataSet(options, set.nId));
        // The id is captured by value; IsModal decides whether the click closes the dialog with
        // that id or only records it as the return code.
        pLink->Bind(wxEVT_BUTTON, [this, nId = set.nId](wxCommandEvent&) {
            if (IsModal())
                EndModal(nId);
            else
                SetReturnCode(nId);
        });
        pMain->Add(pLink, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    }

    auto* pFooter = new wxBoxSizer(wxHORIZONTAL);
    pFooter->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_WARNING, wxART_MENU)), 0, wxRIGHT,
                 6);
    pFooter->Add(new wxStaticText(this, wxID_ANY, "Downloading a data set can take up to 10 seconds."), 0,
                 wxALIGN_CENTER_VERTICAL);
    pMain->Add(pFooter, 0, wxALL, 10);
    // The dialog is sized to its content here, after every row has been added; rows added later
    // would not be part of the fit.
    SetSizerAndFit(pMain);
    // Links open in the desktop's browser.
    Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent& e) {
        std::string strError;
        // One handler bound on the dialog itself receives the events of all three hyperlinks; a
        // failure to open is written to the log, and no box is shown.
        if (!ShellOpen(e.GetURL().utf8_string(), &strError))
            AppLog("Cannot open %s: %s", e.GetURL().utf8_string().c_str(), strError.c_str());
    });
}
