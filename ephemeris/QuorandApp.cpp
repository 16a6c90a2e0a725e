/*
 * Loads an XML record file that holds JPL ephemeris header constants and Base64-encoded records,
 * and answers the Moon's apparent place from it. EnsureLoaded makes one attempt from the
 * executable's folder. LoadEphemerisRecords resets every field, fills m_constants and
 * m_mapRecords, and sets m_bLoaded only when the constants pass their check and at least one
 * record exists. ComputeMoonPlace initialises m_ephemeris on its first accepted call and hands it
 * DecodeRecord, so a record is decoded only when the ephemeris asks for it. BuildRecordFile writes
 * the same layout from a JPL binary file.
 */
#include "ephemeris/QuorandApp.h"

#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "astro/AstroTime.h"
#include "core/Base64.h"
#include "platform/novas/Astrometry.h"

namespace {

constexpr const char* kRecordFileName = "JPLEPH_Records.xml";
// The size of the decode buffer in DecodeRecord.
constexpr int kScratchBytes = 65536;

// Numbers in the record file are read and written without the locale.
double AttrDouble(const pugi::xml_node& node, const char* name)
{
    // A missing attribute yields an empty value; from_chars then fails and 0.0 is returned.
    const char* s = node.attribute(name).value();
    double d = 0.0;
    const char* end = s + std::strlen(s);
    // from_chars takes no leading plus, so one is skipped: "+1.5" reads as 1.5. Only the error
    // code is checked, so "1.5x" also reads as 1.5.
    if (*s == '+') ++s;
    if (std::from_chars(s, end, d).ec != std::errc()) return 0.0;
    return d;
}

int AttrInt(const pugi::xml_node& node, const char* name)
{
    const char* s = node.attribute(name).value();
    long long n = 0;
    const char* end = s + std::strlen(s);
    if (*s == '+') ++s;
    // A value beyond 32 bits gives 0 rather than a cut-off int: "4294967296" reads as 0.
    if (std::from_chars(s, end, n).ec != std::errc() || n < INT32_MIN || n > INT32_MAX) return 0;
    return static_cast<int>(n);
}

std::string FormatDouble(double d)
{
    char buf[64];
    // Seventeen significant digits are enough for any double to read back through from_chars as
    // the same value.
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
    return std::string(buf, res.ptr);
}

void SetDouble(pugi::xml_node node, const char* name, double d)
{
    node.append_attribute(name).set_value(FormatDouble(d).c_str());
}

void SetInt(pugi::xml_node node, const char* name, int n)
{
    node.append_attribute(name).set_value(std::to_string(n).c_str());
}

std::int64_t LocalMidnight(int nYear)
{
    // tm_isdst -1 lets mktime decide whether daylight saving applies, so the result is local
    // midnight of 1 January in the current time zone.
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::filesystem::path ExecutableFolder()
{
    std::error_code ec;
    // The /proc link names the running executable. If it cannot be read, the current folder is
    // used, or an empty path if that fails too.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

} // namespace

CQuorandApp& TheQuorandApp()
{
    // Made on the first call and kept until the process ends.
    static CQuorandApp app;
    return app;
}

CQuorandApp::CQuorandApp()
{
    m_mapRecords.reserve(997);
}

void CQuorandApp::WindowFor(std::int64_t& tStart, std::int64_t& tEnd)
{
    // Both ends depend on the time zone at the moment of loading; they are stored, not worked out
    // again on each request.
    tStart = LocalMidnight(2022);
    tEnd = LocalMidnight(2050);
}

void CQuorandApp::EnsureLoaded()
{
    // The flag is set before the load, so a failed load is not tried again here; only a direct
    // LoadEphemerisRecords call loads again.
    if (m_bLoadTried) return;
    m_bLoadTried = true;
    LoadEphemerisRecords(ExecutableFolder() / kRecordFileName);
}

void CQuorandApp::LoadEphemerisRecords(const std::filesystem::path& path)
{
    // Every field is reset first, so a failed load keeps nothing of an earlier file. A false
    // m_bEphemerisReady makes the next request set up m_ephemeris again with the new constants.
    m_bLoadTried = true;
    m_bLoaded = false;
    m_bEphemerisReady = false;
    m_constants = novas::CEphemerisConstants();
    m_mapRecords.clear();
    m_strProblem.clear();
    WindowFor(m_timeStart, m_timeEnd);

    pugi::xml_document doc;
    const pugi::xml_parse_result res = doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    // The problem text carries the path and pugixml's description of the parse error.
    if (!res) {
        m_strProblem = path.string() + ": " + res.description();
        return;
    }
    // Missing elements give empty nodes, whose attributes read as 0 through AttrDouble and
    // AttrInt; c.Problem() below reports on the result.
    const pugi::xml_node novas = doc.child("Novas");
    const pugi::xml_node pc = novas.child("PC"), vc = novas.child("VC"), ss = novas.child("SS");
    const pugi::xml_node ipt = novas.child("IPT"), lpt = novas.child("LPT");
    novas::CEphemerisConstants& c = m_constants;
    c.JPLAU = AttrDouble(novas, "JPLAU");
    c.TWOT = AttrDouble(novas, "TWOT");
    c.EM_RATIO = AttrDouble(novas, "EM_RATIO");
    c.RECORD_LENGTH = AttrInt(novas, "RECORD_LENGTH");
    char name[32];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "SS_%d", i);
        c.SS[i] = AttrDouble(ss, name);
    }
    for (int nRow = 0; nRow < 3; ++nRow)
        for (int nBody = 0; nBody < novas::kBodyCount; ++nBody) {
            std::snprintf(name, sizeof name, "IPT_%d_%d", nRow, nBody);
            c.IPT[nRow][nBody] = AttrInt(ipt, name);
        }
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "LPT_%d", i);
        c.LPT[i] = AttrInt(lpt, name);
    }
    // The work values keep their seeds where the file has none.
    for (int i = 0; i < 18; ++i) {
        std::snprintf(name, sizeof name, "PC_%d", i);
        if (pc.attribute(name)) c.PC[i] = AttrDouble(pc, name);
        std::snprintf(name, sizeof name, "VC_%d", i);
        if (vc.attribute(name)) c.VC[i] = AttrDouble(vc, name);
    }
    // A repeated Record number keeps the last Defn's text, and a Defn without Record is stored
    // under 0.
    for (pugi::xml_node defn = doc.child("Defn"); defn; defn = defn.next_sibling("Defn"))
        m_mapRecords[AttrInt(defn, "Record")] = defn.attribute("Base64").value();

    // Constants that fail their check clear the records too, so m_bLoaded stays false and every
    // request returns 0.
    m_strProblem = c.Problem();
    if (!m_strProblem.empty()) {
        m_strProblem = path.string() + ": " + m_strProblem;
        m_mapRecords.clear();
        return;
    }
    if (m_mapRecords.empty()) {
        m_strProblem = path.string() + ": no records";
        return;
    }
    m_bLoaded = true;
}

