/*
 * Gives each message name a number that stays fixed for the life of the process. A registry,
 * guarded by one mutex, keeps a map from name to number and a vector of names in the order they
 * were registered; a name's position in the vector plus kFirstMessage is its number.
 * RegisterWindowMessage looks a name up or appends it, and the two lookup functions read the
 * vector under the same lock. The constants at the end are filled by this file's static
 * initialisers, so each one's number depends on how many names were registered before it.
 */
#include "core/RegisteredMessages.h"

#include <map>
#include <mutex>

namespace {

// m_mapIds and m_astrNames always hold the same names, because each name is added to both under
// m_cs and nothing removes one.
struct CMessageRegistry {
    std::mutex m_cs;
    // std::less<> lets find take the caller's string_view directly, without building a std::string
    // for the lookup.
    std::map<std::string, unsigned, std::less<>> m_mapIds;
    std::vector<std::string> m_astrNames; // index = identifier - first
};

constexpr unsigned kFirstMessage = 0xC000;

// A function-local static is built on the first call, so the static initialisers below can
// register names whatever order the program's files are initialised in.
CMessageRegistry& Registry()
{
    static CMessageRegistry registry;
    return registry;
}

} // namespace

unsigned RegisterWindowMessage(std::string_view strName)
{
    CMessageRegistry& reg = Registry();
    std::lock_guard lock(reg.m_cs);
    if (auto it = reg.m_mapIds.find(strName); it != reg.m_mapIds.end()) return it->second;
    // With three names already registered, a new name gets 0xC000 + 3 = 0xC003 and takes position
    // 3 of the vector.
    const unsigned nId = kFirstMessage + static_cast<unsigned>(reg.m_astrNames.size());
    reg.m_astrNames.emplace_back(strName);
    reg.m_mapIds.emplace(std::string(strName), nId);
    return nId;
}

std::string GetRegisteredMessageName(unsigned nMsg)
{
    CMessageRegistry& reg = Registry();
    std::lock_guard lock(reg.m_cs);
    // The subtraction happens only after nMsg >= kFirstMessage is checked, so it cannot wrap. With
    // three names, 0xC003 gives index 3, fails the size check and returns an empty string.
    if (nMsg < kFirstMessage || nMsg - kFirstMessage >= reg.m_astrNames.size()) return {};
    return reg.m_astrNames[nMsg - kFirstMessage];
}

std::vector<std::string> GetRegisteredMessageNames()
{
    CMessageRegistry& reg = Registry();
    std::lock_guard lock(reg.m_cs);
    // Returns a copy, so the caller can keep it after the lock is released.
    return reg.m_astrNames;
}

// Registered in this order by the static initialisers of this file.
namespace tvmsg {
// Within one file, static initialisers run in the order they are defined, so these lines take
// consecutive numbers in the order written.
const unsigned CMainFrame::nMsgHLS = RegisterWindowMessage("CMainFrame::nMsgHLS");
const unsigned CSunriseSunsetDlg::nMsgRefresh = RegisterWindowMessage("CSunriseSunsetDlg::nMsgRefresh");
const unsigned CMainFrame::nMsgAurora = RegisterWindowMessage("CMainFrame::nMsgAurora");
const unsigned CMainFrame::nMsgDGD = RegisterWindowMessage("CMainFrame::nMsgDGD");
const unsigned CMainFrame::nMsgDSD = RegisterWindowMessage("CMainFrame::nMsgDSD");
const unsigned CMainFrame::nMsgDST = RegisterWindowMessage("CMainFrame::nMsgDST");
const unsigned CMainFrame::nMsgWWV = RegisterWindowMessage("CMainFrame::nMsgWWV");
const unsigned CMainFrame::nMsgOptions = RegisterWindowMessage("CMainFrame::nMsgOptions");
const unsigned CMainFrame::nMsgStations = RegisterWindowMessage("CMainFrame::nMsgStations");
const unsigned Terravane::nMsgCenter = RegisterWindowMessage("Terravane::nMsgCenter");
const unsigned Terravane::nMsgHeading10 = RegisterWindowMessage("Terravane::nMsgHeading10");
const unsigned Terravane::nMsgPortStatus = RegisterWindowMessage("Terravane::nMsgPortStatus");
const unsigned Terravane::nMsgRedraw = RegisterWindowMessage("Terravane::nMsgRedraw");
const unsigned Terravane::nMsgLogfile = RegisterWindowMessage("Terravane::nMsgLogfile");
const unsigned Terravane::nMsgUpdate = RegisterWindowMessage("Terravane::nMsgUpdate");
const unsigned Terravane::nMsgMessageBox = RegisterWindowMessage("Terravane::nMsgMessageBox");
const unsigned TerravaneApp::nMsgRefresh = RegisterWindowMessage("TerravaneApp::nMsgRefresh");
const unsigned TerravaneApp::nMsgResize = RegisterWindowMessage("TerravaneApp::nMsgResize");
const unsigned TerravaneApp::nMsgTimeOffset = RegisterWindowMessage("TerravaneApp::nMsgTimeOffset");
const unsigned Terravane::nMsgNoradID = RegisterWindowMessage("Terravane::nMsgNoradID");
} // namespace tvmsg
