// The screenshot command (Ctrl+T) with the program running: a JPEG of the
// view's size lands in the pictures folder and the result is offered: "Show
// in folder" asks the file manager (a stand-in on a private session bus) to
// select the file, or opens the folder where no file manager answers; "Open
// with..." shows the desktop's application chooser, which can be cancelled.
// Nothing real is started: the opener and the launcher are replaced.
#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/ShellOpen.h"
#include "platform/desktop/FileManager.h"
#include "platform/gfx/ImageDecode.h"
#include "shell/ModalDialogs.h"
#include "shell/RibbonTable.h"
#include "shell/Screenshot.h"
#include "support/FakeBusService.h"
#include "support/Waits.h"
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

// A file manager on the private bus: notes the URIs of every ShowItems.
class CFakeFileManager : public tvtest::CFakeBusService {
public:
    explicit CFakeFileManager(const std::string& strAddress)
    {
        Start(strAddress, kXml, {{"/org/freedesktop/FileManager1", 0}}, {"org.freedesktop.FileManager1"});
    }
    ~CFakeFileManager() override { Stop(); }
    std::vector<std::vector<std::string>> Calls() const
    {
        std::lock_guard lock(m_cs);
        return m_aastrUris;
    }

private:
    static constexpr const char* kXml =
        "<node><interface name='org.freedesktop.FileManager1'>"
        " <method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>";

    void OnCall(const std::string&, const std::string&, GVariant* pParameters,
                GDBusMethodInvocation* pInvocation) override
    {
        GVariantIter* pIter = nullptr;
        const gchar* pszStartup = nullptr;
        g_variant_get(pParameters, "(as&s)", &pIter, &pszStartup);
        std::vector<std::string> astr;
        const gchar* psz = nullptr;
        while (g_variant_iter_loop(pIter, "&s", &psz))
            astr.push_back(psz);
        g_variant_iter_free(pIter);
        {
            std::lock_guard lock(m_cs);
            m_aastrUris.push_back(std::move(astr));
        }
        g_dbus_method_invocation_return_value(pInvocation, nullptr);
    }

    mutable std::mutex m_cs;
    std::vector<std::vector<std::string>> m_aastrUris;
};

class ScreenshotCommandTest : public guitest::CProgramTest {
protected:
    void SetUp() override
    {
        guitest::CProgramTest::SetUp();
        if (IsSkipped()) return;
        // What would be opened or started is noted, nothing starts.
        SetShellOpenStarter([this](const std::string& strArgument, std::string*) {
            m_astrOpened.push_back(strArgument);
            return true;
        });
        CScreenshot::s_fnLaunchApp = [this](GAppInfo*, const fs::path& path, std::string*) {
            m_astrLaunched.push_back(path.string());
            return true;
        };
        m_dir = CAppFolders::GetPicturesFolder() / "Terravane";
        fs::remove_all(m_dir);
        // The user's applications folder exists, so the desktop notices a
        // new application there at once.
        if (const char* psz = std::getenv("XDG_DATA_HOME")) fs::create_directories(fs::path(psz) / "applications");
    }
    void TearDown() override
    {
        SetShellOpenStarter({});
        CScreenshot::s_fnLaunchApp = m_fnLaunchApp;
        guitest::CProgramTest::TearDown();
    }

    // Ctrl+T, with the result dialog answered by nChoice (200 Open, 201 Open
    // with..., 202 Show in folder; 0 closes it); returns the file written.
    fs::path TakeScreenshot(int nChoice)
    {
        guitest::CModalDialogWatch watch([nChoice](wxDialog* pDialog) {
            pDialog->EndModal(nChoice ? nChoice : wxID_CANCEL);
        });
        const std::vector<fs::path> before = Screenshots(m_dir);
        m_pFrame->Raise();
        m_pFrame->SetFocus();
        wxTheApp->ProcessPendingEvents();
        // The key goes through the frame's key hook; the command runs posted.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = 'T';
        key.SetControlDown(true);
        m_pFrame->GetEventHandler()->ProcessEvent(key);
        // The posted command runs here, outside a test loop that a timer would
        // try to end while the result dialog's loop runs.
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessPendingEvents();
        m_astrTitles = watch.m_astrTitles;
        // The one file this screenshot added (two within one second share a
        // name: the later replaces the earlier).
        std::vector<fs::path> files = Screenshots(m_dir);
        if (files.size() > before.size())
            std::erase_if(files, [&](const fs::path& f) { return std::find(before.begin(), before.end(), f) != before.end(); });
        return files.size() == 1 ? files[0] : fs::path();
    }

