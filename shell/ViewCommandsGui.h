#pragma once
// The view's command table in the running program: the frame's command
// routing gets one entry per id of the table (action, enable rule, tick), and
// the commands reach the map window, the view and the frame through the host
// below.
#include <functional>
#include <memory>
#include <string>

#include "shell/ViewCommands.h"

class CMainFrame;

class CViewCommandHostGui : public IViewCommandHost {
public:
    explicit CViewCommandHostGui(CMainFrame& frame) : m_frame(frame) {}

    COptions& GetOptions() const override;
    void RaiseMapFlag(EMapFlag eFlag) override;
    int GetSliderPos(int nId) const override;
    void LayoutChildren() override;
    void UpdateScrollingText() override;
    void SetScrollSpeed(int nSpeed) override;
    bool IsAuroraRequested() const override;
    void RequestAurora() override;
    bool IsAuroraValid() const override;
    void OpenLink(const std::string& strUrl, bool bErrorBox) override;
    void ShowError(const std::string& strText, const std::string& strCaption) override;
    bool IsMapFileInstalled(const std::string& strFile) const override;
    bool ChooseMapFile(const std::string& strInitial, std::string& strPath) override;
    bool HasHandler(int nId) const override;
    void RunHandler(int nId) override;

private:
    CMainFrame& m_frame;
};

// A command of the view's table that another part of the program serves (a
// dialog, the aurora export, the prefix-database download), registered at
// start-up before the frame builds its ribbon. Until one is registered the
// element is disabled and its tooltip says that it is not available.
void RegisterViewCommandHandler(int nId, std::function<void()> fnHandler);

// The host and the dispatcher, owned together.
struct SViewCommandRouting {
    explicit SViewCommandRouting(CMainFrame& frame) : host(frame), commands(host) {}
    CViewCommandHostGui host;
    CViewCommands commands;
};

// Attaches every id of the view's table to the frame's command routing. The
// returned routing must live as long as the frame.
std::unique_ptr<SViewCommandRouting> AttachViewCommands(CMainFrame& frame);

// The tooltip of an element whose command is not available in this version,
// or of a map that is not installed; empty for every other id.
std::string GetViewCommandUnavailableText(int nId);
