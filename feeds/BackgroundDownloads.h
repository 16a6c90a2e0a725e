#pragma once
// What the "Background" worker does: the four space-weather texts, the aurora
// forecast with its cache, the satellite element sets with their caches, the
// install identifier, the system name, the update check and the country
// database. Everything here runs on the worker's thread, one request at a
// time; results reach the main frame only as messages:
//  - space weather: "CMainFrame::nMsgDGD", "...DSD", "...DST", "...WWV"
//    posted with the downloaded lines as payload (CStringArray), handed over
//    so that the worker keeps none; empty lines after a failed download;
//  - aurora: "CMainFrame::nMsgAurora" sent with a pointer to the worker's
//    block (const CAuroraData*) as payload; the send ends early when the
//    worker is asked to stop, so a close never waits for it;
//  - update text: the request's reply message with the text;
//  - country database: "CTerravaneView::nMsgCountryDatabase" with the
//    result (wParam 1 on success) and a text for the user.
// The satellite catalogue is updated in place under the satellites lock.
//
// Every outside host is a setting (CDownloadSources); a download that ends
// with an HTTP error status, or without a body, is a failure and is never
// cached or parsed as data. Each kind of download has its limits
// (SDownloadLimits): a body larger or of more lines than the largest real
// reply with a wide margin is a failure too, and so is a server that sends
// too slowly or for too long, so that one host cannot hold the worker (and
// the downloads queued behind it) for long. Once parsed, no body is kept.
// Each failure (its reason and since when) goes into the program's record
// of failed downloads (core/DownloadFailures.h), which a later success of
// the same kind clears.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/MyString.h"
#include "feeds/AuroraData.h"

class CGetWebPage;
class CMySettingsStore;
class CSatelliteDefnList;
class CSatelliteDefn;
class IMessageTarget;

// The hosts and addresses the downloads use, read from the settings store;
// each missing value is written there with its default, so that a user (or a
// test) can point it elsewhere.
struct CDownloadSources {
    std::string strSpaceWeather = "https://services.swpc.noaa.gov"; // "Host.SpaceWeather"
    std::string strDst = "https://wdc.kugi.kyoto-u.ac.jp";          // "Host.Dst"
    std::string strCelestrak = "https://celestrak.org";             // "Host.Celestrak"
    std::string strAmsat = "https://www.amsat.org";                 // "Host.AMSAT"
    std::string strAmsatMirror = "https://amsat.org";               // "Host.AMSATMirror"
    std::string strCountryDatabase = "https://www.log4om.com";      // "Host.CountryDatabase"
    std::string strUpdateStatus; // "UpdateStatusURL": the status file; empty: no update check

    void Read(CMySettingsStore& store);

    std::string SpaceWeatherUrl(const char* pszPath) const { return strSpaceWeather + pszPath; }
    std::string DstUrl() const { return strDst + "/dst_realtime/presentmonth/index.html"; }
    std::string AuroraUrl() const { return strSpaceWeather + "/json/ovation_aurora_latest.json"; }
    std::string CountryDatabaseUrl() const { return strCountryDatabase + "/l4ong/resources/country.xml"; }
    // The two URLs of a satellite data set ("Amateur", "AMSAT", "Weather" or
    // "Active"); the second is empty for the Celestrak groups.
    void SatelliteUrls(const std::string& strDataSet, std::string& strUrl, std::string& strFallback) const;
};

// The services the downloads need from their worker.
class IBackgroundHost {
public:
    virtual ~IBackgroundHost() = default;
    // A worker log line, and a debug trace.
    virtual void Log(const std::string& strText) = 0;
    virtual void Trace(const std::string& strText) = 0;
    // The main frame; null when none takes messages.
    virtual IMessageTarget* GetMainWindow() = 0;
    // Set when the worker must stop: a send in progress gives up.
    virtual const std::atomic<bool>* GetStopFlag() = 0;
};

// What one kind of download may bring and take.
struct SDownloadLimits {
    std::size_t nMaxBytes = 0;      // the body as delivered (after decompression)
    std::size_t nMaxLines = 0;      // 0: the body is parsed whole, never split into lines
    long nTotalTimeoutMs = 60000;   // the whole transfer
    long nLowSpeedTimeS = 15;       // below 1 KiB/s for this long gives up
    long nConnectTimeoutMs = 10000; // the connection made
    long nStallTimeoutMs = 10000;   // no byte for this long gives up
};

class CBackgroundDownloads {
public:
    enum class ESpaceWeather { DGD, DSD, DST, WWV };
    enum class EKind { SpaceWeather, Aurora, Satellites, UpdateText, CountryDatabase };
    static SDownloadLimits DefaultLimits(EKind eKind);
    const SDownloadLimits& GetLimits(EKind eKind) const { return m_aLimits[static_cast<std::size_t>(eKind)]; }
    // Replaces a kind's limits (tests).
    void SetLimits(EKind eKind, const SDownloadLimits& limits)
    {
        m_aLimits[static_cast<std::size_t>(eKind)] = limits;
    }
    // Tests: the downloads made from now on wait nMs for every time limit of
    // every kind (connect, stall, slow transfer, whole transfer) instead of
    // the kinds' own (0: back to those). A server on loopback answers as soon
    // as a busy machine lets it, which may be later than a user's download
    // may take.
    static void SetTimeLimitsForTests(long nMs);
    // The satellite modes of request 207.
    enum : int { MODE_DEFAULT = 0, MODE_CACHE_ONLY = 1, MODE_RELOAD = 2 };

