// The appearance dialog, the colour editor and the clock font dialog in the
// running program: presets and enable rules, live changes with Save and
// Cancel, the size sliders, the colour editor's values and its round trip
// through the owner, the clock font menu and dialog; pictures of all three.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "core/Options.h"
#include "core/gui/ColourButton.h"
#include "core/gui/MyControls.h"
#include "mapwnd/ClockPanel.h"
#include "platform/gfx/Text.h"
#include "shell/AppearanceCommands.h"
#include "shell/AppearanceDlg.h"
#include "shell/ClockFontDlg.h"
#include "shell/HLSEditorDlg.h"
#include "support/TestSupport.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Each test opens the live appearance dialog through the frame and checks the application's own
// records, which the dialog edits directly while it previews.
class AppearanceDlgTest : public guitest::CProgramTest {
protected:
    // The quit question is replaced by a counter that always answers yes, so tests can check how
    // often a cancel asked before dropping changes, without a real message box.
    void SetUp() override
    {
        m_outDir = tvtest::OutputDir();
        guitest::CProgramTest::SetUp();
        CLivePreviewDlg::SetQuitQuestion([this](wxWindow*) {
            ++m_nQuitAsked;
            return true;
        });
    }
    // Both hooks are cleared before the base teardown, so neither the command runner nor the
    // question lambda, which captures this fixture, outlives the test.
    void TearDown() override
    {
        SetCommandDialogRunner({});
        CLivePreviewDlg::SetQuitQuestion(nullptr);
        guitest::CProgramTest::TearDown();
    }

    // Opens the appearance dialog through its command and hands it to fn.
    void RunAppearance(const std::function<int(CAppearanceDlg&)>& fn, const std::function<int(wxDialog&)>& fnInner = {})
    {
        // Every dialog run modally by a command lands here: the appearance dialog is shown and
        // handed to fn, whose result becomes its return code; a nested dialog such as the colour
        // editor or font dialog goes to fnInner, or ends as Cancel when none is given.
        SetCommandDialogRunner([&](wxDialog& dlg) -> int {
            if (auto* p = dynamic_cast<CAppearanceDlg*>(&dlg)) {
                dlg.Show();
                return fn(*p);
            }
            return fnInner ? fnInner(dlg) : static_cast<int>(wxID_CANCEL);
        });
        // The frame runs command 334 to open the dialog, and the runner above then takes over; a
        // false result fails the test.
        EXPECT_TRUE(m_pFrame->ExecuteCommand(334));
    }

    void SavePicture(wxWindow* pWnd, const char* pszName)
    {
        // EXPECT rather than ASSERT: a picture that fails to save is reported, but the test goes
        // on.
        EXPECT_TRUE(guitest::SaveWindowPicture(pWnd, m_outDir / pszName));
    }

    COptions& Options() { return wxGetApp().m_options; }
    CAppearanceSettings& Appearance() { return wxGetApp().m_appearance; }
    std::filesystem::path m_outDir;
    int m_nQuitAsked = 0;
};

} // namespace

