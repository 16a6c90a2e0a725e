// The satellite catalogue: OMM reading, the hand-over from the loader, the
// look-up by catalogue number and the tracked satellite.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "astro/SatelliteDefnList.h"
#include "core/AppLog.h"

namespace {

// Fills text fields only. m_bValid and the orbit are set later by Initialise or by a FindNorad
// copy.
std::unique_ptr<CSatelliteDefn> MakeDefn(const std::string& strNorad, const std::string& strName)
{
    auto d = std::make_unique<CSatelliteDefn>();
    d->m_strObjectName = strName;
    d->m_strNoradCatId = strNorad;
    d->m_strEpoch = "2024-03-01T12:00:00.000000";
    d->m_strMeanMotion = "15.5";
    d->m_strEccentricity = "0.0007";
    d->m_strInclination = "51.64";
    return d;
}

// Matches the end of each log line, so any text before the message on a line is ignored.
bool LogHas(const std::string& strText)
{
    for (const std::string& line : CAppLog::Get().GetLines())
        if (line.size() >= strText.size() && line.compare(line.size() - strText.size(), strText.size(), strText) == 0)
            return true;
    return false;
}

// Three segments: a complete one, one with metadata only, and one with a name, epoch, mean motion
// and number but few other elements.
const char* kBulletin = R"(<?xml version="1.0"?>
<omm id="CCSDS_OMM_VERS" version="2.0"><body>
 <header><CREATION_DATE>2024-03-01T00:00:00</CREATION_DATE><ORIGINATOR>AMSAT</ORIGINATOR></header>
 <segment><metadata><OBJECT_NAME>AO-7</OBJECT_NAME><OBJECT_ID>1974-089B</OBJECT_ID><CENTER_NAME>EARTH</CENTER_NAME></metadata>
  <data><meanElements><EPOCH>2024-03-01T12:00:00.000000</EPOCH><MEAN_MOTION>12.53</MEAN_MOTION>
   <ECCENTRICITY>0.0012</ECCENTRICITY><INCLINATION>101.9</INCLINATION><RA_OF_ASC_NODE>10</RA_OF_ASC_NODE>
   <ARG_OF_PERICENTER>20</ARG_OF_PERICENTER><MEAN_ANOMALY>30</MEAN_ANOMALY></meanElements>
   <tleParameters><EPHEMERIS_TYPE>0</EPHEMERIS_TYPE><NORAD_CAT_ID>7530</NORAD_CAT_ID><REV_AT_EPOCH>1</REV_AT_EPOCH>
   <BSTAR>0.0001</BSTAR><MEAN_MOTION_DOT>0.0000001</MEAN_MOTION_DOT><MEAN_MOTION_DDOT>0</MEAN_MOTION_DDOT></tleParameters></data></segment>
 <segment><metadata><OBJECT_NAME>NO DATA</OBJECT_NAME></metadata></segment>
 <segment><metadata><OBJECT_NAME>FO-29</OBJECT_NAME></metadata>
  <data><meanElements><EPOCH>2024-03-01T12:00:00.000000</EPOCH><MEAN_MOTION>13.53</MEAN_MOTION></meanElements>
   <tleParameters><NORAD_CAT_ID>24278</NORAD_CAT_ID></tleParameters></data></segment>
</body></omm>)";

} // namespace

TEST(SatelliteDefnList, ReadsBothOmmForms)
{
    CSatelliteDefnList list;
    std::string strError;
    // The second argument becomes each definition's group. The originator comes from the header,
    // and the id from the omm element's attribute.
    ASSERT_TRUE(list.ParseOmm(kBulletin, "AMSAT", &strError)) << strError;
    ASSERT_EQ(list.GetCount(), 2); // the segment without data is skipped
    const CSatelliteDefn& ao7 = *list.GetAt(0);
    EXPECT_EQ(ao7.m_strObjectName, "AO-7");
    EXPECT_EQ(ao7.m_strOriginator, "AMSAT");
    EXPECT_EQ(ao7.m_strId, "CCSDS_OMM_VERS");
    EXPECT_EQ(ao7.m_strGroup, "AMSAT");
    EXPECT_EQ(ao7.m_strNoradCatId, "7530");
    EXPECT_EQ(ao7.m_strBstar, "0.0001");
    // The bulletin form does not carry these over.
    EXPECT_EQ(ao7.m_strCenterName, "");
    EXPECT_EQ(ao7.m_strEphemerisType, "");
    EXPECT_EQ(ao7.m_strMeanMotionDot, "");
    EXPECT_FALSE(ao7.m_bValid); // texts only
    EXPECT_EQ(list.GetAt(1)->m_strObjectName, "FO-29");

    CSatelliteDefnList bad;
    // An unterminated document fails, sets an error text and adds nothing.
    EXPECT_FALSE(bad.ParseOmm("<ndm><omm>", "X", &strError));
    EXPECT_FALSE(strError.empty());
    EXPECT_EQ(bad.GetCount(), 0);
    // An ndm "omm" without a header is skipped.
    ASSERT_TRUE(bad.ParseOmm("<ndm><omm><body><segment><metadata/><data><meanElements/><tleParameters/></data>"
                             "</segment></body></omm></ndm>",
                             "X"));
    EXPECT_EQ(bad.GetCount(), 0);
}

