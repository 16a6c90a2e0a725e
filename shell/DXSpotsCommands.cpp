/*
 * Wires the DX Spots ribbon commands to the options, the DX-spot worker thread and the favourites
 * file. Fixed ids cover the toggles, the limit menus, help, donate and the manager. Three id
 * blocks map an offset to state: favourite j is entry j of the view's sorted topic list, and band
 * k is entry k of RibbonBands, with its own Add... item. BuildDXSpotRibbon loads and sorts the
 * topics into the view, then rebuilds the band menus and the Definitions panels, and
 * AttachDXSpotsCommands attaches every id those menus can carry from the same bases and counts.
 * Choosing a favourite or a limit sends a request to the worker and asks the map to recalculate.
 */
#include "shell/AreaCommands.h"

#include <wx/artprov.h>
#include <wx/busyinfo.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/utils.h>

#include <algorithm>
#include <map>

#include "core/SettingsStore.h"
#include "core/ShellOpen.h"
#include "core/gui/ShellExecute.h"
#include "feeds/DXSpotDefinition.h"
#include "feeds/DXSpotFavourites.h"
#include "feeds/DXSpotsWorker.h"
#include "shell/DXSpotDialogs.h"
#include "shell/DXSpotsRibbon.h"
#include "shell/MainFrame.h"
#include "shell/TerravaneApp.h"
#include "shell/TerravaneView.h"