TEST_F(AppearanceDlgTest, PresetFourAndTheStylesEnableRules)
{
    // Defaults give a known record, so Save starts disabled and every change checked below comes
    // from the preset alone.
    Appearance().SetDefaults();
    RunAppearance([&](CAppearanceDlg& d) {
        EXPECT_FALSE(d.m_pSave->IsEnabled());
        EXPECT_EQ(d.m_apStyles[AppearancePanelAurora]->GetCount(), 2u);
        EXPECT_EQ(d.m_apStyles[AppearancePanelClock]->GetCount(), 4u);
        EXPECT_EQ(d.m_apStyles[AppearancePanelMoon]->GetCount(), 3u);

        // Choosing a preset applies it live and counts as a change, which is why Save becomes
        // enabled.
        d.SelectPreset(3); // "4"
        EXPECT_TRUE(d.m_pSave->IsEnabled());
        EXPECT_EQ(Appearance().m_aurora.eStyle, AppearanceStyleSolid); // no "Outline" on offer
        EXPECT_EQ(Appearance().m_clock.eStyle, AppearanceStyle3D);
        for (int nPanel : {AppearancePanelMoon, AppearancePanelSpaceWx, AppearancePanelSunrise})
            EXPECT_EQ(AppearancePanelLayer(Appearance(), nPanel).eStyle, AppearanceStyleOutline);
        // Every panel is checked: the preset clears both the dialog's default box and the record's
        // bDefaultAlpha flag.
        for (int nPanel = 0; nPanel < kAppearancePanels; ++nPanel) {
            EXPECT_FALSE(d.m_apDefaults[static_cast<size_t>(nPanel)]->GetValue());
            EXPECT_FALSE(AppearancePanelLayer(Appearance(), nPanel).bDefaultAlpha);
            // Only the aurora (still "Solid") keeps its transparency slider.
            EXPECT_EQ(d.m_apAlphas[static_cast<size_t>(nPanel)]->IsEnabled(), nPanel == AppearancePanelAurora);
        }
        // The preset sets the clock colour as well as the styles.
        EXPECT_EQ(Appearance().m_nColourClock, 0x800000U);

        // "Shadow" disables the layer's box and slider.
        d.m_apStyles[AppearancePanelAurora]->SelectByItemData(AppearanceStyleShadow);
        // ApplyAppearance copies the list's new style into the record and redoes the enable rules,
        // as the checks after it show.
        d.ApplyAppearance(true);
        EXPECT_FALSE(d.m_apDefaults[AppearancePanelAurora]->IsEnabled());
        EXPECT_FALSE(d.m_apAlphas[AppearancePanelAurora]->IsEnabled());
        EXPECT_EQ(Appearance().m_aurora.eStyle, AppearanceStyleShadow);
        SavePicture(&d, "appearance.png");
        d.CancelPreview();
        return d.GetReturnCode();
    });
    // One question for the whole session: the preset and the style change together made Cancel ask
    // once.
    EXPECT_EQ(m_nQuitAsked, 1);
    // Cancel: the record as last saved (no file: from the options).
    EXPECT_EQ(Appearance().m_aurora.eStyle, CAppearanceSettings().m_aurora.eStyle);
}

TEST_F(AppearanceDlgTest, CancelRightAfterOpeningAsksNothingAndSwapIsUndone)
{
    Appearance().SetDefaults();
    Appearance().m_nColourText = 0x112233;
    Appearance().m_nColourBack = 0x445566;
    // Saving makes these two colours the last-saved record that a later Cancel returns to; the
    // test stops if the save fails.
    ASSERT_TRUE(Appearance().Save(Options().m_nLayout));
    RunAppearance([&](CAppearanceDlg& d) {
        d.CancelPreview();
        return d.GetReturnCode();
    });
    EXPECT_EQ(m_nQuitAsked, 0);

    RunAppearance([&](CAppearanceDlg& d) {
        // Swap exchanges the two colours live in the record: 0x112233 and 0x445566 trade places.
        d.OnSwapColours();
        EXPECT_EQ(Appearance().m_nColourText, 0x445566U);
        EXPECT_EQ(Appearance().m_nColourBack, 0x112233U);
        d.CancelPreview();
        return d.GetReturnCode();
    });
    // The swap counted as a change, so this Cancel asked once and then restored both colours from
    // the saved file.
    EXPECT_EQ(m_nQuitAsked, 1);
    EXPECT_EQ(Appearance().m_nColourText, 0x112233U);
    EXPECT_EQ(Appearance().m_nColourBack, 0x445566U);
}

