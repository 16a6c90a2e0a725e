// Quorand's record file and the Moon's place: against pluto-jpl-eph (the same
// JPL file) and python3-ephem (tests/data/astro/quorand_moon.csv), the
// window's edges, the record cache, and files that are missing, truncated or
// hostile. The shipped record file is the one in the program folder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "astro/FixtureTable.h"
#include "core/Base64.h"
#include "ephemeris/QuorandApp.h"
#include "platform/novas/Astrometry.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Kilometres per astronomical unit, used to turn the ephemeris positions (in AU) into kilometres
// or metres for comparison.
constexpr double kAuKm = 149597870.691;
constexpr double kPi = 3.14159265358979323846;

fs::path ProgramFolder()
{
    // The shipped record file and the shared library are both looked for in the folder named by
    // the TV_BIN_DIR environment variable.
    return fs::path(std::getenv("TV_BIN_DIR"));
}
fs::path ShippedRecords()
{
    return ProgramFolder() / "JPLEPH_Records.xml";
}

using tvtest::ScopedTz;

// One app is shared by the tests that only read the shipped file. It loads on the first call, and
// later calls reuse it, so its record cache carries over between tests. Tests that count decoded
// records or change the time zone make their own app instead.
CQuorandApp& Shipped()
{
    static CQuorandApp app;
    static bool bLoaded = false;
    if (!bLoaded) {
        app.LoadEphemerisRecords(ShippedRecords());
        bLoaded = true;
    }
    return app;
}

TEST(QuorandRecords, ShippedFileLoadsAndCoversTheWindow)
{
    CQuorandApp& app = Shipped();
    ASSERT_TRUE(app.m_bLoaded) << app.m_strProblem;
    // A record is 8144 bytes, which is 1018 doubles. SS[2] is the span each record covers, and
    // IPT[0][9] is the Moon's first coefficient, counted from 1.
    EXPECT_EQ(app.m_constants.RECORD_LENGTH, 8144);
    EXPECT_EQ(app.m_constants.SS[2], 32.0);
    EXPECT_EQ(app.m_constants.IPT[0][9], 441); // the Moon, row first in the file
    EXPECT_EQ(app.m_constants.IPT[2][9], 8);
    // 320 records numbered 711 through 1030, since 711 + 319 = 1030.
    EXPECT_EQ(app.m_mapRecords.size(), 320u);
    EXPECT_EQ(app.m_mapRecords.count(711), 1u);
    EXPECT_EQ(app.m_mapRecords.count(1030), 1u);
    EXPECT_LT(fs::file_size(ShippedRecords()), 4u * 1024 * 1024);
}

TEST(QuorandRecords, GeocentricMoonMatchesPlutoJplEphWithinAMetre)
{
    CQuorandApp& app = Shipped();
    ASSERT_TRUE(app.m_bLoaded);
    novas::CEphemerisManager eph;
    // The loader base64-decodes record n and fails unless it yields exactly nd doubles, so a short
    // record cannot pass as zeros.
    ASSERT_TRUE(eph.Init(app.m_constants, [&](int n, double* p, int nd) {
        std::vector<std::uint8_t> bytes(65536);
        const int nb = CBase64::Decode(app.m_mapRecords.at(n), bytes.data(), 65536);
        if (nb != nd * 8) return false;
        std::memcpy(p, bytes.data(), static_cast<size_t>(nb));
        return true;
    }));
    const auto rows = astrotest::ReadFixture("quorand_moon.csv", "moon_geo");
    ASSERT_GE(rows.size(), 20u);
    for (const auto& row : rows) {
        // The Julian date is split into a whole day and a fraction, so 2462503.25 becomes
        // {2462503, 0.25}, which is the two-part form State takes.
        const double jd[2] = {std::floor(row.vdValues[0]), row.vdValues[0] - std::floor(row.vdValues[0])};
        novas::CStateVector s;
        ASSERT_EQ(eph.State(jd, novas::kBodyMoonGeocentric, s), 0) << "line " << row.nLine;
        // Both sides are converted from AU to metres, so row.dTolerance is in metres.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(s.dPos[k] * kAuKm * 1000.0, row.vdValues[1 + k] * kAuKm * 1000.0, row.dTolerance)
                << row.strSource << ", line " << row.nLine << ", component " << k << " (metres)";
    }
}

