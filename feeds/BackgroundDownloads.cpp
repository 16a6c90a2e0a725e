/*
 * Runs the program's downloads on a background worker: the space-weather texts, the aurora
 * forecast, satellite element sets, the update-status text and the country database. Every fetch
 * goes through CGetWebPage, set up by ApplyLimits with the per-kind limits in m_aLimits, which
 * come from DefaultLimits and may be shortened for tests. Results reach the main window as
 * messages: posted copies for space weather, the update text and the country database, and for the
 * aurora a sent pointer to this object's own CAuroraData block. Aurora and satellite texts are
 * cached in the work folder and reread later. Outcomes go to the shared download-failure record
 * through NoteDownload, and ReturnFreedMemory hands back heap after large bodies.
 */
#include "feeds/BackgroundDownloads.h"

#include <sys/utsname.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <pugixml.hpp>
#include <random>
#include <thread>

#include "astro/SatelliteDefnList.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/DownloadFailures.h"
#include "core/GetWebPage.h"
#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"
#include "core/SettingsStore.h"

namespace {

// localtime_r is the reentrant form, so a worker thread never shares the static buffer that
// localtime fills.
std::tm LocalNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tmLocal{};
    localtime_r(&t, &tmLocal);
    return tmLocal;
}

// A page set up with a kind's limits.
void ApplyLimits(CGetWebPage& page, const SDownloadLimits& limits)
{
    // Every kind starts out requiring a body; FetchUpdateText clears this after the call because
    // it accepts an empty reply.
    page.m_bBodyRequired = true;
    page.m_nMaxBytes = limits.nMaxBytes;
    // Lines are split only when the kind has a line cap; in DefaultLimits only SpaceWeather sets
    // nMaxLines (4000), so only that kind fills m_aLines.
    page.m_bSplitLines = limits.nMaxLines > 0;
    page.m_nMaxLines = limits.nMaxLines;
    page.m_nTotalTimeoutMs = limits.nTotalTimeoutMs;
    page.m_nLowSpeedTimeS = limits.nLowSpeedTimeS;
    page.m_nConnectTimeoutMs = limits.nConnectTimeoutMs;
    page.m_nStallTimeoutMs = limits.nStallTimeoutMs;
}

// Read by each constructor; zero or less keeps the default limits, and only objects built after
// SetTimeLimitsForTests see a new value.
std::atomic<long> g_nTimeLimitsMsForTests{0};