TEST_F(AppearanceDlgTest, SizeSlidersAndSaveKeepTheChanges)
{
    // The tested pairs of clock slider position and zoom are 10 for 150, 5 for 100 and 25 for 300.
    Options().m_standard.nClockZoom = 150;
    RunAppearance([&](CAppearanceDlg& d) {
        EXPECT_EQ(d.m_pSizeClock->GetValue(), 10);
        d.m_pSizeClock->SetValue(5);
        // wxSlider::SetValue sends no event, so OnSlider is called with the control's id to pass
        // the new position on.
        d.OnSlider(CAppearanceDlg::IDC_SIZE_CLOCK);
        EXPECT_EQ(Options().m_standard.nClockZoom, 100);
        d.m_pSizeClock->SetValue(25);
        d.OnSlider(CAppearanceDlg::IDC_SIZE_CLOCK);
        EXPECT_EQ(Options().m_standard.nClockZoom, 300);
        d.m_pSizeSpace->SetValue(7);
        d.OnSlider(CAppearanceDlg::IDC_SIZE_SPACE);
        // The space slider has its own scale: position 7 gives zoom 100, where the clock slider
        // needed 5.
        EXPECT_EQ(Options().m_space.nZoom, 100);
        d.m_pClock->ChooseColour(0x00FF00);
        EXPECT_EQ(Appearance().m_nColourClock, 0x00FF00U);
        // Save keeps every change: no quit question, the zoom stays 300, and the file holds the
        // new clock colour.
        d.OnSave();
        return d.GetReturnCode();
    });
    EXPECT_EQ(m_nQuitAsked, 0);
    EXPECT_EQ(Options().m_standard.nClockZoom, 300);
    CAppearanceSettings saved;
    // A fresh record loaded from the layout's file shows what Save wrote, not what is in memory.
    ASSERT_TRUE(saved.Load(Options().m_nLayout, Options()));
    EXPECT_EQ(saved.m_nColourClock, 0x00FF00U);
    // Save also starts the frame's options-save timer; RunUntil keeps handling events until it is
    // running.
    EXPECT_TRUE(guitest::RunUntil([&] { return m_pFrame->IsTimerRunning(CMainFrame::TIMER_SAVE_OPTIONS); }));
}

TEST_F(AppearanceDlgTest, ColourEditorShowsTheColourAndTheOwnerFollowsIt)
{
    // Read as 0xBBGGRR, 0x800000 is RGB 0, 0, 128, which the editor shows as hue 240, lightness
    // 25% and saturation 100%.
    Appearance().m_nColourText = 0x800000;
    int nPictures = 0;
    RunAppearance(
        [&](CAppearanceDlg& d) {
            // The first editor run moves the hue to 200 and ends with OK; 0x7F5500 is RGB 0, 85,
            // 127 in the same byte order.
            d.OnEditColour(CAppearanceDlg::IDC_EDIT_TEXT); // ends with OK: the colour stays
            EXPECT_EQ(d.m_pText->GetColour(), 0x7F5500U);
            EXPECT_EQ(Appearance().m_nColourText, 0x7F5500U);
            // The second run previews a grey (0x3F3F3F) in the record; its Cancel puts 0x7F5500
            // back in both the button and the record.
            d.OnEditColour(CAppearanceDlg::IDC_EDIT_TEXT); // ends with Cancel: put back
            EXPECT_EQ(d.m_pText->GetColour(), 0x7F5500U);
            EXPECT_EQ(Appearance().m_nColourText, 0x7F5500U);
            d.CancelPreview();
            return d.GetReturnCode();
        },
        [&](wxDialog& dlg) -> int {
            auto* pEditor = dynamic_cast<CHLSEditorDlg*>(&dlg);
            if (!pEditor) return wxID_CANCEL;
            CHLSEditorDlg& e = *pEditor;
            dlg.Show();
            // nPictures tells the two editor runs apart, and the check at the end expects exactly
            // two.
            if (nPictures++ == 0) {
                EXPECT_EQ(dlg.GetTitle(), "Colour Editor :: Text");
                // Hue is in degrees, while lightness and saturation are in tenths of a percent:
                // 250 is 25.0% and 1000 is 100.0%.
                EXPECT_EQ(e.GetPositions(), (SHLSPositions{240, 250, 1000}));
                EXPECT_EQ(e.m_pHueText->GetLabel().utf8_string(), "240\xC2\xB0");
                EXPECT_EQ(e.m_pLightnessText->GetLabel(), "25.0%");
                EXPECT_EQ(e.m_pSaturationText->GetLabel(), "100.0%");
                // Opening changes nothing: the colour is still the one given.
                EXPECT_EQ(e.m_pRGBText->GetLabel(), "0, 0, 128");
                // The owner would hear of a change through a queued call.
                EXPECT_TRUE(guitest::HandleQueued(&dlg));
                EXPECT_EQ(Appearance().m_nColourText, 0x800000U);
                // At lightness 0.25 and saturation 1 the top channel is 0.5 of 255 (127) and the
                // bottom is 0; hue 200 lies 40 degrees short of blue, so green is 40/60 of 127.5,
                // which is 85.
                e.m_pHue->SetValue(200);
                e.UpdateColour();
                EXPECT_EQ(e.m_pRGBText->GetLabel(), "0, 85, 127");
                SavePicture(&dlg, "hls_editor.png");
                return wxID_OK;
            }
            // Saturation 0 on lightness 0.25 gives the same value, 0x3F, in every channel; the
            // owner's update is queued, so the test waits for it before cancelling.
            e.m_pSaturation->SetValue(0);
            e.UpdateColour();
            // The owner hears of it through a queued call: wait for it.
            guitest::RunUntil([&] { return Appearance().m_nColourText == 0x3F3F3FU; });
            EXPECT_EQ(Appearance().m_nColourText, 0x3F3F3FU); // a grey of lightness 0.25
            return wxID_CANCEL;
        });
    EXPECT_EQ(nPictures, 2);
}