    CBackgroundDownloads(IBackgroundHost& host, CMySettingsStore& store, std::filesystem::path workFolder);

    // The catalogue that satellite downloads fill, and the tracked satellite
    // re-selected after each (both under g_csSatellites).
    void SetSatellites(CSatelliteDefnList* pCatalogue, CSatelliteDefn* pMainSatellite)
    {
        m_pCatalogue = pCatalogue;
        m_pMainSatellite = pMainSatellite;
    }
    // Replaces the sources (tests); otherwise they are read from the store.
    void SetSources(const CDownloadSources& sources) { m_sources = sources; }
    const CDownloadSources& GetSources() const { return m_sources; }

    // One GET of a space-weather text within its limits; on success the
    // lines replace aLines (true). On failure aLines is left as it was and
    // the reason is logged (and given in *pstrError).
    bool LoadURL(const std::string& strUrl, CStringArray& aLines, std::string* pstrError = nullptr);
    // The same for a body parsed whole, within the kind's limits: on success
    // its text replaces strText.
    bool LoadURL(const std::string& strUrl, std::string& strText, EKind eKind, std::string* pstrError = nullptr);

    // Requests 202 to 205: download, then post the message with the lines
    // (empty after a failure).
    void LoadSpaceWeather(ESpaceWeather eWhich);

    // Request 206: the cached forecast first (until a download of this run
    // succeeded), then the download; each good forecast is sent to the frame.
    void LoadAurora();
    bool ParseAurora(std::string_view strText, std::string* pstrReason = nullptr);
    const CAuroraData& GetAuroraData() const { return m_auroraData; }

    // Request 207 (the URLs, the data set, the mode). nNoradId is the tracked
    // satellite to re-select afterwards.
    void LoadSatelliteData(const std::string& strUrl, const std::string& strFallback, const std::string& strDataSet,
                           int nMode, int nNoradId);
    // One attempt; true when it produced at least one definition.
    bool LoadSatellites(const std::string& strUrl, const std::string& strDataSet, int nMode, int nNoradId);
    std::filesystem::path SatelliteCachePath(const std::string& strDataSet) const;

    // Request 209: the install identifier, restored or created.
    void LoadGuid();
    std::string GetGuidText() const;
    // "%08X-%04X-%04X-%02X..." of 16 bytes in the Windows GUID layout.
    static std::string FormatGuid(const std::array<std::uint8_t, 16>& guid);

    // The system name and architecture sent with the update check.
    void GetSystemInfo();
    const std::string& GetOSName() const { return m_strOSName; }
    const std::string& GetArchitecture() const { return m_strArchitecture; }

    // Request 210: the status URL with its query (empty: skipped with a log
    // line), the reply target and message.
    void CheckUpdates(const std::string& strUrl, IMessageTarget* pReply, unsigned nReplyMsg);
    bool FetchUpdateText(const std::string& strUrl, IMessageTarget* pReply, unsigned nReplyMsg, std::string& strText);

    // The country database: downloaded, checked to be a "CountryList"
    // document and written (atomically) as "country.xml" into the data
    // folder; a broken download never replaces a good database. The result
    // goes to pReply as nReplyMsg. Returns whether the file was replaced.
    bool LoadCountryDatabase(const std::filesystem::path& target, IMessageTarget* pReply, unsigned nReplyMsg);
    // The check of a downloaded database; false with the user's text.
    static bool CheckCountryDatabase(const std::string& strXml, std::string& strError);

    // Today's local date, "%d-%m-%Y" and "%d-%b-%Y" (English month).
    static std::string TodayDMY();
    static std::string TodayDMonY();

private:
    // The page's GET within the kind's limits; a failure is logged.
    bool Fetch(CGetWebPage& page, EKind eKind, std::string* pstrError = nullptr);

    IBackgroundHost& m_host;
    CMySettingsStore& m_store;
    std::filesystem::path m_workFolder;
    CDownloadSources m_sources;
    CSatelliteDefnList* m_pCatalogue = nullptr;
    CSatelliteDefn* m_pMainSatellite = nullptr;

    CAuroraData m_auroraData;
    bool m_bAuroraLoaded = false;
    std::string m_strSatelliteError; // the last failed element-set download's reason
    std::size_t m_nSatelliteBytes = 0; // the largest element-set text of the request
    std::array<std::uint8_t, 16> m_guid{};
    mutable std::mutex m_csGuid;
    std::string m_strGUID;
    std::string m_strOSName;
    std::string m_strArchitecture;
    std::string m_strSerialNumber;
    std::array<SDownloadLimits, 5> m_aLimits;
};