TEST(QuorandPlace, ApparentTopocentricMoonMatchesEphem)
{
    CQuorandApp& app = Shipped();
    const auto rows = astrotest::ReadFixture("quorand_moon.csv", "moon_topo");
    ASSERT_GE(rows.size(), 30u);
    for (const auto& row : rows) {
        const auto& v = row.vdValues;
        double dDec = 0, dDist = 0, dRa = 0;
        ASSERT_EQ(app.ComputeMoonPlace(static_cast<std::int64_t>(v[0]), v[1], v[2], v[3], &dDec, &dDist, &dRa), 1)
            << "line " << row.nLine;
        // The right-ascension difference is turned from hours into degrees (×15), then into
        // arcseconds, and scaled by the cosine of the declination so it measures a distance on the
        // sky. At 60° declination, 10 arcseconds of RA counts as 5.
        const double dRaArcsec =
            astrotest::AngleDiffDeg(dRa * 15.0, v[4] * 15.0) * 3600.0 * std::cos(v[5] * kPi / 180.0);
        EXPECT_LE(std::fabs(dRaArcsec), row.dTolerance) << row.strSource << ", line " << row.nLine << " (RA, arcsec)";
        EXPECT_LE(std::fabs(dDec - v[5]) * 3600.0, row.dTolerance)
            << row.strSource << ", line " << row.nLine << " (declination, arcsec)";
        // Distance is compared in kilometres against the limit that row carries in v[7].
        EXPECT_LE(std::fabs(dDist * kAuKm - v[6]), v[7]) << row.strSource << ", line " << row.nLine << " (km)";
    }
}

TEST(QuorandPlace, WindowEdgesAreLocalTimeAndInclusive)
{
    for (const char* tz : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles"}) {
        ScopedTz scoped(tz);
        CQuorandApp app;
        app.LoadEphemerisRecords(ShippedRecords());
        ASSERT_TRUE(app.m_bLoaded);
        std::tm tm{};
        // tm_year counts from 1900, and mktime reads the fields as local time, so the expected
        // edges move with each zone. tm_isdst = -1 lets mktime decide on daylight saving.
        tm.tm_year = 122, tm.tm_mday = 1, tm.tm_isdst = -1;
        const std::int64_t tStart = std::mktime(&tm);
        tm = std::tm{};
        tm.tm_year = 150, tm.tm_mday = 1, tm.tm_isdst = -1;
        const std::int64_t tEnd = std::mktime(&tm);
        EXPECT_EQ(app.m_timeStart, tStart) << tz;
        EXPECT_EQ(app.m_timeEnd, tEnd) << tz;
        double dDec = 7, dDist = 7, dRa = 7;
        // One second outside either edge is refused with 0, leaves all three outputs unchanged,
        // and readies no ephemeris. The edge instants themselves answer 1.
        EXPECT_EQ(app.ComputeMoonPlace(tStart - 1, 0, 0, 0, &dDec, &dDist, &dRa), 0) << tz;
        EXPECT_EQ(app.m_bEphemerisReady, false) << "a refused request readies nothing";
        EXPECT_EQ(app.ComputeMoonPlace(tEnd + 1, 0, 0, 0, &dDec, &dDist, &dRa), 0) << tz;
        EXPECT_EQ(dDec, 7.0);
        EXPECT_EQ(dDist, 7.0);
        EXPECT_EQ(dRa, 7.0);
        EXPECT_EQ(app.ComputeMoonPlace(tStart, 0, 0, 0, &dDec, &dDist, &dRa), 1) << tz;
        EXPECT_EQ(app.ComputeMoonPlace(tEnd, 0, 0, 0, &dDec, &dDist, &dRa), 1) << tz;
        // A rough check only: the distance at the end instant must fall within 30000 km of 384400
        // km.
        EXPECT_NEAR(dDist * kAuKm, 384400.0, 30000.0);
    }
}

TEST(QuorandPlace, DecodesOneRecordPerSpan)
{
    CQuorandApp app;
    app.LoadEphemerisRecords(ShippedRecords());
    double d1, d2, d3;
    // 2030-01-01 12:00 UTC lies in the record from JD 2462480.5 to 2462512.5.
    const std::int64_t t = 1893499200;
    ASSERT_EQ(app.ComputeMoonPlace(t, 10, 20, 0, &d1, &d2, &d3), 1);
    EXPECT_EQ(app.m_ephemeris.RecordsDecoded(), 1);
    // Five days later is still inside the same 32-day record, so nothing new is decoded. Forty
    // days later crosses into the next record and decodes a second one.
    ASSERT_EQ(app.ComputeMoonPlace(t + 86400 * 5, 10, 20, 0, &d1, &d2, &d3), 1);
    EXPECT_EQ(app.m_ephemeris.RecordsDecoded(), 1);
    ASSERT_EQ(app.ComputeMoonPlace(t + 86400 * 40, 10, 20, 0, &d1, &d2, &d3), 1);
    EXPECT_EQ(app.m_ephemeris.RecordsDecoded(), 2);
}