    fs::path m_dir;
    std::vector<std::string> m_astrTitles, m_astrOpened, m_astrLaunched;
    const decltype(CScreenshot::s_fnLaunchApp) m_fnLaunchApp = CScreenshot::s_fnLaunchApp;
};

TEST_F(ScreenshotCommandTest, CtrlTWritesAJpegOfTheViewsSize)
{
    const fs::path file = TakeScreenshot(0);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(m_astrTitles.size(), 1u);
    EXPECT_EQ(m_astrTitles[0], file.filename().string()); // the result, not an error
    EXPECT_TRUE(m_astrOpened.empty());
    const std::string data = guitest::ReadFile(file);
    gfx::ImageInfo info;
    std::string strError;
    ASSERT_TRUE(gfx::ReadImageInfo(data, info, &strError)) << strError;
    EXPECT_EQ(info.kind, gfx::ImageKind::Jpeg);
    const wxSize size = m_pFrame->GetView()->GetClientSize();
    EXPECT_EQ(int(info.width), size.GetWidth());
    EXPECT_EQ(int(info.height), size.GetHeight());
}

TEST_F(ScreenshotCommandTest, ShowInFolderHasTheFileManagerSelectTheFile)
{
    tvtest::CPrivateBus bus;
    ASSERT_FALSE(bus.GetAddress().empty());
    CFakeFileManager fileManager(bus.GetAddress());
    ASSERT_TRUE(fileManager.IsReady());
    const fs::path file = TakeScreenshot(202);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(guitest::RunUntil([&] { return !fileManager.Calls().empty(); }));
    const auto calls = fileManager.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::vector<std::string>{FileUri(file)});
    EXPECT_EQ(calls[0][0].rfind("file:///", 0), 0u) << calls[0][0];
}

TEST_F(ScreenshotCommandTest, ShowInFolderOpensTheFolderWhereNoFileManagerAnswers)
{
    // A session bus without the file manager's interface, and no bus at all.
    for (const bool bBus : {true, false}) {
        SCOPED_TRACE(bBus ? "a bus without a file manager" : "no bus");
        // The test's own address of a session bus has no bus behind it.
        std::unique_ptr<tvtest::CPrivateBus> pBus;
        if (bBus) {
            pBus = std::make_unique<tvtest::CPrivateBus>();
            ASSERT_FALSE(pBus->GetAddress().empty());
        }
        m_astrOpened.clear();
        const fs::path file = TakeScreenshot(202);
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(guitest::RunUntil([&] { return !m_astrOpened.empty(); }));
        EXPECT_EQ(m_astrOpened, std::vector<std::string>{file.parent_path().lexically_normal().string()});
    }
}