// A catalogue as large as the largest group (19,295 element sets, 20 MB)
// is read whole, also as UTF-16 (which the parser takes with its byte-order
// mark); a document of millions of elements that no catalogue has is refused
// before it is parsed, with the reason.
TEST(SatelliteDefnList, ALargeCatalogueIsReadAndNoCatalogueIsRefused)
{
    const int nSets = 19295;
    // Each set repeats the same fields, with the catalogue number and name rising from 10000.
    std::string strXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ndm xmlns:xsi=\"http://www.w3.org/2001/"
                         "XMLSchema-instance\">\n";
    for (int i = 0; i < nSets; ++i) {
        const std::string strNorad = std::to_string(10000 + i);
        strXml += "<omm id=\"CCSDS_OMM_VERS\" version=\"2.0\">\n<header><CREATION_DATE>2024-03-01T00:00:00"
                  "</CREATION_DATE><ORIGINATOR>18 SPCS</ORIGINATOR></header>\n<body><segment><metadata>\n"
                  "<OBJECT_NAME>OBJECT " +
                  strNorad +
                  "</OBJECT_NAME><OBJECT_ID>2024-001A</OBJECT_ID>"
                  "<CENTER_NAME>EARTH</CENTER_NAME><REF_FRAME>TEME</REF_FRAME><TIME_SYSTEM>UTC</TIME_SYSTEM>"
                  "<MEAN_ELEMENT_THEORY>SGP4</MEAN_ELEMENT_THEORY>\n</metadata><data><meanElements>\n"
                  "<EPOCH>2024-03-01T12:00:00.000000</EPOCH><MEAN_MOTION>15.5</MEAN_MOTION>"
                  "<ECCENTRICITY>.0007</ECCENTRICITY><INCLINATION>51.64</INCLINATION><RA_OF_ASC_NODE>10.5"
                  "</RA_OF_ASC_NODE><ARG_OF_PERICENTER>20.5</ARG_OF_PERICENTER><MEAN_ANOMALY>30.5</MEAN_ANOMALY>\n"
                  "</meanElements><tleParameters>\n<EPHEMERIS_TYPE>0</EPHEMERIS_TYPE><CLASSIFICATION_TYPE>U"
                  "</CLASSIFICATION_TYPE><NORAD_CAT_ID>" +
                  strNorad +
                  "</NORAD_CAT_ID><ELEMENT_SET_NO>999"
                  "</ELEMENT_SET_NO><REV_AT_EPOCH>1234</REV_AT_EPOCH><BSTAR>.00012</BSTAR><MEAN_MOTION_DOT>.00001"
                  "</MEAN_MOTION_DOT><MEAN_MOTION_DDOT>0</MEAN_MOTION_DDOT>\n</tleParameters></data></segment>"
                  "</body></omm>\n";
    }
    strXml += "</ndm>\n";
    // FF FE is the little-endian byte-order mark. Each ASCII byte followed by a zero byte gives
    // the matching UTF-16 code unit.
    std::string strUtf16 = "\xFF\xFE";
    strUtf16.reserve(2 * strXml.size() + 2);
    for (char c : strXml) {
        strUtf16 += c;
        strUtf16 += '\0';
    }
    for (const std::string* pstr : {&strXml, &strUtf16}) {
        CSatelliteDefnList list;
        std::string strError;
        ASSERT_TRUE(list.ParseOmm(*pstr, "Active", &strError)) << strError;
        ASSERT_EQ(list.GetCount(), nSets);
        // The last set's number checks that all sets are kept, in document order.
        EXPECT_EQ(list.GetAt(nSets - 1)->m_strNoradCatId, std::to_string(10000 + nSets - 1));
    }

    std::string strMany = "<ndm>";
    // 2,000,000 empty elements plus the root element pass the limit the error text names.
    for (int i = 0; i < 2000000; ++i)
        strMany += "<a/>";
    strMany += "</ndm>";
    CSatelliteDefnList list;
    std::string strError;
    EXPECT_FALSE(list.ParseOmm(strMany, "Active", &strError));
    EXPECT_EQ(strError, "more than 2000000 elements, texts and attributes: no catalogue");
    // Attributes count as well.
    strMany = "<ndm><omm";
    for (int i = 0; i < 2000000; ++i)
        strMany += " a=\"\"";
    strMany += "/></ndm>";
    EXPECT_FALSE(list.ParseOmm(strMany, "Active", &strError));
    // A refused document leaves the list empty.
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(SatelliteDefnList, UpdateReplacesOrKeepsAndLogs)
{
    CSatelliteDefnList catalogue;
    CSatelliteDefnList first;
    first.Add(MakeDefn("25544", "ISS"));
    first.Add(MakeDefn("7530", "AO-7"));
    first.Add(MakeDefn("24278", "FO-29"));
    // Only the source's first entry is initialised, yet no copy in the catalogue has an orbit, so
    // Update carries texts only.
    first.GetAt(0)->Initialise();
    catalogue.Update(first, "Amateur");
    EXPECT_TRUE(LogHas("  Group ....: Amateur"));
    EXPECT_TRUE(LogHas("  Count ....: 3"));
    EXPECT_TRUE(LogHas("  Replace ..: 1"));
    ASSERT_EQ(catalogue.GetCount(), 3);
    EXPECT_EQ(catalogue.GetGroup(), "Amateur");
    EXPECT_EQ(catalogue.GetAt(0)->m_strObjectName, "ISS");
    EXPECT_EQ(catalogue.GetAt(2)->m_strObjectName, "FO-29");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(catalogue.GetAt(i)->HasOrbit());
    EXPECT_NE(catalogue.GetAt(0), first.GetAt(0)); // copies, not shared

    CSatelliteDefnList empty;
    // An empty load is logged with count 0 but keeps the previous entries and group.
    catalogue.Update(empty, "Weather");
    EXPECT_TRUE(LogHas("  Count ....: 0"));
    EXPECT_EQ(catalogue.GetCount(), 3);
    EXPECT_EQ(catalogue.GetGroup(), "Amateur");
}

TEST(SatelliteDefnList, FindNorad)
{
    CSatelliteDefnList list;
    list.Add(MakeDefn("025544", "PADDED"));
    list.Add(MakeDefn("25544", "ISS (ZARYA)"));
    list.Add(MakeDefn("25544", "ISS second"));
    list.Add(MakeDefn("-5", "NEGATIVE"));
    CSatelliteDefn target;
    // Matching compares the number's text exactly, so "025544" is passed over, and the first of
    // the two "25544" entries wins. The copy is initialised, which gives it an orbit.
    ASSERT_TRUE(list.FindNorad(25544, target));
    EXPECT_EQ(target.m_strObjectName, "ISS (ZARYA)"); // exact text, first match
    EXPECT_TRUE(target.m_bValid);
    EXPECT_TRUE(target.HasOrbit());
    EXPECT_FALSE(list.FindNorad(99999, target));
    // A failed look-up leaves the target as it was.
    EXPECT_EQ(target.m_strObjectName, "ISS (ZARYA)");
    // A catalogue number below 1 makes no orbit, even when the text matches.
    CSatelliteDefn neg;
    EXPECT_TRUE(list.FindNorad(-5, neg));
    EXPECT_FALSE(neg.m_bValid); // and it makes no orbit
}

TEST(SatelliteDefnList, TrackedSatelliteFollowsTheCatalogue)
{
    CSatelliteDefnList catalogue;
    CSatelliteDefn tracked;
    CSatelliteDefnList load1;
    load1.Add(MakeDefn("25544", "ISS"));
    catalogue.Update(load1, "Amateur");
    // SetTrackedSatellite refreshes the tracked copy from the current catalogue by number.
    SetTrackedSatellite(catalogue, tracked, 25544);
    EXPECT_TRUE(tracked.m_bValid);
    EXPECT_EQ(tracked.m_strObjectName, "ISS");

    CSatelliteDefnList load2;
    load2.Add(MakeDefn("7530", "AO-7"));
    catalogue.Update(load2, "AMSAT");
    SetTrackedSatellite(catalogue, tracked, 25544);
    // Once the number is gone from the catalogue, the tracked copy is reset to an empty definition
    // without an orbit.
    EXPECT_FALSE(tracked.m_bValid);
    EXPECT_EQ(tracked.m_strObjectName, "");
    EXPECT_FALSE(tracked.HasOrbit());

    // Loading the first set again brings the tracked satellite back.
    catalogue.Update(load1, "Amateur");
    SetTrackedSatellite(catalogue, tracked, 25544);
    EXPECT_TRUE(tracked.m_bValid);
    EXPECT_EQ(tracked.m_strObjectName, "ISS");
}

// The loader replaces the catalogue while the UI copies out of it.
TEST(SatelliteDefnList, UpdateAndFindNoradOnTwoThreads)
{
    CSatelliteDefnList catalogue;
    CSatelliteDefnList load;
    // 2000 sets numbered 10000 to 11999, so the look-up below targets the last one.
    for (int i = 0; i < 2000; ++i)
        load.Add(MakeDefn(std::to_string(10000 + i), "SAT " + std::to_string(i)));
    catalogue.Update(load, "Active");
    std::atomic<bool> bStop{false};
    std::thread worker([&] {
        // The worker swaps in the catalogue 20 times while the main thread reads it.
        for (int k = 0; k < 20; ++k)
            catalogue.Update(load, "Active");
        bStop = true;
    });
    // At least one look-up, however far the loader got before this thread
    // ran: the count never depends on how busy the machine is.
    int nFound = 0;
    do {
        CSatelliteDefn copy;
        // Each found copy whose name matches adds 1. A copy torn by a concurrent swap would fail
        // the name check.
        nFound += catalogue.FindNorad(11999, copy) && copy.m_strObjectName == "SAT 1999";
    } while (!bStop);
    worker.join();
    // The do-while runs at least once, and the catalogue always holds the set, so at least one
    // look-up succeeds.
    EXPECT_GT(nFound, 0);
}