TEST_F(AppearanceDlgTest, ClockFontMenuAndDialog)
{
    // The clock font starts as the default with an empty name and bold and mask off; the
    // appearance dialog's Cancel must restore exactly this.
    Options().m_clock.font = {"", false, true, false};
    RunAppearance(
        [&](CAppearanceDlg& d) {
            wxMenu* pMenu = d.BuildFontMenu();
            // Id 1003 is a fixed family entry whose menu label differs from the family name it
            // sets.
            EXPECT_EQ(pMenu->GetMenuItemCount(), 13u);
            EXPECT_EQ(pMenu->GetLabelText(1003), "14 Segment Modern Mini");
            d.OnClockFontMenu(1003);
            EXPECT_EQ(Options().m_clock.font.strName, "DSEG14 Modern Mini");
            EXPECT_FALSE(Options().m_clock.font.bDefault);
            EXPECT_EQ(d.m_pFont->GetLabel(), "DSEG14 Modern Mini");
            EXPECT_TRUE(d.m_pSave->IsEnabled());
            // The menu's Bold entry sets the option live and checks its own item, so the menu
            // follows the record.
            d.OnClockFontMenu(CAppearanceDlg::ID_FONT_BOLD);
            EXPECT_TRUE(Options().m_clock.font.bBold);
            EXPECT_TRUE(pMenu->IsChecked(CAppearanceDlg::ID_FONT_BOLD));
            d.OnClockFontMenu(CAppearanceDlg::ID_FONT_MASK);
            EXPECT_TRUE(Options().m_clock.font.bMask);

            // The font dialog runs twice through fnInner, which tells the two runs apart by the
            // family that is current when it opens.
            d.OnClockFontMenu(CAppearanceDlg::ID_FONT_SELECT); // chooses a family, OK
            EXPECT_EQ(Options().m_clock.font.strName, "DSEG7 Classic");
            EXPECT_FALSE(Options().m_clock.font.bDefault);
            d.OnClockFontMenu(CAppearanceDlg::ID_FONT_SELECT); // chooses another, Cancel
            EXPECT_EQ(Options().m_clock.font.strName, "DSEG7 Classic");
            // Bold was set from the menu; the first dialog run cleared it before OK, and the
            // second run's Cancel kept that.
            EXPECT_FALSE(Options().m_clock.font.bBold); // "Bold" cleared in the dialog, then OK
            d.CancelPreview();
            return d.GetReturnCode();
        },
        [&](wxDialog& dlg) -> int {
            auto* pFont = dynamic_cast<CClockFontDlg*>(&dlg);
            if (!pFont) return wxID_CANCEL;
            dlg.Show();
            // DSEG7 Classic must be in the family list for either run; n is its index.
            const int n = pFont->m_pFamilies->FindString("DSEG7 Classic", true);
            EXPECT_NE(n, wxNOT_FOUND);
            // First run: the family chosen from the menu is preselected, and selecting DSEG7
            // Classic with OnSelect previews it before OK.
            if (Options().m_clock.font.strName == "DSEG14 Modern Mini") {
                EXPECT_EQ(pFont->GetSelectedFamily(), "DSEG14 Modern Mini");
                pFont->m_pFamilies->SetSelection(n);
                pFont->m_pBold->SetValue(false);
                pFont->OnSelect();
                EXPECT_EQ(Options().m_clock.font.strName, "DSEG7 Classic"); // live
                SavePicture(&dlg, "clock_font.png");
                EXPECT_TRUE(pFont->OnOK());
                return pFont->GetReturnCode();
            }
            // Second run: the first listed family is previewed, then CancelPreview restores DSEG7
            // Classic.
            pFont->m_pFamilies->SetSelection(0);
            pFont->OnSelect();
            EXPECT_NE(Options().m_clock.font.strName, "DSEG7 Classic");
            pFont->CancelPreview();
            return pFont->GetReturnCode();
        });
    // The appearance dialog's Cancel puts the font back.
    EXPECT_EQ(Options().m_clock.font.strName, "");
    // The outer Cancel undoes the menu and both dialog runs, so the default flag is back on and
    // bold and mask are off.
    EXPECT_TRUE(Options().m_clock.font.bDefault);
    EXPECT_FALSE(Options().m_clock.font.bBold);
    EXPECT_FALSE(Options().m_clock.font.bMask);
}

