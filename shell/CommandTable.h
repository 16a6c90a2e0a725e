#pragma once
// Behaviour behind command ids: what a command does, when it is enabled and
// whether it is ticked. Ribbon elements, menu items and posted commands all
// reach the frame as a command id; the frame runs the attached action only
// while its enable rule allows it. A command with nothing attached is
// disabled.
#include <functional>
#include <map>

struct SCommand {
    std::function<void()> fnAction;
    std::function<bool()> fnEnable; // empty: always enabled
    std::function<int()> fnCheck;   // empty: no tick; else 0 clear, 1 ticked
};

class CCommandTable {
public:
    void Attach(int nId, std::function<void()> fnAction, std::function<bool()> fnEnable = {},
                std::function<int()> fnCheck = {})
    {
        m_map[nId] = SCommand{std::move(fnAction), std::move(fnEnable), std::move(fnCheck)};
    }
    // Attaches one action to every id of nFirst..nLast; it gets the id.
    void AttachRange(int nFirst, int nLast, const std::function<void(int)>& fnAction)
    {
        for (int nId = nFirst; nId <= nLast; ++nId)
            Attach(nId, [fnAction, nId] { fnAction(nId); });
    }
    const SCommand* Find(int nId) const
    {
        auto it = m_map.find(nId);
        return it == m_map.end() ? nullptr : &it->second;
    }
    bool IsEnabled(int nId) const
    {
        const SCommand* p = Find(nId);
        return p && p->fnAction && (!p->fnEnable || p->fnEnable());
    }
    // Runs the command when it is enabled; false when it did not run.
    bool Execute(int nId) const
    {
        if (!IsEnabled(nId)) return false;
        Find(nId)->fnAction();
        return true;
    }

private:
    std::map<int, SCommand> m_map;
};