// Used only for the log; any value other than the three modes is logged as "Unknown".
const char* ModeName(int nMode)
{
    switch (nMode) {
    case CBackgroundDownloads::MODE_DEFAULT:
        return "Default";
    case CBackgroundDownloads::MODE_CACHE_ONLY:
        return "Cache only";
    case CBackgroundDownloads::MODE_RELOAD:
        return "Reload";
    default:
        return "Unknown";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Sources

void CDownloadSources::Read(CMySettingsStore& store)
{
    // TERRAVANE_DOWNLOAD_HOST replaces every host that is not set in the
    // store (an offline run, the tests: nothing leaves the machine).
    const char* pszOverride = std::getenv("TERRAVANE_DOWNLOAD_HOST");
    // A stored value wins. With the override set, a host takes the override and the URL keeps its
    // default, and nothing is written, so the override never lands in the store. Without it, the
    // member's current default is written back.
    auto One = [&store, pszOverride](const char* pszName, std::string& strValue, bool bHost) {
        if (store.Read(pszName, strValue)) return;
        if (pszOverride && *pszOverride) {
            if (bHost) strValue = pszOverride;
            return;
        }
        store.WriteRecord(pszName, strValue);
    };
    One("Host.SpaceWeather", strSpaceWeather, true);
    One("Host.Dst", strDst, true);
    One("Host.Celestrak", strCelestrak, true);
    One("Host.AMSAT", strAmsat, true);
    One("Host.AMSATMirror", strAmsatMirror, true);
    One("Host.CountryDatabase", strCountryDatabase, true);
    One("UpdateStatusURL", strUpdateStatus, false);
}

// AMSAT gets a mirror as fallback; every other data set comes from Celestrak with no fallback, and
// an unknown name maps to the "active" group. Example: "Weather" gives strCelestrak +
// "/NORAD/elements/gp.php?GROUP=weather&FORMAT=xml".
void CDownloadSources::SatelliteUrls(const std::string& strDataSet, std::string& strUrl, std::string& strFallback) const
{
    // Cleared first so the Celestrak path returns an empty fallback, which LoadSatelliteData takes
    // as "no second try".
    strFallback.clear();
    if (strDataSet == "AMSAT") {
        strUrl = strAmsat + "/gpdata/current/daily-bulletin.xml";
        strFallback = strAmsatMirror + "/gpdata/current/daily-bulletin.xml";
        return;
    }
    std::string strGroup = "active";
    if (strDataSet == "Amateur")
        strGroup = "amateur";
    else if (strDataSet == "Weather")
        strGroup = "weather";
    strUrl = strCelestrak + "/NORAD/elements/gp.php?GROUP=" + strGroup + "&FORMAT=xml";
}

// ---------------------------------------------------------------------------

SDownloadLimits CBackgroundDownloads::DefaultLimits(EKind eKind)
{
    // Each kind overrides only bytes, total time and, for space weather, lines; the other fields
    // keep SDownloadLimits' defaults.
    SDownloadLimits limits;
    switch (eKind) {
    case EKind::SpaceWeather:
        // The NOAA texts are 1 to 5 KB of 15 to 50 lines, the Kyoto page
        // about 10 KB of 100 lines.
        limits.nMaxBytes = std::size_t(256) << 10;
        limits.nMaxLines = 4000;
        limits.nTotalTimeoutMs = 60000;
        break;
    case EKind::Aurora:
        // One JSON document of 65,160 triples, about 1 MB.
        limits.nMaxBytes = std::size_t(16) << 20;
        limits.nTotalTimeoutMs = 120000;
        break;
    case EKind::Satellites:
        // The largest group ("active", some 15,000 element sets as XML) is
        // about 20 MB.
        limits.nMaxBytes = std::size_t(64) << 20;
        limits.nTotalTimeoutMs = 300000;
        break;
    case EKind::UpdateText:
        // A line or two.
        limits.nMaxBytes = std::size_t(64) << 10;
        limits.nTotalTimeoutMs = 60000;
        break;
    case EKind::CountryDatabase:
        // A few megabytes of XML.
        limits.nMaxBytes = std::size_t(32) << 20;
        limits.nTotalTimeoutMs = 300000;
        break;
    }
    return limits;
}

CBackgroundDownloads::CBackgroundDownloads(IBackgroundHost& host, CMySettingsStore& store,
                                           std::filesystem::path workFolder)
    : m_host(host), m_store(store), m_workFolder(std::move(workFolder))
{
    // Sources are read here, so hosts changed in the store later take effect only in a new object.
    m_sources.Read(store);
    const long nTestMs = g_nTimeLimitsMsForTests;
    for (std::size_t i = 0; i < m_aLimits.size(); ++i) {
        // The array is indexed by the EKind value, so its order must match the enum's.
        SDownloadLimits& limits = m_aLimits[i] = DefaultLimits(static_cast<EKind>(i));
        if (nTestMs > 0) {
            // In test mode all three millisecond limits collapse to one value, and the low-speed
            // time becomes whole seconds: 1500 ms gives 1 s, anything under 1000 gives 0.
            limits.nConnectTimeoutMs = limits.nStallTimeoutMs = limits.nTotalTimeoutMs = nTestMs;
            limits.nLowSpeedTimeS = nTestMs / 1000;
        }
    }
}

void CBackgroundDownloads::SetTimeLimitsForTests(long nMs)
{
    g_nTimeLimitsMsForTests = nMs;
}

// Shared path for the two LoadURL forms: apply the kind's limits, fetch, and on failure log and
// hand back the page's error text.
bool CBackgroundDownloads::Fetch(CGetWebPage& page, EKind eKind, std::string* pstrError)
{
    m_host.Trace("Load URL: Reading " + page.m_strURL);
    ApplyLimits(page, GetLimits(eKind));
    if (!page.GetPage(999999)) {
        // A failed download is logged (not only traced): the values shown
        // stay those of the last good one.
        m_host.Log("Load URL: " + page.m_strURL + ", error = " + page.m_strError);
        if (pstrError) *pstrError = page.m_strError;
        return false;
    }
    m_host.Trace(
        Format("Returned %zu lines, %zu chars", CGetWebPage::CountLines(page.m_strText), page.m_strText.size()));
    return true;
}

namespace {

// The record of failed downloads, kept by kind.
void NoteDownload(EDownload eWhich, bool bOk, const std::string& strError)
{
    // A failure is stamped with the current time() in seconds, kept as a 64-bit count.
    if (bOk)
        GetDownloadFailures().Succeeded(eWhich);
    else
        GetDownloadFailures().Failed(eWhich, strError, static_cast<std::int64_t>(std::time(nullptr)));
}

// After a large body and its parse have been freed: the C library keeps
// freed heap in this thread's arena for later use and gives it back to the
// system only when asked, so a single large download would otherwise stay
// resident for the rest of the run.
void ReturnFreedMemory(std::size_t nBodyBytes)
{
#ifdef __GLIBC__
    // The threshold is 4,194,304 bytes; smaller bodies are not worth a trim. malloc_trim exists
    // only in glibc, hence the guard.
    if (nBodyBytes >= (std::size_t(4) << 20)) malloc_trim(0);
#else
    (void)nBodyBytes;
#endif
}

} // namespace

// Always uses the SpaceWeather limits, the only kind with a line cap, so the page's line array is
// filled.
bool CBackgroundDownloads::LoadURL(const std::string& strUrl, CStringArray& aLines, std::string* pstrError)
{
    CGetWebPage page(strUrl);
    if (!Fetch(page, EKind::SpaceWeather, pstrError)) return false;
    aLines = std::move(page.m_aLines);
    return true;
}

bool CBackgroundDownloads::LoadURL(const std::string& strUrl, std::string& strText, EKind eKind,
                                   std::string* pstrError)
{
    CGetWebPage page(strUrl);
    if (!Fetch(page, eKind, pstrError)) return false;
    strText = std::move(page.m_strText);
    return true;
}

// The switch picks URL, reply message and failure kind; eKind starts at DGD for that case.
void CBackgroundDownloads::LoadSpaceWeather(ESpaceWeather eWhich)
{
    std::string strUrl;
    unsigned nMsg = 0;
    EDownload eKind = EDownload::DGD;
    switch (eWhich) {
    case ESpaceWeather::DGD:
        strUrl = m_sources.SpaceWeatherUrl("/text/daily-geomagnetic-indices.txt");
        nMsg = tvmsg::CMainFrame::nMsgDGD;
        break;
    case ESpaceWeather::DSD:
        eKind = EDownload::DSD;
        strUrl = m_sources.SpaceWeatherUrl("/text/daily-solar-indices.txt");
        nMsg = tvmsg::CMainFrame::nMsgDSD;
        break;
    case ESpaceWeather::DST:
        eKind = EDownload::DST;
        strUrl = m_sources.DstUrl();
        nMsg = tvmsg::CMainFrame::nMsgDST;
        break;
    case ESpaceWeather::WWV:
        eKind = EDownload::WWV;
        strUrl = m_sources.SpaceWeatherUrl("/text/wwv.txt");
        nMsg = tvmsg::CMainFrame::nMsgWWV;
        break;
    }
    CStringArray aLines;
    std::string strError;
    // strError is taken by reference, so NoteDownload reads it after LoadURL has filled it,
    // whatever order the arguments are evaluated in.
    NoteDownload(eKind, LoadURL(strUrl, aLines, &strError), strError);
    // The message is posted whether or not the download worked; on failure the payload is an empty
    // array, since LoadURL leaves aLines untouched.
    if (IMessageTarget* pFrame = m_host.GetMainWindow()) {
        CPostedMessage msg;
        msg.nMsg = nMsg;
        msg.payload = std::move(aLines);
        pFrame->PostMessage(std::move(msg));
    }
}

// ---------------------------------------------------------------------------
// Aurora

bool CBackgroundDownloads::ParseAurora(std::string_view strText, std::string* pstrReason)
{
    // Parses into m_auroraData, which is overwritten even when the parse fails; only a successful
    // parse is followed by Send.
    auto Log = [this](const std::string& str) { m_host.Log(str); };
    return m_auroraData.ParseText(strText, Log, pstrReason);
}

void CBackgroundDownloads::LoadAurora()
{
    const std::filesystem::path cache = m_workFolder / "Aurora_Latest.txt";
    // The payload points at m_auroraData itself, not a copy, so the block must not be parsed into
    // again until the frame has taken its copy.
    auto Send = [this] {
        if (IMessageTarget* pFrame = m_host.GetMainWindow()) {
            CPostedMessage msg;
            msg.nMsg = tvmsg::CMainFrame::nMsgAurora;
            msg.payload = static_cast<const CAuroraData*>(&m_auroraData);
            pFrame->SendMessage(std::move(msg), m_host.GetStopFlag());
        }
    };
    std::string strText;
    std::size_t nLargest = 0;
    // m_bAuroraLoaded is set only after a good download, so the cache is reread and sent on each
    // call until one succeeds, giving the map a forecast before the network answers.
    if (!m_bAuroraLoaded) {
        // The cache holds a download as it came, so the same limit holds.
        if (ReadFileBytes(cache, strText, nullptr, GetLimits(EKind::Aurora).nMaxBytes) && !strText.empty() &&
            ParseAurora(strText))
            Send();
        nLargest = strText.size();
        // Assigning a new string frees the buffer; clear() would keep its capacity.
        strText = std::string();
    }
    // Checked between cache and download so a stop request skips the slow network step, still
    // trimming after a large cache read.
    const std::atomic<bool>* pStop = m_host.GetStopFlag();
    if (pStop && pStop->load()) {
        ReturnFreedMemory(nLargest);
        return;
    }
    std::string strError;
    // A reply that is no forecast, or gives no point of the grid, is a failed
    // download like one that never came: the cache and the forecast shown
    // stay, and the failure says why.
    const bool bOk =
        LoadURL(m_sources.AuroraUrl(), strText, EKind::Aurora, &strError) && ParseAurora(strText, &strError);
    NoteDownload(EDownload::Aurora, bOk, bOk ? std::string() : strError);
    if (bOk) {
        Send();
        m_bAuroraLoaded = true;
        strError.clear();
        // The cache is replaced only after the reply parsed, and atomically; a failed write is
        // logged but the download still counts as good.
        if (!WriteFileAtomic(cache, strText, &strError)) m_host.Log("Aurora cache not written: " + strError);
    }
    // The trim is decided by the larger of the cache text and the download.
    nLargest = std::max(nLargest, strText.size());
    strText = std::string();
    ReturnFreedMemory(nLargest);
}

// ---------------------------------------------------------------------------
// Satellites

std::filesystem::path CBackgroundDownloads::SatelliteCachePath(const std::string& strDataSet) const
{
    // For data set "AMSAT" this is "SatelliteDefns_AMSAT_cache.xml" in the work folder.
    return m_workFolder / ("SatelliteDefns_" + strDataSet + "_cache.xml");
}

void CBackgroundDownloads::LoadSatelliteData(const std::string& strUrl, const std::string& strFallback,
                                             const std::string& strDataSet, int nMode, int nNoradId)
{
    // The fallback is tried whenever the first address gives no element
    // sets, not only while the catalogue is empty.
    m_strSatelliteError.clear();
    // LoadSatellites raises this to the largest text it held, across both tries.
    m_nSatelliteBytes = 0;
    bool bOk = LoadSatellites(strUrl, strDataSet, nMode, nNoradId);
    // Cache-only mode never goes to the network, so the fallback is skipped there.
    if (!bOk && !strFallback.empty() && nMode != MODE_CACHE_ONLY)
        bOk = LoadSatellites(strFallback, strDataSet, nMode, nNoradId);
    // Only a download that failed is recorded (not an unchanged answer).
    if (bOk || !m_strSatelliteError.empty()) NoteDownload(EDownload::Satellites, bOk, m_strSatelliteError);
    ReturnFreedMemory(m_nSatelliteBytes);
}

bool CBackgroundDownloads::LoadSatellites(const std::string& strUrl, const std::string& strDataSet, int nMode,
                                          int nNoradId)
{
    m_host.Log("LoadSatellites");
    m_host.Log("  URL .....: " + strUrl);
    m_host.Log("  Group ...: " + strDataSet);
    m_host.Log(std::string("  Flag ....: ") + ModeName(nMode));
    m_host.Log("  -");
    // This setting holds the dd-mm-yyyy date of the last download that was cached for the set.
    const std::string strSetting = "SatelliteData_" + strDataSet;
    std::string strPrev;
    m_store.Read(strSetting, strPrev);
    const std::string strToday = TodayDMY();
    m_host.Log("  Prev ....: " + strPrev);
    m_host.Log("  Today ...: " + strToday);
    m_host.Log("  -");

    const std::filesystem::path cache = SatelliteCachePath(strDataSet);
    std::string strXml;
    bool bFromCache = false;
    bool bDownloaded = false;
    auto Download = [&] {
        m_host.Log("  Loading .: " + strUrl);
        m_host.Log("  -");
        CGetWebPage page(strUrl);
        ApplyLimits(page, GetLimits(EKind::Satellites));
        const bool bOk = page.GetPage(999999);
        m_host.Log(Format("  Status ..: %d", bOk ? 1 : 0));
        m_host.Log(Format("  Loaded ..: %zu", bOk ? CGetWebPage::CountLines(page.m_strText) : std::size_t(0)));
        m_host.Log("  -");
        if (!bOk && !page.m_strError.empty()) m_host.Log("  Error ...: " + page.m_strError);
        if (!bOk) m_strSatelliteError = page.m_strError.empty() ? "no data" : page.m_strError;
        if (bOk) {
            strXml = std::move(page.m_strText);
            bDownloaded = true;
        }
    };
    // The cache is used in cache-only mode, or in default mode when today's date equals the stored
    // one; reload always downloads, and a default-mode cache miss falls through to a download.
    if (nMode == MODE_CACHE_ONLY || (nMode == MODE_DEFAULT && strPrev == strToday)) {
        // The cache holds a download as it came, so the same limit holds; a
        // larger file is broken and removed.
        const std::size_t nMaxBytes = GetLimits(EKind::Satellites).nMaxBytes;
        std::string strReadError;
        // An empty file counts as a miss, like a missing or oversized one.
        bFromCache = ReadFileBytes(cache, strXml, &strReadError, nMaxBytes) && !strXml.empty();
        std::error_code ec;
        // Only a file over the limit is removed; other read errors leave it in place.
        if (!bFromCache && std::filesystem::is_regular_file(cache, ec) &&
            std::filesystem::file_size(cache, ec) > nMaxBytes) {
            m_host.Log("  Cache ...: " + strReadError + "; removed");
            std::filesystem::remove(cache, ec);
        }
        if (!bFromCache) {
            strXml.clear();
            // No error is set, so a cache-only miss is not recorded as a failed download.
            if (nMode == MODE_CACHE_ONLY) return false;
            Download();
        }
    } else {
        Download();
    }
    if (strXml.empty()) return false;
    m_nSatelliteBytes = std::max(m_nSatelliteBytes, strXml.size());

    m_host.Log("  XML .....: " + strXml.substr(0, 100) + "...");
    // For texts under 100 characters the start is 0 and the whole text is logged again.
    m_host.Log("  XML .....: ..." + strXml.substr(strXml.size() > 100 ? strXml.size() - 100 : 0));
    m_host.Log(Format("  Length ..: %zu", strXml.size()));
    m_host.Log("  -");

    // The data server's answer when the group was fetched too recently: the
    // catalogue and the cache stay as they are.
    if (strXml.starts_with("GP data has not updated")) {
        m_host.Log("  Not updated by the server; the previous data stay");
        return false;
    }

    CSatelliteDefnList list;
    std::string strError;
    if (!list.ParseOmm(strXml, strDataSet, &strError)) {
        m_host.Log("  Not valid XML: " + strError);
        // Only a broken cache file is removed; a broken download never
        // touches the good cache, and is a failed download.
        if (bFromCache) {
            std::error_code ec;
            std::filesystem::remove(cache, ec);
        }
        if (bDownloaded) m_strSatelliteError = "The reply is not valid element-set XML: " + strError;
        return false;
    }
    m_host.Log(Format("  Defns ...: %d", list.GetCount()));
    m_host.Log("-");
    // A text that parses but gives no element sets is a failure too, and is neither cached nor
    // applied.
    if (list.GetCount() == 0) {
        if (bDownloaded) m_strSatelliteError = "The reply holds no element sets";
        return false;
    }
    if (bDownloaded) {
        // Cached only once the text has given element sets.
        std::string strWriteError;
        // The date is stored only when the cache was written, so a failed write makes the next
        // default-mode call download again.
        if (WriteFileAtomic(cache, strXml, &strWriteError))
            m_store.WriteRecord(strSetting, strToday);
        else
            m_host.Log("  Cache not written: " + strWriteError);
    }
    // The parsed list is applied only when a catalogue is attached; the tracked satellite is set
    // again by nNoradId after the update.
    if (m_pCatalogue) {
        m_pCatalogue->Update(list, strDataSet);
        if (m_pMainSatellite) SetTrackedSatellite(*m_pCatalogue, *m_pMainSatellite, nNoradId);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Install identifier, system name, update check

std::string CBackgroundDownloads::FormatGuid(const std::array<std::uint8_t, 16>& g)
{
    // The first three fields are read little-endian, as in the Windows GUID layout: bytes 01 02 …
    // 10 (hex) format as "04030201-0605-0807-090A0B0C0D0E0F10". g[3] is widened to unsigned first,
    // since shifting a byte of 0x80 or more by 24 in int would overflow.
    const unsigned nData1 = g[0] | (g[1] << 8) | (g[2] << 16) | (unsigned(g[3]) << 24);
    const unsigned nData2 = g[4] | (g[5] << 8);
    const unsigned nData3 = g[6] | (g[7] << 8);
    return Format("%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X", nData1, nData2, nData3, g[8], g[9], g[10], g[11],
                  g[12], g[13], g[14], g[15]);
}

void CBackgroundDownloads::LoadGuid()
{
    m_host.Log("GUID");
    std::vector<std::uint8_t> data;
    // Exactly 16 stored bytes are restored; any other size makes a new identifier that overwrites
    // the stored one.
    if (m_store.Read("GUID", data) && data.size() == 16) {
        m_host.Log("  Restored");
        std::copy(data.begin(), data.end(), m_guid.begin());
    } else {
        std::random_device rd;
        for (auto& b : m_guid)
            b = static_cast<std::uint8_t>(rd());
        // Byte 7 is the high byte of the third field as formatted, so that group always starts
        // with "4"; byte 8 leads the fourth group, whose first digit is then 8 to B.
        m_guid[7] = static_cast<std::uint8_t>((m_guid[7] & 0x0F) | 0x40); // version 4 (random)
        m_guid[8] = static_cast<std::uint8_t>((m_guid[8] & 0x3F) | 0x80); // the standard variant
        m_host.Log("  Created");
        m_store.WriteRecord("GUID", m_guid.data(), m_guid.size());
    }
    const std::string strText = FormatGuid(m_guid);
    {
        // The text is published under the mutex that GetGuidText takes, so readers on other
        // threads see a whole string.
        std::lock_guard lock(m_csGuid);
        m_strGUID = strText;
    }
    m_host.Log("  GUID ..: " + strText);
    m_host.Log("-");
}

std::string CBackgroundDownloads::GetGuidText() const
{
    std::lock_guard lock(m_csGuid);
    return m_strGUID;
}

// The first PRETTY_NAME in the first file that has one is used, with surrounding quotes stripped:
// PRETTY_NAME="Some Linux 1.0" gives Some Linux 1.0.
void CBackgroundDownloads::GetSystemInfo()
{
    // The distribution's name from os-release, else the kernel's.
    std::string strName;
    for (const char* pszFile : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(pszFile);
        std::string strLine;
        while (std::getline(in, strLine)) {
            if (strLine.starts_with("PRETTY_NAME=")) {
                strName = strLine.substr(12);
                if (strName.size() >= 2 && (strName.front() == '"' || strName.front() == '\''))
                    strName = strName.substr(1, strName.size() - 2);
                break;
            }
        }
        if (!strName.empty()) break;
    }
    struct utsname uts {};
    // The architecture comes from the pointer size of this build and is set only when uname
    // succeeds; m_strOSName keeps its old value when no name is found.
    if (uname(&uts) == 0) {
        if (strName.empty()) strName = std::string(uts.sysname) + " " + uts.release;
        m_strArchitecture = sizeof(void*) == 8 ? "64-bit" : "32-bit";
    }
    if (!strName.empty()) m_strOSName = strName;
}

void CBackgroundDownloads::CheckUpdates(const std::string& strUrl, IMessageTarget* pReply, unsigned nReplyMsg)
{
    // A URL that is empty or begins with '?' has no address to fetch.
    if (strUrl.empty() || strUrl.front() == '?') {
        m_host.Log("Update check skipped: no status address is set (UpdateStatusURL)");
        return;
    }
    const std::string strToday = TodayDMonY();
    std::string strDate, strText, strStoredUrl;
    m_store.Read("CheckUpdatesDate", strDate);
    m_store.Read("CheckUpdatesText", strText);
    m_store.Read("CheckUpdatesURL", strStoredUrl);
    // The stored text is reused on the same day (dd-Mon-yyyy) for the same full URL, and reaches
    // pReply just as a fresh answer would.
    if (strDate == strToday && strStoredUrl == strUrl && !strText.empty()) {
        if (pReply) {
            CPostedMessage msg;
            msg.nMsg = nReplyMsg;
            msg.strText = strText;
            pReply->PostMessage(std::move(msg));
        }
        m_host.Log("Using cached update text");
        return;
    }
    std::string strNew;
    // The store is written only when a non-empty text came, so a failure retries on the next call.
    if (FetchUpdateText(strUrl, pReply, nReplyMsg, strNew)) {
        m_store.WriteRecord("CheckUpdatesDate", strToday);
        m_store.WriteRecord("CheckUpdatesText", strNew);
        m_store.WriteRecord("CheckUpdatesURL", strUrl);
    }
}

bool CBackgroundDownloads::FetchUpdateText(const std::string& strUrl, IMessageTarget* pReply, unsigned nReplyMsg,
                                           std::string& strText)
{
    strText.clear();
    GetSystemInfo();
    // The query only keys the cached answer; it is never sent.
    std::string strShort = strUrl;
    const std::size_t nQuery = strShort.find('?');
    if (nQuery != std::string::npos && nQuery > 0) strShort.resize(nQuery);
    const std::string strGuid = GetGuidText();
    CGetWebPage page(strShort, strGuid.c_str(), m_strOSName.c_str(), m_strArchitecture.c_str());
    ApplyLimits(page, GetLimits(EKind::UpdateText));
    // Set after ApplyLimits, which always requires a body; an empty reply then still returns false
    // below, so nothing is cached.
    page.m_bBodyRequired = false;
    if (!page.GetPage(999999)) {
        m_host.Log("Update check failed: " + page.m_strError);
        return false;
    }
    strText = RepairUtf8(page.m_strText);
    if (strText.empty()) return false;
    if (pReply) {
        CPostedMessage msg;
        msg.nMsg = nReplyMsg;
        msg.strText = strText;
        pReply->PostMessage(std::move(msg));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Country database

bool CBackgroundDownloads::CheckCountryDatabase(const std::string& strXml, std::string& strError)
{
    pugi::xml_document doc;
    // Valid means non-empty, parsed by pugixml, with a CountryList element at the top; the error
    // text is meant for the user.
    if (strXml.empty() || !doc.load_buffer(strXml.data(), strXml.size()) || !doc.child("CountryList")) {
        strError = "Downloaded file is not valid, try again later";
        return false;
    }
    return true;
}

bool CBackgroundDownloads::LoadCountryDatabase(const std::filesystem::path& target, IMessageTarget* pReply,
                                               unsigned nReplyMsg)
{
    const std::string strUrl = m_sources.CountryDatabaseUrl();
    m_host.Log("Country database: " + strUrl);
    CGetWebPage page(strUrl);
    ApplyLimits(page, GetLimits(EKind::CountryDatabase));
    std::string strError;
    bool bOk = false;
    if (!page.GetPage(99999)) {
        m_host.Log("  Failed: " + page.m_strError);
        strError = "Prefix database cannot be downloaded, try again later";
    } else if (CheckCountryDatabase(page.m_strText, strError)) {
        std::string strWriteError;
        // The target is written atomically only after the check, so a failed or invalid download
        // leaves the existing database untouched.
        bOk = WriteFileAtomic(target, page.m_strText, &strWriteError);
        if (!bOk) {
            m_host.Log("  Not written: " + strWriteError);
            strError = "The prefix database could not be saved: " + strWriteError;
        } else {
            m_host.Log("  Written to " + target.string());
        }
    } else {
        m_host.Log("  Not a country database");
    }
    // The reply always comes, with wParam 1 on success and 0 otherwise, and the text to show.
    if (pReply) {
        CPostedMessage msg;
        msg.nMsg = nReplyMsg;
        msg.wParam = bOk ? 1 : 0;
        msg.strText = bOk ? "The prefix database has been updated, the display refreshed." : strError;
        pReply->PostMessage(std::move(msg));
    }
    return bOk;
}

// ---------------------------------------------------------------------------

std::string CBackgroundDownloads::TodayDMY()
{
    const std::tm tm = LocalNow();
    // Zero-padded day-month-year, such as "05-03-yyyy" for the fifth of March; compared as text
    // with the stored satellite date.
    return Format("%02d-%02d-%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

std::string CBackgroundDownloads::TodayDMonY()
{
    static const char* const apszMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm tm = LocalNow();
    // The modulo keeps the index inside the twelve names.
    return Format("%02d-%s-%04d", tm.tm_mday, apszMonth[tm.tm_mon % 12], tm.tm_year + 1900);
}