bool CQuorandApp::DecodeRecord(int nRecord, double* pBuffer, int nDoubles) const
{
    // Called by m_ephemeris for each record it needs.
    const auto it = m_mapRecords.find(nRecord);
    if (it == m_mapRecords.end()) return false;
    std::array<std::uint8_t, kScratchBytes> scratch{};
    // The decoded count must equal both the caller's size in bytes and RECORD_LENGTH: with
    // RECORD_LENGTH 8144, only nDoubles 1018 is accepted.
    const int nBytes = CBase64::Decode(it->second, scratch.data(), kScratchBytes);
    // A record must decode to exactly its length: a shorter text is truncated.
    if (nBytes != nDoubles * 8 || nBytes != m_constants.RECORD_LENGTH) return false;
    // memcpy is used rather than a cast, so the bytes are taken in the machine's order whatever
    // their alignment.
    std::memcpy(pBuffer, scratch.data(), static_cast<size_t>(nBytes));
    // A NaN or infinity anywhere rejects the record, and pBuffer has already been written by then.
    for (int i = 0; i < nDoubles; ++i)
        if (!std::isfinite(pBuffer[i])) return false;
    return true;
}

int CQuorandApp::ComputeMoonPlace(std::int64_t tUtc, double dLatDeg, double dLonDeg, double dHeightM, double* pdDecDeg,
                                  double* pdDistanceAu, double* pdRaHours)
{
    // Each check that fails returns 0 with the outputs left untouched.
    if (!pdDecDeg || !pdDistanceAu || !pdRaHours) return 0;
    if (!m_bLoaded) return 0;
    // Both ends of the window are included.
    if (tUtc < m_timeStart || tUtc > m_timeEnd) return 0;
    if (!std::isfinite(dLatDeg) || !std::isfinite(dLonDeg) || !std::isfinite(dHeightM)) return 0;
    // A failed Init leaves the flag false, so the next request tries again.
    if (!m_bEphemerisReady) {
        const bool bOk = m_ephemeris.Init(m_constants, [this](int nRecord, double* pBuffer, int nDoubles) {
            return DecodeRecord(nRecord, pBuffer, nDoubles);
        });
        if (!bOk) return 0;
        m_bEphemerisReady = true;
    }
    novas::CApparentPlace place;
    const novas::CObserverSite site{dLatDeg, dLonDeg, dHeightM};
    // The time scales and the nutation from the program's own tables.
    double dJdUtc[2];
    // dJdUtc holds the Julian date in two parts, and their sum is the day looked up in the
    // leap-second table.
    novas::UtcJulianDate(tUtc, dJdUtc);
    const novas::CObservationTime time =
        novas::MakeObservationTime(tUtc, AstroLeapSeconds(dJdUtc[0] + dJdUtc[1]), [](double dJdTT) {
            return novas::CNutation{NutationLongitude(dJdTT), NutationObliquity(dJdTT)};
        });
    // A nonzero result returns 0 before any output is written.
    if (novas::MoonApparentPlace(m_ephemeris, time, site, place) != 0) return 0;
    *pdDecDeg = place.dDecDeg;
    *pdDistanceAu = place.dDistanceAu;
    *pdRaHours = place.dRaHours;
    return 1;
}

