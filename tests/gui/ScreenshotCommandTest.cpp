// The screenshot command (Ctrl+T) with the program running: a JPEG of the
// view's size lands in the pictures folder and the result is offered.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/AppFolders.h"
#include "platform/gfx/ImageDecode.h"
#include "shell/RibbonTable.h"
#include "tests/gui/GuiTestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Screenshots(const fs::path& dir)
{
    std::vector<fs::path> a;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string strName = entry.path().filename().string();
        if (strName.rfind("Screenshot-", 0) == 0 && entry.path().extension() == ".jpg") a.push_back(entry.path());
    }
    return a;
}

class ScreenshotCommandTest : public guitest::CProgramTest {};

TEST_F(ScreenshotCommandTest, CtrlTWritesAJpegOfTheViewsSize)
{
    const fs::path dir = CAppFolders::GetPicturesFolder() / "Terravane";
    fs::remove_all(dir);
    guitest::CModalDialogWatch hook; // closes every dialog
    m_pFrame->Raise();
    m_pFrame->SetFocus();
    guitest::RunFor(50);
    // The key goes through the frame's key hook; the command runs posted.
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'T';
    key.SetControlDown(true);
    m_pFrame->GetEventHandler()->ProcessEvent(key);
    // The posted command runs here, outside a test loop that a timer would
    // try to end while the result dialog's loop runs.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessPendingEvents();
    const std::vector<fs::path> files = Screenshots(dir);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(hook.m_astrTitles.size(), 1u);
    EXPECT_EQ(hook.m_astrTitles[0], files[0].filename().string()); // the result, not an error
    const std::string data = guitest::ReadFile(files[0]);
    gfx::ImageInfo info;
    std::string strError;
    ASSERT_TRUE(gfx::ReadImageInfo(data, info, &strError)) << strError;
    EXPECT_EQ(info.kind, gfx::ImageKind::Jpeg);
    const wxSize size = m_pFrame->GetView()->GetClientSize();
    EXPECT_EQ(int(info.width), size.GetWidth());
    EXPECT_EQ(int(info.height), size.GetHeight());
}

} // namespace
