// The sunrise and sunset table as the program opens it, looked at on the
// screen: today's date, sunrise and sunset stand in the selection colours,
// and the cells of the other months on the same line do not.
#include <gtest/gtest.h>

#include <wx/settings.h>

#include <ctime>
#include <vector>

#include "astro/SunriseTable.h"
#include "shell/AppearanceCommands.h"
#include "shell/SunriseSunsetDlg.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/PrivateDesktop.h"

namespace {

constexpr int ID_SUNRISE_CALENDAR = 33046;

// The share of a screen rectangle's pixels in one colour.
double ShareOfColour(const wxRect& rcScreen, const wxColour& colour)
{
    const wxImage image = guitest::GrabScreen(rcScreen);
    if (!image.IsOk()) return 0.0;
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                image.GetBlue(x, y) == colour.Blue())
                ++n;
    return static_cast<double>(n) / (image.GetWidth() * image.GetHeight());
}

class SunriseTableTest : public guitest::CDesktopProgramTest {
protected:
    void TearDown() override
    {
        SetCommandDialogRunner({});
        guitest::CDesktopProgramTest::TearDown();
    }
};

} // namespace

TEST_F(SunriseTableTest, OnlyTodaysThreeCellsAreHighlighted)
{
    if (!guitest::IsOnPrivateDesktop()) return guitest::RunOnPrivateDesktop();
    wxGetApp().m_options.m_home.dLat = 51.5;
    wxGetApp().m_options.m_home.dLon = -0.12;
    bool bRan = false;
    SetCommandDialogRunner([&](wxDialog& dlg) -> int {
        bRan = true;
        auto& d = dynamic_cast<CSunriseSunsetDlg&>(dlg);
        dlg.Show();
        dlg.Raise();
        CSunriseSunsetList& list = *d.m_pList;
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        const int nRow = list.GetTodayRow();
        EXPECT_EQ(nRow, tm.tm_mday - 1);
        if (nRow < 0) return static_cast<int>(wxID_CANCEL);
        // The table starts with this month: today is in the first block.
        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        list.Refresh();
        // The share of the highlight in each cell of today's line as the
        // screen shows it, read until the line shows as it should (the
        // window manager shows the dialog and the list paints in its time).
        std::vector<double> adShare;
        auto shownAsMeant = [&] {
            adShare.clear();
            bool bAsMeant = true;
            for (int c = 0; c < SSunriseTable::kColumns; ++c) {
                wxRect rc;
                if (!list.GetSubItemRect(nRow, c, rc)) return false;
                adShare.push_back(
                    ShareOfColour(wxRect(list.ClientToScreen(rc.GetPosition()), rc.GetSize()), highlight));
                bAsMeant &= list.IsTodayCell(nRow, c) ? adShare.back() > 0.5 : adShare.back() == 0.0;
            }
            return bAsMeant;
        };
        guitest::RunUntil(shownAsMeant);
        if (adShare.size() != static_cast<size_t>(SSunriseTable::kColumns)) {
            ADD_FAILURE() << "a cell of today's line has no place";
            return static_cast<int>(wxID_CANCEL);
        }
        for (int c = 0; c < SSunriseTable::kColumns; ++c) {
            if (list.IsTodayCell(nRow, c))
                EXPECT_GT(adShare[c], 0.5) << "today's cell " << c << " is not highlighted";
            else
                EXPECT_EQ(adShare[c], 0.0) << "cell " << c << " of today's line is highlighted";
        }
        return static_cast<int>(wxID_CANCEL);
    });
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_SUNRISE_CALENDAR));
    EXPECT_TRUE(bRan);
}
