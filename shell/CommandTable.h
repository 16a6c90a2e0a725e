#pragma once
// Behaviour behind command ids: what a command does, when it is enabled and
// whether it is ticked. Ribbon elements, menu items and posted commands all
// reach the frame as a command id; the frame runs the attached action only
// while its enable rule allows it. A command with nothing attached is
// disabled.
#include <deque>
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
    // Attaches one behaviour to every id of nFirst..nLast; its parts get the
    // id. Kept once for the whole range (a station list's ten thousand ids
    // would otherwise cost a command each). An id attached on its own comes
    // first.
    void AttachRange(int nFirst, int nLast, std::function<void(int)> fnAction, std::function<bool(int)> fnEnable = {},
                     std::function<int(int)> fnCheck = {})
    {
        m_aRanges.push_back({nFirst, nLast, std::move(fnAction), std::move(fnEnable), std::move(fnCheck)});
    }
    // The command behind an id; for an id of a range, valid until the next
    // Find.
    const SCommand* Find(int nId) const
    {
        if (const SCommand* p = Own(nId)) return p;
        const SRange* r = RangeOf(nId);
        if (!r) return nullptr;
        m_found = {};
        if (r->fnAction) m_found.fnAction = [r, nId] { r->fnAction(nId); };
        if (r->fnEnable) m_found.fnEnable = [r, nId] { return r->fnEnable(nId); };
        if (r->fnCheck) m_found.fnCheck = [r, nId] { return r->fnCheck(nId); };
        return &m_found;
    }
    bool IsEnabled(int nId) const
    {
        if (const SCommand* p = Own(nId)) return p->fnAction && (!p->fnEnable || p->fnEnable());
        const SRange* r = RangeOf(nId);
        return r && r->fnAction && (!r->fnEnable || r->fnEnable(nId));
    }
    // Runs the command when it is enabled; false when it did not run.
    bool Execute(int nId) const
    {
        if (!IsEnabled(nId)) return false;
        if (const SCommand* p = Own(nId))
            p->fnAction();
        else
            RangeOf(nId)->fnAction(nId);
        return true;
    }

private:
    struct SRange {
        int nFirst, nLast;
        std::function<void(int)> fnAction;
        std::function<bool(int)> fnEnable;
        std::function<int(int)> fnCheck;
    };
    const SCommand* Own(int nId) const
    {
        auto it = m_map.find(nId);
        return it == m_map.end() ? nullptr : &it->second;
    }
    const SRange* RangeOf(int nId) const
    {
        for (const SRange& r : m_aRanges)
            if (nId >= r.nFirst && nId <= r.nLast) return &r;
        return nullptr;
    }

    std::map<int, SCommand> m_map;
    std::deque<SRange> m_aRanges; // stays in place as ranges are added
    mutable SCommand m_found;
};