namespace {

// UTF-8 bytes of a no-break space, spliced into labels so that texts such as "Max. 100" or "All
// Bands" do not wrap.
#define NBSP "\xC2\xA0"

// Blocks of ids, each offset by an index: favourites run from 22132 to 22549 (kMaxFavourites is a
// count, not an id), the limit values from 22551 and from 22571, the bands from 22591 and their
// Add... items from 22641, and each block ends before the next begins.
enum : int {
    ID_DXSPOTS_MANAGER = 436,
    ID_DXSPOT_SHOW = 437,
    ID_DXSPOTS_CLOSE = 438,
    ID_DXSPOT_MAX_SPOTS = 439,
    ID_DXSPOT_MAX_AGE = 440,
    ID_DXSPOT_HIDE_FT8 = 442,
    ID_DXSPOT_LIGHT = 443,
    ID_DXSPOTS_HELP = 445,
    ID_DONATE = 32922,
    ID_FAVOURITE_FIRST = 22132,
    kMaxFavourites = 418,
    ID_MAX_SPOTS_FIRST = 22551,
    ID_MAX_AGE_FIRST = 22571,
    ID_BAND_FIRST = 22591,
    ID_BAND_ADD_FIRST = 22641,
};

// The menu choices for the limits, in order; the value at index i gets the id ID_MAX_SPOTS_FIRST +
// i or ID_MAX_AGE_FIRST + i, and the ages are seconds from 5 minutes to 24 hours.
constexpr int kMaxSpotsValues[] = {10, 25, 50, 100, 250, 500, 1000, 2500, 5000};
constexpr int kMaxAgeValues[] = {300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
// Index k here is band k in the ribbon, with menu id ID_BAND_FIRST + k and Add... id
// ID_BAND_ADD_FIRST + k.
constexpr const char* kBandLiteral =
    "2200m,630m,160m,80m,60m,40m,30m,20m,17m,15m,12m,11m,10m,8m,6m,4m,2m,1.25m,70cm,33cm,23cm,13cm,5cm,3cm,1.2cm,6mm";
constexpr const char* kAllBands = "All" NBSP "Bands";
constexpr const char* kHelpPage = "https://pskreporter.info/";

// The ribbon's 27 band entries: the 26 of kBandLiteral, then "All Bands", which collects the
// definitions without a band.
std::vector<std::string> RibbonBands()
{
    std::vector<std::string> a;
    CMyString(kBandLiteral).Split(a, ',');
    a.emplace_back(kAllBands);
    return a;
}

COptions& Options()
{
    return wxGetApp().m_options;
}

// Does nothing when there is no view or no map yet.
void RaiseRecalc(CMainFrame& frame)
{
    if (CTerravaneView* pView = frame.GetView())
        if (IMapWindow* pMap = pView->GetMap()) pMap->RequestRecalc();
}

// The static map keeps the last text set for each id, so an unchanged text costs no Realize; an id
// not seen yet reads as empty, so an empty text on its first use is not applied.
void SetButtonText(CMainFrame& frame, int nId, const std::string& strText)
{
    static std::map<int, std::string> mapShown;
    if (mapShown[nId] == strText) return;
    mapShown[nId] = strText;
    for (const CMainFrame::SElement& e : frame.FindElements(nId)) {
        if (!e.pButtonBar) continue;
        e.pButtonBar->SetButtonText(nId, wxString::FromUTF8(strText));
        e.pButtonBar->Realize();
    }
}

void UpdateLimitTexts(CMainFrame& frame)
{
    SetButtonText(frame, ID_DXSPOT_MAX_SPOTS, DXSpotMaxSpotsText(Options().m_dxSpots.nMaxSpots));
    SetButtonText(frame, ID_DXSPOT_MAX_AGE, DXSpotMaxAgeText(Options().m_dxSpots.nMaxAge, true));
}

// Marks the options changed, hands both limits to the worker and waits on its queue (argument 100)
// before relabelling the buttons and redrawing the map.
void SetLimits(CMainFrame& frame)
{
    COptions& o = Options();
    o.SetModified();
    frame.m_threadDXSpots.RequestLimits(o.m_dxSpots.nMaxAge, o.m_dxSpots.nMaxSpots);
    frame.m_threadDXSpots.WaitForQueue(100);
    UpdateLimitTexts(frame);
    RaiseRecalc(frame);
}

// The same base id is given to the manager dialog.
std::string BaseClientId(CMainFrame& frame)
{
    return "Terravane " + frame.m_threadMain.GetInstallId();
}

// j indexes the view's topics in the sorted order that BuildDXSpotRibbon used for the ids; no view
// or an out-of-range j does nothing. While connected only the subscription changes, otherwise a
// connect with that topic is requested. If spots are hidden, ID_DXSPOT_SHOW is posted, and its
// toggle turns them on.
void ChooseFavourite(CMainFrame& frame, int j)
{
    CTerravaneView* pView = frame.GetView();
    if (!pView || j < 0 || static_cast<std::size_t>(j) >= pView->m_aDXSpotTopics.size()) return;
    const std::string strTopic = pView->m_aDXSpotTopics[static_cast<std::size_t>(j)];
    if (g_bDXSpotsConnected) {
        frame.m_threadDXSpots.RequestTopic(strTopic);
        frame.m_threadDXSpots.WaitForQueue(100);
        RaiseRecalc(frame);
    } else
        frame.m_threadDXSpots.RequestConnect(BaseClientId(frame), CBackgroundThreadDXSpots::GetBrokerURL(), strTopic);
    if (!Options().m_dxSpots.bEnable) wxPostEvent(&frame, wxCommandEvent(wxEVT_MENU, ID_DXSPOT_SHOW));
}

// The manager, modal; whichever way it closes, the ribbon is rebuilt from the
// favourites file.
void OnDXSpotManager(CMainFrame& frame)
{
    {
        // The block ends the dialog's life before the ribbon is rebuilt.
        CDXSpotManager dlg(&frame, BaseClientId(frame));
        dlg.ShowModal();
    }
    BuildDXSpotRibbon(frame);
}

// "Add..." of band k: a new definition for the band, added to the favourites.
void OnAddForBand(CMainFrame& frame, int k)
{
    CTerravaneView* pView = frame.GetView();
    if (!pView) return;
    CStringArray aBands;
    CMyString(kBandLiteral).Split(aBands, ',');
    CDXSpotDefinition defn;
    // k follows RibbonBands. For k = 26, "All Bands", the literal has no entry, so the band stays
    // empty and m_bBand is false.
    if (k >= 0 && static_cast<std::size_t>(k) < aBands.size()) defn.m_strBand = aBands[static_cast<std::size_t>(k)];
    defn.m_bBand = !defn.m_strBand.empty();
    // true keeps the band fixed in the dialog.
    CDXSpotDefnDlg dlg(pView, defn, true);
    if (dlg.ShowModal() != wxID_OK) return;
    // The new topic is appended to the current list and saved; BuildDXSpotRibbon then sorts it
    // again and rebuilds the menus.
    CStringArray aTopics = pView->m_aDXSpotTopics;
    aTopics.push_back(dlg.GetDefinition().GetTopic());
    SaveDXSpotDefinitions(aTopics);
    BuildDXSpotRibbon(frame);
}

// The donation page is the maker's: a settings value ("Donate::URL"), opened
// only as an http or https link.
void OnDonate(CMainFrame& frame)
{
    std::string strUrl;
    CMySettingsStore::Get().Read("Donate::URL", strUrl);
    strUrl = Trim(strUrl);
    if (strUrl.rfind("https://", 0) != 0 && strUrl.rfind("http://", 0) != 0) {
        wxMessageBox("No donation page is set for this installation (settings value \"Donate::URL\").", "Donate",
                     wxOK | wxICON_INFORMATION, &frame);
        return;
    }
    ShellExecuteWithErrorBox(&frame, strUrl, "Open File", "open");
}

wxRibbonPage* FindDXSpotsPage(CMainFrame& frame)
{
    CMyMFCRibbonBar* pRibbon = frame.GetRibbonBar();
    // The page is found by its caption, which uses the same no-break space as the label; null when
    // there is no ribbon.
    return pRibbon ? pRibbon->FindPage(wxString::FromUTF8("DX" NBSP "Spots")) : nullptr;
}

} // namespace

std::string DXSpotMaxSpotsText(int nMaxSpots)
{
    return "Max." NBSP + std::to_string(nMaxSpots);
}

// From 3600 s it gives whole hours rounded down, so 5400 gives "1 hour" and 7200 "2 hours"; below
// that whole minutes, so 900 gives "15 minutes".
std::string DXSpotMaxAgeText(int nSeconds, bool bNoBreakSpace)
{
    const char* pszBlank = bNoBreakSpace ? NBSP : " ";
    if (nSeconds >= 3600) {
        const int nHours = nSeconds / 3600;
        return std::to_string(nHours) + pszBlank + "hour" + (nHours >= 2 ? "s" : "");
    }
    return std::to_string(nSeconds / 60) + pszBlank + "minutes";
}

void BuildDXSpotLimitMenus(CMainFrame& frame)
{
    // Each menu opens with a disabled title, then one check item per value; the ticks come from
    // the check callbacks in AttachDXSpotsCommands.
    frame.SetMenuExtras(ID_DXSPOT_MAX_SPOTS, [](wxMenu& menu) {
        menu.Append(wxID_ANY, "Max. Spots")->Enable(false);
        for (std::size_t i = 0; i < std::size(kMaxSpotsValues); ++i)
            menu.AppendCheckItem(ID_MAX_SPOTS_FIRST + static_cast<int>(i), std::to_string(kMaxSpotsValues[i]));
    });
    frame.SetMenuExtras(ID_DXSPOT_MAX_AGE, [](wxMenu& menu) {
        menu.Append(wxID_ANY, "Max. Age")->Enable(false);
        for (std::size_t i = 0; i < std::size(kMaxAgeValues); ++i)
            menu.AppendCheckItem(ID_MAX_AGE_FIRST + static_cast<int>(i),
                                 wxString::FromUTF8(DXSpotMaxAgeText(kMaxAgeValues[i], false)));
    });
    UpdateLimitTexts(frame);
}

void BuildDXSpotRibbon(CMainFrame& frame)
{
    CTerravaneView* pView = frame.GetView();
    if (!pView) return;
    wxBusyCursor wait;
    // A copy of the old list, compared after the reload so that an unchanged, non-empty list
    // rebuilds nothing.
    const std::vector<std::string> aOld = pView->m_aDXSpotTopics;
    CStringArray aTopics;
    LoadDXSpotDefinitions(aTopics);
    // With no favourites loaded, the defaults generated for the home locator are used.
    if (aTopics.empty()) aTopics = GenerateDefaultDefinitions(Options().m_home.strLocator);
    // Sorted before it is stored, so the favourite ids follow the sorted order both here and in
    // ChooseFavourite.
    aTopics = SortDXSpotDefinitions(aTopics);
    // This early return also leaves the menus from the previous build in place.
    if (aTopics == aOld && !aOld.empty()) return;
    pView->m_aDXSpotTopics = aTopics;

    const std::vector<std::string> aBands = RibbonBands();
    // The favourites of each band, as (command id, description).
    std::vector<std::vector<std::pair<int, std::string>>> aaItems(aBands.size());
    // Only the first kMaxFavourites topics get items, matching the ids attached. A definition
    // without a band, or with an empty one, goes under "All Bands"; one whose band is not among
    // the 27 gets no item but stays in the view's list.
    for (std::size_t j = 0; j < aTopics.size() && j < static_cast<std::size_t>(kMaxFavourites); ++j) {
        CDXSpotDefinition d;
        d.SetTopic(aTopics[j]);
        const std::string strBand = (d.m_bBand && !d.m_strBand.empty()) ? d.m_strBand : std::string(kAllBands);
        const auto it = std::find(aBands.begin(), aBands.end(), strBand);
        if (it != aBands.end())
            aaItems[static_cast<std::size_t>(it - aBands.begin())].push_back(
                {ID_FAVOURITE_FIRST + static_cast<int>(j), d.GetDescription(false, true)});
    }
    for (std::size_t k = 0; k < aBands.size(); ++k) {
        // The items are copied into the lambda, so the menu is built from this pass's list
        // whenever it opens.
        frame.SetMenuExtras(ID_BAND_FIRST + static_cast<int>(k), [items = aaItems[k], k](wxMenu& menu) {
            for (const auto& [nId, strText] : items)
                menu.AppendCheckItem(nId, wxString::FromUTF8(strText));
            menu.AppendSeparator();
            menu.Append(ID_BAND_ADD_FIRST + static_cast<int>(k), "Add...");
        });
    }

    wxRibbonPage* pPage = FindDXSpotsPage(frame);
    if (!pPage) return;
    // Every panel after the first ("Show") goes.
    const std::vector<wxRibbonPanel*> apPanels = CMyMFCRibbonBar::GetPanels(pPage);
    // Panel 0 is kept; the others are destroyed and created again below.
    for (std::size_t i = 1; i < apPanels.size(); ++i)
        apPanels[i]->Destroy();
    const wxBitmap bmpBand = wxArtProvider::GetBitmap(wxART_GO_DOWN, wxART_TOOLBAR, wxSize(32, 32));
    const wxBitmap bmpManager = wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, wxSize(32, 32));
    wxRibbonButtonBar* pBar = nullptr;
    for (std::size_t k = 0; k < aBands.size(); ++k) {
        // A new Definitions panel starts every five bands, so 27 bands make six panels, the last
        // with two buttons.
        if (k % 5 == 0) {
            auto* pPanel = new CMyRibbonPanel(pPage, wxID_ANY, "Definitions");
            pBar = new CMyRibbonButtonBar(pPanel);
            if (k == 0) {
                pBar->AddButton(ID_DXSPOTS_MANAGER, "Manager", bmpManager, "Open the spot definitions manager");
                // Donate appears only once the all-time spot total reaches 10000000; 32922 is
                // ID_DONATE's value, so the button runs OnDonate.
                if (g_nDXSpotsTotal >= 10000000)
                    pBar->AddButton(32922, "Donate", bmpManager, "Help pay for the network traffic on an Akamai node");
            }
        }
        pBar->AddDropdownButton(ID_BAND_FIRST + static_cast<int>(k), wxString::FromUTF8(aBands[k]), bmpBand);
    }
    // After the panels change, the page, the ribbon and the frame are laid out again, in that
    // order.
    pPage->Realize();
    frame.RealizeRibbon();
    frame.Layout();
}