// Where "Consolas" is not installed, both dialogs show the default clock
// font by the installed family it falls back to, and the clock-font dialog
// selects that family for the default.
TEST_F(AppearanceDlgTest, TheDefaultClockFontIsShownByItsInstalledFamily)
{
    // The family the default clock font uses here: Consolas where that family exists, otherwise
    // another, and never empty.
    const std::string strInstalled = GetInstalledClockFamily();
    ASSERT_FALSE(strInstalled.empty());
    if (gfx::FontFamilyExists("Consolas"))
        EXPECT_EQ(strInstalled, "Consolas");
    else
        EXPECT_NE(strInstalled, "Consolas");
    Options().m_clock.font = {"", false, true, false};
    RunAppearance(
        [&](CAppearanceDlg& d) {
            // The appearance dialog labels the default font by that installed family, not by its
            // empty name.
            EXPECT_EQ(d.m_pFont->GetLabel().utf8_string(), strInstalled);
            d.OnClockFontMenu(CAppearanceDlg::ID_FONT_SELECT);
            d.CancelPreview();
            return d.GetReturnCode();
        },
        [&](wxDialog& dlg) -> int {
            auto* pFont = dynamic_cast<CClockFontDlg*>(&dlg);
            if (!pFont) return wxID_CANCEL;
            // The font dialog names the default after the installed family and preselects that
            // family.
            EXPECT_EQ(pFont->m_pDefault->GetLabel().utf8_string(), "Default (" + strInstalled + ")");
            EXPECT_EQ(pFont->GetSelectedFamily(), strInstalled);
            // Selecting the first family and then following the Default link reselects the
            // installed family and turns the default flag back on.
            pFont->m_pFamilies->SetSelection(0);
            pFont->OnDefaultLink();
            EXPECT_EQ(pFont->GetSelectedFamily(), strInstalled);
            EXPECT_TRUE(Options().m_clock.font.bDefault);
            pFont->CancelPreview();
            return pFont->GetReturnCode();
        });
}
