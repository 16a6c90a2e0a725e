// Tracking the Moon with the program running: the "DDE Server" dialog picks an
// interface and the Moon, and a client in another process, with an advise
// loop on the interface's item, receives the Moon panel's tracking text.
#include <gtest/gtest.h>

#include <wx/radiobut.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mapwnd/gui/TerravaneWndGui.h"
#include "shell/DDEServerDlg.h"
#include "support/ChildProcess.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

constexpr int ID_DDE_SERVER = 32954;

// The bytes of the peer's "DATA <size> <format> <hex>" line, or empty.
std::string DataBytes(const std::string& strLine, int* pnFormat)
{
    if (strLine.rfind("DATA ", 0) != 0) return {};
    const std::size_t nFormat = strLine.find(' ', 5);
    const std::size_t nHex = strLine.find(' ', nFormat + 1);
    if (nFormat == std::string::npos || nHex == std::string::npos) return {};
    *pnFormat = std::atoi(strLine.c_str() + nFormat + 1);
    std::string str;
    for (std::size_t i = nHex + 1; i + 1 < strLine.size(); i += 2)
        str.push_back(static_cast<char>(std::stoi(strLine.substr(i, 2), nullptr, 16)));
    return str;
}

class MoonTrackingTest : public guitest::CProgramTest {};

TEST_F(MoonTrackingTest, AClientReceivesTheMoonTextInBothInterfaces)
{
    struct {
        int nFormat;
        const char *pszService, *pszTopic, *pszItem, *pszStart;
    } const cases[] = {
        {1, "NFW32", "NFW_DATA", "NFW_SERVER", "MOON AZ:"},
        {2, "Orbitron", "Tracking", "TrackingData", "SNMOON AZ"},
    };
    // The maps of the build's program folder (this test runs from another):
    // the panels are drawn over them.
    auto* pMap = dynamic_cast<CTerravaneWndGui*>(m_pFrame->GetView()->GetMap()->GetWindow());
    ASSERT_NE(pMap, nullptr);
    if (const char* pszBin = std::getenv("TV_BIN_DIR")) {
        pMap->GetCore().SetImageFolder(pszBin);
        pMap->GetCore().OnRecreated2DResources();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszService);
        {
            // The dialog answered as a user would: the interface, the Moon, OK.
            guitest::CModalDialogWatch watch([&](wxDialog* pDialog) {
                auto* pDlg = dynamic_cast<CDDEServerDlg*>(pDialog);
                if (!pDlg) return pDialog->EndModal(wxID_CANCEL);
                pDlg->m_apFormat[c.nFormat]->SetValue(true);
                pDlg->m_apTrack[1]->SetValue(true);
                pDlg->OnOK();
            });
            m_pFrame->SendCommand(ID_DDE_SERVER);
            ASSERT_EQ(watch.m_astrTitles, std::vector<std::string>{"DDE Server"});
        }
        // The dialog turned the Moon panel on (a posted command).
        ASSERT_TRUE(guitest::RunUntil([&] { return wxGetApp().m_options.m_standard.bMoon; }));
        EXPECT_EQ(wxGetApp().m_options.m_nDDETrack, 1u);

        tvtest::CChildProcess peer;
        ASSERT_TRUE(peer.Start({(tvtest::CChildProcess::TestExeFolder() / "dde_test_peer").string(), c.pszService,
                                c.pszTopic, c.pszItem, "advise", "1"}));
        std::string strText;
        int nFormat = 0;
        const bool bReceived = guitest::RunUntil([&] {
            tvtest::PaintNow(pMap); // the panel builds its text while it draws
            peer.ReadAvailable();
            for (const std::string& strLine : peer.Lines()) {
                strText = DataBytes(strLine, &nFormat);
                if (!strText.empty()) return true;
            }
            return peer.AtEnd();
        });
        std::string strAll;
        for (const std::string& strLine : peer.Lines())
            strAll += strLine + "|";
        ASSERT_TRUE(bReceived) << strAll;
        ASSERT_FALSE(strText.empty()) << (peer.Lines().empty() ? "no output" : peer.Lines().back());
        EXPECT_EQ(nFormat, 1); // CF_TEXT
        ASSERT_EQ(strText.back(), '\0') << "sent with its terminating zero";
        strText.pop_back();
        EXPECT_EQ(strText.rfind(c.pszStart, 0), 0u) << strText;
        EXPECT_EQ(strText.find('\0'), std::string::npos);
    }
}

} // namespace