namespace {

// Cancels the application chooser once it shows, noting its content type
// and heading.
struct SChooserSeen {
    bool bShown = false;
    std::string strContentType, strHeading;
};

gboolean CancelChooser(gpointer pUser)
{
    auto* pSeen = static_cast<SChooserSeen*>(pUser);
    GList* pWindows = gtk_window_list_toplevels();
    for (GList* p = pWindows; p; p = p->next) {
        GtkWidget* pWidget = GTK_WIDGET(p->data);
        if (!GTK_IS_APP_CHOOSER_DIALOG(pWidget) || !gtk_widget_get_mapped(pWidget)) continue;
        pSeen->bShown = true;
        if (gchar* psz = gtk_app_chooser_get_content_type(GTK_APP_CHOOSER(pWidget))) {
            pSeen->strContentType = psz;
            g_free(psz);
        }
        if (const gchar* psz = gtk_app_chooser_dialog_get_heading(GTK_APP_CHOOSER_DIALOG(pWidget)))
            pSeen->strHeading = psz;
        gtk_dialog_response(GTK_DIALOG(pWidget), GTK_RESPONSE_CANCEL);
    }
    g_list_free(pWindows);
    return pSeen->bShown ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

} // namespace

TEST_F(ScreenshotCommandTest, OpenWithShowsTheApplicationChooserWhichCanBeCancelled)
{
    SChooserSeen seen;
    const guint nSource = g_timeout_add(20, CancelChooser, &seen);
    const fs::path file = TakeScreenshot(201);
    if (!seen.bShown) g_source_remove(nSource);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(seen.bShown);
    EXPECT_EQ(seen.strContentType, "image/jpeg");
    EXPECT_EQ(seen.strHeading, "Open " + file.filename().string() + " with");
    EXPECT_TRUE(m_astrLaunched.empty()) << "cancelled: nothing is started";
    EXPECT_TRUE(m_astrOpened.empty());
}

namespace {

// Answers the application chooser with the application it selected (the
// type's default), noting that application's id; cancels it should it not
// have selected one within the limit of what must come.
struct SChoice {
    std::string strChosen;
    std::chrono::steady_clock::time_point tStart = std::chrono::steady_clock::now();
};

gboolean ChooseSelected(gpointer pUser)
{
    auto* pChoice = static_cast<SChoice*>(pUser);
    const bool bLate = std::chrono::steady_clock::now() - pChoice->tStart > tvtest::kMustCome;
    bool bAnswered = false;
    GList* pWindows = gtk_window_list_toplevels();
    for (GList* p = pWindows; p; p = p->next) {
        GtkWidget* pWidget = GTK_WIDGET(p->data);
        if (!GTK_IS_APP_CHOOSER_DIALOG(pWidget) || !gtk_widget_get_mapped(pWidget)) continue;
        GAppInfo* pApp = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(pWidget));
        if (!pApp) { // not filled in yet
            if (bLate) {
                gtk_dialog_response(GTK_DIALOG(pWidget), GTK_RESPONSE_CANCEL);
                bAnswered = true;
            }
            continue;
        }
        pChoice->strChosen = g_app_info_get_id(pApp) ? g_app_info_get_id(pApp) : "?";
        g_object_unref(pApp);
        gtk_dialog_response(GTK_DIALOG(pWidget), GTK_RESPONSE_OK);
        bAnswered = true;
    }
    g_list_free(pWindows);
    return bAnswered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

} // namespace

TEST_F(ScreenshotCommandTest, OpenWithStartsTheChosenApplicationWithTheFile)
{
    // A viewer of the user's own, the default for JPEG images.
    const char* pszDataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(pszDataHome, nullptr);
    const fs::path apps = fs::path(pszDataHome) / "applications";
    fs::create_directories(apps);
    std::ofstream(apps / "terravane-test-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=true %f\nMimeType=image/jpeg;\n";
    // Known to the desktop once it has seen the new file.
    GDesktopAppInfo* pViewer = nullptr;
    ASSERT_TRUE(guitest::RunUntil(
        [&] { return (pViewer = g_desktop_app_info_new("terravane-test-viewer.desktop")) != nullptr; }));
    ASSERT_TRUE(g_app_info_set_as_default_for_type(G_APP_INFO(pViewer), "image/jpeg", nullptr));
    g_object_unref(pViewer);

    SChoice choice;
    const guint nSource = g_timeout_add(20, ChooseSelected, &choice);
    const fs::path file = TakeScreenshot(201);
    if (g_main_context_find_source_by_id(nullptr, nSource)) g_source_remove(nSource);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(choice.strChosen, "terravane-test-viewer.desktop");
    EXPECT_EQ(m_astrLaunched, std::vector<std::string>{file.string()});
}

// Ctrl+T pressed just before the close begins (SIGTERM at log-out) leaves a
// posted command that arrives once the frame is closing: it is dropped, as
// a dialog it showed would belong to the frame that is going (and, shown
// while the close runs, nobody would end it).
TEST_F(ScreenshotCommandTest, ACommandArrivingWhileTheFrameClosesIsDropped)
{
    guitest::CModalDialogWatch watch;
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'T';
    key.SetControlDown(true);
    m_pFrame->GetEventHandler()->ProcessEvent(key); // the command is posted
    // The close runs the events waiting for the frame (the workers' last lines).
    m_pFrame->Close(true);
    EXPECT_TRUE(watch.m_astrTitles.empty());
    EXPECT_TRUE(Screenshots(m_dir).empty());
}

// Once SIGTERM has come no dialog is shown any more: ShowModal answers
// Cancel at once and the log says which dialog was not shown.
TEST_F(ScreenshotCommandTest, NoDialogIsShownOnceTheProgramIsEnding)
{
    bool bShown = false;
    guitest::CModalDialogWatch watch([&](wxDialog* pDialog) {
        bShown = true;
        pDialog->EndModal(wxID_CANCEL);
    });
    CModalDialogs::Get().RefuseNewDialogs();
    ASSERT_TRUE(m_pFrame->ExecuteCommand(ID_SCREENSHOT));
    CModalDialogs::Get().RefuseNewDialogs(false);
    EXPECT_FALSE(bShown);
    ASSERT_EQ(Screenshots(m_dir).size(), 1u); // the picture itself is taken
    bool bLogged = false;
    for (const std::string& str : CAppLog::Get().GetLines())
        bLogged |= str.find("Not showing the dialog \"Screenshot-") != std::string::npos;
    EXPECT_TRUE(bLogged);
}

} // namespace
