#pragma once
// Behaviour behind command ids: what a command does, when it is enabled and
// whether it is ticked. Ribbon elements, menu items and posted commands all
// reach the frame as a command id; the frame runs the attached action only
// while its enable rule allows it. A command with nothing attached is
// disabled.
#include <functional>
#include <map>
#include <string>
#include <vector>

struct SCommand {
    std::function<void()> fnAction;
    std::function<bool()> fnEnable; // empty: always enabled
    std::function<int()> fnCheck;   // empty: no tick; else 0 clear, 1 ticked
    // Why the enable rule holds the command back now, for its tooltip;
    // empty (or an empty text): nothing to say.
    std::function<std::string()> fnWhyDisabled;
};

class CCommandTable {
public:
    void Attach(int nId, std::function<void()> fnAction, std::function<bool()> fnEnable = {},
                std::function<int()> fnCheck = {})
    {
        m_map[nId] = SCommand{std::move(fnAction), std::move(fnEnable), std::move(fnCheck), {}};
    }
    // Attaches one action to every id of nFirst..nLast; it gets the id.
    void AttachRange(int nFirst, int nLast, const std::function<void(int)>& fnAction)
    {
        AttachEach(nFirst, nLast, [fnAction](int nId) {
            return SCommand{[fnAction, nId] { fnAction(nId); }, {}, {}, {}};
        });
    }
    // Attaches to every id of nFirst..nLast the command fnMake makes for it,
    // made when the id is first looked up: a range of thousands of ids costs
    // nothing until one is used. Later attachments win, as with Attach.
    void AttachEach(int nFirst, int nLast, std::function<SCommand(int)> fnMake)
    {
        m_map.erase(m_map.lower_bound(nFirst), m_map.upper_bound(nLast));
        m_aRanges.push_back({nFirst, nLast, std::move(fnMake)});
    }
    const SCommand* Find(int nId) const
    {
        if (auto it = m_map.find(nId); it != m_map.end()) return &it->second;
        for (auto it = m_aRanges.rbegin(); it != m_aRanges.rend(); ++it)
            if (nId >= it->nFirst && nId <= it->nLast) return &m_map.emplace(nId, it->fnMake(nId)).first->second;
        return nullptr;
    }
    bool IsEnabled(int nId) const
    {
        const SCommand* p = Find(nId);
        return p && p->fnAction && (!p->fnEnable || p->fnEnable());
    }
    // Gives an attached command the reason its enable rule holds it back.
    void SetWhyDisabled(int nId, std::function<std::string()> fnWhy)
    {
        if (Find(nId)) m_map[nId].fnWhyDisabled = std::move(fnWhy);
    }
    // Why the command is disabled by its rule now; empty while it is
    // enabled, when nothing is attached, or when there is no reason text.
    std::string GetWhyDisabled(int nId) const
    {
        const SCommand* p = Find(nId);
        if (!p || !p->fnAction || !p->fnEnable || !p->fnWhyDisabled || p->fnEnable()) return {};
        return p->fnWhyDisabled();
    }
    // Runs the command when it is enabled; false when it did not run.
    bool Execute(int nId) const
    {
        if (!IsEnabled(nId)) return false;
        Find(nId)->fnAction();
        return true;
    }

private:
    struct SRange {
        int nFirst, nLast;
        std::function<SCommand(int)> fnMake;
    };
    // The commands attached or looked up so far (a lookup makes a range's).
    mutable std::map<int, SCommand> m_map;
    std::vector<SRange> m_aRanges;
};
