/*
 * Implements IViewCommandHost by recording each request in public counters and vectors, and by
 * answering each query from public fields. A test fills the input fields first: slider positions,
 * installed maps, handler ids, the file the dialog returns and the aurora flags. It then runs a
 * view command against the host and inspects what was recorded, or calls NothingElseHappened.
 * GetOptions hands out the one mutable COptions, so commands can change options through a const
 * host.
 */
#pragma once
// A stand-in for the view, the map window and the frame that records what the
// view commands ask of them.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Options.h"
#include "shell/ViewCommands.h"

class CRecordingHost : public IViewCommandHost {
public:
    COptions& GetOptions() const override { return m_options; }
    void RaiseMapFlag(EMapFlag eFlag) override { m_aFlags.push_back(eFlag); }
    // An id with its own entry in m_mapSliderPos gets that value, and any other id gets
    // m_nSliderPos. With the map {3: 7}, GetSliderPos(3) is 7 and GetSliderPos(5) is m_nSliderPos.
    int GetSliderPos(int nId) const override
    {
        auto it = m_mapSliderPos.find(nId);
        return it == m_mapSliderPos.end() ? m_nSliderPos : it->second;
    }
    void LayoutChildren() override { ++m_nLayouts; }
    void UpdateScrollingText() override { ++m_nScrollUpdates; }
    void SetScrollSpeed(int nSpeed) override { m_anScrollSpeed.push_back(nSpeed); }
    bool IsAuroraRequested() const override { return m_bAuroraRequested; }
    // Each call is counted, and the flag stays set, so later IsAuroraRequested calls return true.
    void RequestAurora() override
    {
        m_bAuroraRequested = true;
        ++m_nAuroraRequests;
    }
    bool IsAuroraValid() const override { return m_bAuroraValid; }
    void OpenLink(const std::string& strUrl, bool bErrorBox) override { m_aLinks.emplace_back(strUrl, bErrorBox); }
    // Only the first text is kept; the second argument is dropped.
    void ShowError(const std::string& strText, const std::string&) override { m_astrErrors.push_back(strText); }
    bool IsMapFileInstalled(const std::string& strFile) const override
    {
        // m_bAllMapsInstalled answers true for any file, whatever m_setInstalled holds.
        return m_bAllMapsInstalled || m_setInstalled.count(strFile) != 0;
    }
    bool ChooseMapFile(const std::string& strInitial, std::string& strPath) override
    {
        // The initial path is recorded even when the dialog reports a cancel.
        m_strDialogInitial = strInitial;
        // An empty m_strChosenFile acts as a cancel and leaves strPath untouched.
        if (m_strChosenFile.empty()) return false;
        strPath = m_strChosenFile;
        return true;
    }
    bool HasHandler(int nId) const override { return m_setHandlers.count(nId) != 0; }
    void RunHandler(int nId) override { m_anHandlersRun.push_back(nId); }

    // Everything the commands did besides the options.
    bool NothingElseHappened() const
    {
        // m_strDialogInitial is not checked, because choosing a file by itself counts as nothing
        // done.
        return m_aFlags.empty() && m_nLayouts == 0 && m_nScrollUpdates == 0 && m_anScrollSpeed.empty() &&
               m_nAuroraRequests == 0 && m_aLinks.empty() && m_astrErrors.empty() && m_anHandlersRun.empty();
    }

    // Mutable so the const GetOptions can hand out a non-const reference.
    mutable COptions m_options;
    int m_nSliderPos = 0;
    std::map<int, int> m_mapSliderPos;
    bool m_bAuroraRequested = false;
    bool m_bAuroraValid = false;
    bool m_bAllMapsInstalled = false;
    std::set<std::string> m_setInstalled;
    std::set<int> m_setHandlers;
    std::string m_strChosenFile;

    std::vector<EMapFlag> m_aFlags;
    int m_nLayouts = 0;
    int m_nScrollUpdates = 0;
    std::vector<int> m_anScrollSpeed;
    int m_nAuroraRequests = 0;
    std::vector<std::pair<std::string, bool>> m_aLinks;
    std::vector<std::string> m_astrErrors;
    std::vector<int> m_anHandlersRun;
    std::string m_strDialogInitial;
};