void AttachDXSpotsCommands(CMainFrame& frame)
{
    CCommandTable& commands = frame.GetCommands();
    // A switch of the options: toggled, saved later, the map redrawn; ticked while on.
    auto attachToggle = [&](int nId, bool& (*pfnMember)(COptions&)) {
        commands.Attach(
            nId,
            [&frame, pfnMember] {
                bool& b = pfnMember(Options());
                b = !b;
                Options().SetModified();
                RaiseRecalc(frame);
            },
            {}, [pfnMember] { return pfnMember(Options()) ? 1 : 0; });
    };
    attachToggle(ID_DXSPOT_SHOW, [](COptions& o) -> bool& { return o.m_dxSpots.bEnable; });
    attachToggle(ID_DXSPOT_HIDE_FT8, [](COptions& o) -> bool& { return o.m_dxSpots.bHideFT8; });
    attachToggle(ID_DXSPOT_LIGHT, [](COptions& o) -> bool& { return o.m_dxSpots.bLight; });
    // Close is enabled only while the feed is connected.
    commands.Attach(
        ID_DXSPOTS_CLOSE, [&frame] { frame.m_threadDXSpots.RequestClose(); },
        [] { return g_bDXSpotsConnected.load(); });
    commands.SetWhyDisabled(ID_DXSPOTS_CLOSE, [] { return std::string("The DX-spot feed is not connected"); });
    // The limit buttons do nothing themselves; their menus carry the choices.
    commands.Attach(ID_DXSPOT_MAX_SPOTS, [] {});
    commands.Attach(ID_DXSPOT_MAX_AGE, [] {});
    for (std::size_t i = 0; i < std::size(kMaxSpotsValues); ++i) {
        const int nValue = kMaxSpotsValues[i];
        commands.Attach(
            ID_MAX_SPOTS_FIRST + static_cast<int>(i),
            [&frame, nValue] {
                Options().m_dxSpots.nMaxSpots = nValue;
                SetLimits(frame);
            },
            {}, [&frame, nValue] { return frame.m_threadDXSpots.m_nMaxSpots == nValue ? 1 : 0; });
    }
    for (std::size_t i = 0; i < std::size(kMaxAgeValues); ++i) {
        const int nValue = kMaxAgeValues[i];
        commands.Attach(
            ID_MAX_AGE_FIRST + static_cast<int>(i),
            [&frame, nValue] {
                Options().m_dxSpots.nMaxAge = nValue;
                SetLimits(frame);
            },
            {}, [&frame, nValue] { return frame.m_threadDXSpots.m_nMaxAge == nValue ? 1 : 0; });
    }
    commands.Attach(ID_DXSPOTS_HELP, [] {
        std::string strError;
        if (!ShellOpen(kHelpPage, &strError))
            wxMessageBox(wxString::FromUTF8(strError), "Open File", wxOK | wxICON_ERROR);
    });
    // Favourite j is ticked only while connected and when its topic equals the subscribed one.
    for (int j = 0; j < kMaxFavourites; ++j)
        commands.Attach(
            ID_FAVOURITE_FIRST + j, [&frame, j] { ChooseFavourite(frame, j); }, {},
            [&frame, j] {
                CTerravaneView* pView = frame.GetView();
                return (g_bDXSpotsConnected && pView && static_cast<std::size_t>(j) < pView->m_aDXSpotTopics.size() &&
                        pView->m_aDXSpotTopics[static_cast<std::size_t>(j)] == GetDXSpotsTopic())
                           ? 1
                           : 0;
            });
    // 27 matches the entries of RibbonBands; the band buttons themselves only open their menus.
    for (int k = 0; k < 27; ++k) {
        commands.Attach(ID_BAND_FIRST + k, [] {});
        commands.Attach(ID_BAND_ADD_FIRST + k, [&frame, k] { OnAddForBand(frame, k); });
    }
    commands.Attach(ID_DXSPOTS_MANAGER, [&frame] { OnDXSpotManager(frame); });
    // Attached only when no handler holds the id yet, so an existing one is kept.
    if (!commands.Find(ID_DONATE)) commands.Attach(ID_DONATE, [&frame] { OnDonate(frame); });
}