TEST(QuorandPlace, RefusesNonFiniteArgumentsAndNullOutputs)
{
    CQuorandApp& app = Shipped();
    double d1 = 0, d2 = 0, d3 = 0;
    const std::int64_t t = 1893499200;
    // A NaN or infinite observer argument, or a null output pointer, is refused with 0.
    EXPECT_EQ(app.ComputeMoonPlace(t, std::nan(""), 0, 0, &d1, &d2, &d3), 0);
    EXPECT_EQ(app.ComputeMoonPlace(t, 0, INFINITY, 0, &d1, &d2, &d3), 0);
    EXPECT_EQ(app.ComputeMoonPlace(t, 0, 0, 0, nullptr, &d2, &d3), 0);
}

// A record file written from the shipped one with one change.
fs::path SpoiltCopy(const std::string& strName, const std::function<void(std::string&)>& spoil)
{
    // Reads the whole shipped file as bytes, lets spoil edit the text, and writes the result into
    // a fresh temporary folder under the given name. The shipped file is only read.
    std::ifstream in(ShippedRecords(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    spoil(text);
    const fs::path path = tvtest::MakeTempDir("records") / strName;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void ReplaceFirst(std::string& s, const std::string& from, const std::string& to)
{
    const size_t at = s.find(from);
    // ASSERT_NE in a void helper returns from the helper only. A missing pattern marks the test
    // failed, but the caller goes on with the text unchanged.
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
}

TEST(QuorandRecords, RefusesMissingTruncatedAndHostileFiles)
{
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
    } cases[] = {
        {"cut in the middle", [](std::string& s) { s.resize(s.size() / 2); }},
        {"no Defn elements", [](std::string& s) { s.resize(s.find("<Defn")); }},
        {"record length 0", [](std::string& s) { ReplaceFirst(s, "RECORD_LENGTH=\"8144\"", "RECORD_LENGTH=\"0\""); }},
        {"record length over 65536",
         [](std::string& s) { ReplaceFirst(s, "RECORD_LENGTH=\"8144\"", "RECORD_LENGTH=\"70000\""); }},
        {"no days per record", [](std::string& s) { ReplaceFirst(s, "SS_2=\"32\"", "SS_2=\"0\""); }},
        {"Moon pointer outside the record",
         [](std::string& s) { ReplaceFirst(s, "IPT_0_9=\"441\"", "IPT_0_9=\"1000\""); }},
        {"not XML", [](std::string& s) { s = "\x01\x02garbage"; }},
    };
    // Every spoilt file must leave the app unloaded with a reason in m_strProblem, and must then
    // refuse a Moon place.
    for (const Case& c : cases) {
        CQuorandApp app;
        app.LoadEphemerisRecords(SpoiltCopy("JPLEPH_Records.xml", c.spoil));
        EXPECT_FALSE(app.m_bLoaded) << c.what;
        EXPECT_NE(app.m_strProblem, "") << c.what;
        double d1 = 0, d2 = 0, d3 = 0;
        EXPECT_EQ(app.ComputeMoonPlace(1893499200, 0, 0, 0, &d1, &d2, &d3), 0) << c.what;
    }
    CQuorandApp app;
    // A file that does not exist at all is refused the same way.
    app.LoadEphemerisRecords(tvtest::MakeTempDir("none") / "JPLEPH_Records.xml");
    EXPECT_FALSE(app.m_bLoaded);
}

TEST(QuorandRecords, ARecordThatIsMissingOrCutShortFailsInsteadOfGivingZeros)
{
    // 2030-01-01 12:00 UTC needs record 711 + (2462480.5 - 2459568.5) / 32 = 802.
    const std::int64_t t = 1893499200;
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
    } cases[] = {
        {"record missing", [](std::string& s) { ReplaceFirst(s, "Record=\"802\"", "Record=\"5000\""); }},
        {"record cut short",
         [](std::string& s) {
             // Finds the Base64 attribute after record 802's number and skips its 8-character
             // opening, Base64 plus the quote. It then cuts the value after its first 100
             // characters.
             const size_t at = s.find("Base64=\"", s.find("Record=\"802\"")) + 8;
             s.erase(at + 100, s.find('"', at) - at - 100);
         }},
        {"record of another span",
         [](std::string& s) {
             // Record 802 is renamed away first, then 803 takes its number, so the number 802 now
             // holds the following span's data.
             ReplaceFirst(s, "Record=\"802\"", "Record=\"9999\"");
             ReplaceFirst(s, "Record=\"803\"", "Record=\"802\"");
         }},
    };
    for (const Case& c : cases) {
        CQuorandApp app;
        app.LoadEphemerisRecords(SpoiltCopy("JPLEPH_Records.xml", c.spoil));
        ASSERT_TRUE(app.m_bLoaded) << c.what;
        double d1 = 7, d2 = 7, d3 = 7;
        // The refusal also leaves the outputs untouched, which is checked through d1.
        EXPECT_EQ(app.ComputeMoonPlace(t, 0, 0, 0, &d1, &d2, &d3), 0) << c.what;
        EXPECT_EQ(d1, 7.0) << c.what;
        // The record before still answers.
        EXPECT_EQ(app.ComputeMoonPlace(t - 86400 * 40, 0, 0, 0, &d1, &d2, &d3), 1) << c.what;
    }
}

TEST(QuorandRecords, ALaterRecordWithTheSameNumberWins)
{
    // The extra element is appended at the very end of the text, and the test expects it to
    // replace record 711's text.
    const fs::path path =
        SpoiltCopy("JPLEPH_Records.xml", [](std::string& s) { s += "<Defn Record=\"711\" Base64=\"QUJD\" />\n"; });
    CQuorandApp app;
    app.LoadEphemerisRecords(path);
    ASSERT_TRUE(app.m_bLoaded);
    EXPECT_EQ(app.m_mapRecords.at(711), "QUJD");
}

// A small JPL binary file: the header records and three data records whose
// Moon series is a constant (1000 km, 2000 km, 3000 km) per record.
fs::path WriteSmallJplFile(const fs::path& folder)
{
    // 1018 doubles of 8 bytes make one 8144-byte record. The header block and the constants block
    // each take one record's length ahead of the three data records. SS holds the start, the end
    // three 32-day records later, and the 32-day step.
    const int nDoubles = 1018;
    std::vector<double> rec(nDoubles, 0.0);
    std::vector<unsigned char> head(nDoubles * 8, 0);
    const double ss[3] = {2451536.5, 2451536.5 + 96.0, 32.0};
    std::memcpy(&head[2652], ss, sizeof ss);
    const std::int32_t ncon = 0;
    std::memcpy(&head[2676], &ncon, 4);
    const double au = kAuKm, emrat = 81.30056;
    std::memcpy(&head[2680], &au, 8);
    std::memcpy(&head[2688], &emrat, 8);
    const std::int32_t ipt[12][3] = {{3, 14, 4},  {171, 10, 2}, {231, 13, 2}, {309, 11, 1}, {342, 8, 1},  {366, 7, 1},
                                     {387, 6, 1}, {405, 6, 1},  {423, 6, 1},  {441, 13, 8}, {753, 11, 2}, {819, 10, 4}};
    std::memcpy(&head[2696], ipt, sizeof ipt);
    const std::int32_t lpt[3] = {899, 10, 4};
    std::memcpy(&head[2844], lpt, sizeof lpt);
    const fs::path path = folder / "JPLEPH";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    std::vector<unsigned char> consts(head.size(), 0);
    out.write(reinterpret_cast<const char*>(consts.data()), static_cast<std::streamsize>(consts.size()));
    for (int r = 0; r < 3; ++r) {
        std::fill(rec.begin(), rec.end(), 0.0);
        rec[0] = ss[0] + 32.0 * r;
        rec[1] = rec[0] + 32.0;
        for (int sub = 0; sub < 8; ++sub)
            rec[440 + sub * 39] = 1000.0 * (r + 1); // x, first coefficient
        out.write(reinterpret_cast<const char*>(rec.data()), nDoubles * 8);
    }
    return path;
}

TEST(QuorandBuild, WritesTheRecordFileFromAJplFileAndReadsItBack)
{
    const fs::path folder = tvtest::MakeTempDir("build");
    const fs::path jpl = WriteSmallJplFile(folder);
    std::string strError;
    // Record numbers 3 to 5, inclusive, are the three data records that follow the two header
    // blocks.
    ASSERT_TRUE(CQuorandApp::BuildRecordFile(jpl, folder / "JPLEPH_Records.xml", 3, 5, strError)) << strError;
    CQuorandApp app;
    app.LoadEphemerisRecords(folder / "JPLEPH_Records.xml");
    ASSERT_TRUE(app.m_bLoaded) << app.m_strProblem;
    EXPECT_EQ(app.m_mapRecords.size(), 3u);
    EXPECT_EQ(app.m_constants.RECORD_LENGTH, 8144);
    EXPECT_EQ(app.m_constants.SS[1], 2451536.5 + 96.0);
    EXPECT_EQ(app.m_constants.EM_RATIO, 81.30056);
    EXPECT_EQ(app.m_constants.LPT[0], 899);
    EXPECT_EQ(app.m_constants.PC[0], 1.0);
    EXPECT_EQ(app.m_constants.VC[1], 1.0);
    novas::CEphemerisManager eph;
    ASSERT_TRUE(eph.Init(app.m_constants, [&](int n, double* p, int nd) {
        std::vector<std::uint8_t> bytes(65536);
        const int nb = CBase64::Decode(app.m_mapRecords.at(n), bytes.data(), 65536);
        std::memcpy(p, bytes.data(), static_cast<size_t>(nd) * 8);
        return nb == nd * 8;
    }));
    for (int r = 0; r < 3; ++r) {
        // Day 10 inside record r, where x must equal that record's constant.
        const double jd[2] = {2451536.5 + 32.0 * r, 10.0};
        novas::CStateVector s;
        ASSERT_EQ(eph.State(jd, novas::kBodyMoonGeocentric, s), 0);
        EXPECT_NEAR(s.dPos[0] * kAuKm, 1000.0 * (r + 1), 1e-6);
    }
    // A thousandth of a day before the first record and after the last record both fall outside
    // the span.
    const double before[2] = {2451536.5, -0.001}, after[2] = {2451536.5 + 96.0, 0.001};
    novas::CStateVector s;
    EXPECT_EQ(eph.State(before, novas::kBodyMoonGeocentric, s), novas::CEphemerisManager::kOutsideSpan);
    EXPECT_EQ(eph.State(after, novas::kBodyMoonGeocentric, s), novas::CEphemerisManager::kOutsideSpan);

    // A first record number past the last writes the constants and no records.
    ASSERT_TRUE(CQuorandApp::BuildRecordFile(jpl, folder / "empty.xml", 5, 3, strError)) << strError;
    CQuorandApp empty;
    empty.LoadEphemerisRecords(folder / "empty.xml");
    EXPECT_FALSE(empty.m_bLoaded);
    EXPECT_EQ(empty.m_constants.RECORD_LENGTH, 8144);
    // A record past the end of the binary file writes nothing.
    EXPECT_FALSE(CQuorandApp::BuildRecordFile(jpl, folder / "past.xml", 3, 9, strError));
    EXPECT_FALSE(fs::exists(folder / "past.xml"));
}

TEST(QuorandRecords, NumbersAreReadWithoutTheLocale)
{
    // This locale writes decimals with a comma, yet the file's dotted numbers must still read
    // exactly.
    tvtest::ScopedLocale de("de_DE.UTF-8");
    if (!de.Available()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    CQuorandApp app;
    app.LoadEphemerisRecords(ShippedRecords());
    ASSERT_TRUE(app.m_bLoaded);
    EXPECT_EQ(app.m_constants.EM_RATIO, 81.300560000000004);
}

// The shared library itself: exactly the two exports, and the record file
// looked for beside the executable that loaded it (this test program's
// folder has none, so the answer is 0 and nothing is written).
TEST(QuorandLibrary, ExportsTheTwoEntryPointsAndLooksBesideTheExecutable)
{
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so dlsym on the handle sees
    // only what it exports.
    void* h = dlopen((ProgramFolder() / "libquorand.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    using Info = int (*)(std::int64_t, double, double, double, double*, double*, double*);
    auto info = reinterpret_cast<Info>(dlsym(h, "MoonNovasInfo"));
    EXPECT_NE(info, nullptr);
    EXPECT_NE(dlsym(h, "MoonNovasBuildXML"), nullptr);
    // The C++ symbol of TheQuorandApp must not be exported.
    EXPECT_EQ(dlsym(h, "_Z14TheQuorandAppv"), nullptr) << "internal symbols stay hidden";
    // The test relies on no record file sitting beside this test executable.
    ASSERT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "JPLEPH_Records.xml"));
    double d1 = 7, d2 = 7, d3 = 7;
    // With no record file found, the entry point answers 0 and leaves the outputs as they were.
    EXPECT_EQ(info(1893499200, 0, 0, 0, &d1, &d2, &d3), 0);
    EXPECT_EQ(d1, 7.0);
    dlclose(h);
}

} // namespace