bool CQuorandApp::BuildRecordFile(const std::filesystem::path& pathJpl, const std::filesystem::path& pathXml,
                                  int nFirst, int nLast, std::string& strError)
{
    novas::CJplBinaryFile file;
    novas::CEphemerisConstants c;
    // Open fills c from the binary file's header, or fills strError.
    if (!file.Open(pathJpl.string(), c, strError)) return false;

    // The element and attribute names are the ones LoadEphemerisRecords reads.
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node novas = doc.append_child("Novas");
    pugi::xml_node pc = novas.append_child("PC"), vc = novas.append_child("VC"), ss = novas.append_child("SS");
    pugi::xml_node ipt = novas.append_child("IPT"), lpt = novas.append_child("LPT");
    char name[32];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "SS_%d", i);
        SetDouble(ss, name, c.SS[i]);
    }
    for (int nRow = 0; nRow < 3; ++nRow)
        for (int nBody = 0; nBody < novas::kBodyCount; ++nBody) {
            std::snprintf(name, sizeof name, "IPT_%d_%d", nRow, nBody);
            SetInt(ipt, name, c.IPT[nRow][nBody]);
        }
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "LPT_%d", i);
        SetInt(lpt, name, c.LPT[i]);
    }
    for (int i = 0; i < 18; ++i) {
        std::snprintf(name, sizeof name, "PC_%d", i);
        SetDouble(pc, name, c.PC[i]);
    }
    for (int i = 0; i < 18; ++i) {
        std::snprintf(name, sizeof name, "VC_%d", i);
        SetDouble(vc, name, c.VC[i]);
    }
    SetDouble(novas, "JPLAU", c.JPLAU);
    SetDouble(novas, "TWOT", c.TWOT);
    SetDouble(novas, "EM_RATIO", c.EM_RATIO);
    SetInt(novas, "RECORD_LENGTH", c.RECORD_LENGTH);

    std::vector<std::uint8_t> vBytes;
    CBase64 base64;
    // If nFirst is greater than nLast, the file holds the constants and no Defn, and loading it
    // then fails with "no records".
    for (int n = nFirst; n <= nLast; ++n) {
        // One unreadable record abandons the run before anything is written.
        if (!file.ReadRecord(n, vBytes)) {
            strError = "record " + std::to_string(n) + " cannot be read from " + pathJpl.string();
            return false;
        }
        pugi::xml_node defn = doc.append_child("Defn");
        SetInt(defn, "Record", n);
        defn.append_attribute("Base64").set_value(
            base64.Encode(vBytes.data(), static_cast<int>(vBytes.size())).c_str());
    }
    file.Close();

    // Written under a temporary name and renamed, so a failed run keeps the old file.
    std::filesystem::path tmp = pathXml;
    // For example, JPLEPH_Records.xml is first written as JPLEPH_Records.xml.tmp.
    tmp += ".tmp";
    if (!doc.save_file(tmp.c_str(), "\t", pugi::format_default, pugi::encoding_utf8)) {
        strError = "cannot write " + tmp.string();
        return false;
    }
    std::error_code ec;
    // rename replaces an existing pathXml. If it fails, the .tmp file is left where it is.
    std::filesystem::rename(tmp, pathXml, ec);
    if (ec) {
        strError = "cannot rename " + tmp.string() + ": " + ec.message();
        return false;
    }
    return true;
}
