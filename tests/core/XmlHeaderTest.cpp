/*
 * Checks the banner that MakeXmlFileHeaderLines builds for saved XML files, and how
 * AddXmlFileHeader places it in a pugixml document. All lines of one banner share one length, set
 * by the longest value, and that width is counted in characters, so UTF-8 names still line up. A
 * saved document is read back to confirm that the banner is fourteen comment nodes before the
 * root, with no double hyphen inside any of them, and that only the file's name appears, not its
 * folder.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/XmlHeader.h"

TEST(XmlHeader, ShortValuesGiveWidth56)
{
    const auto aLines = MakeXmlFileHeaderLines("Layout_1.xml", "13/12/2026 10:00:00", "host", "ann", "terravane");
    ASSERT_EQ(aLines.size(), 14u);
    for (const auto& s : aLines)
        EXPECT_EQ(s.size(), 58u) << "[" << s << "]";
    EXPECT_EQ(aLines[1], " ===================== WARNING ========================== ");
    // The leading blank lies outside the 56 columns. The label and the 12-character name take 26
    // of them, 30 blanks pad the rest, and a trailing blank closes the 58-character line.
    EXPECT_EQ(aLines[7], " Filename ...: Layout_1.xml" + std::string(56 - 26, ' ') + " ");
    EXPECT_EQ(aLines[12].substr(0, 27), " Library ....: pugixml.org ");
}

TEST(XmlHeader, LongValuesWidenEveryLine)
{
    const std::string strComputer(70, 'c');
    const auto aLines = MakeXmlFileHeaderLines("a.xml", "now", strComputer, "", "terravane");
    for (const auto& s : aLines)
        EXPECT_EQ(s.size(), 14u + 70u + 2u);
    EXPECT_EQ(aLines[10], " Username ...: " + std::string(70, ' ') + " ");

    // Width counts characters, not bytes.
    const auto aUtf8 =
        MakeXmlFileHeaderLines("Wörterbuch-äöü-ÄÖÜ-ßßß-éèê-Ελληνικά-日本語-ファイル.xml", "now", "h", "u", "p");
    EXPECT_EQ(aUtf8[7].find("ファイル.xml"), aUtf8[7].size() - std::string("ファイル.xml").size() - 1);
}

TEST(XmlHeader, CommentsStandBeforeTheRootAndStayWellFormed)
{
    pugi::xml_document doc;
    AddXmlFileHeader(doc, "/some/folder/My--Stations.xml");
    doc.append_child("Root").append_attribute("Description") = "x";
    std::ostringstream out;
    doc.save(out);
    pugi::xml_document back;
    ASSERT_TRUE(back.load_string(out.str().c_str(), pugi::parse_default | pugi::parse_comments));
    int nComments = 0;
    for (auto node : back.children()) {
        if (node.type() == pugi::node_comment) {
            ++nComments;
            EXPECT_EQ(std::string(node.value()).find("--"), std::string::npos);
        }
    }
    EXPECT_EQ(nComments, 14);
    EXPECT_EQ(std::string(back.last_child().name()), "Root");
    EXPECT_NE(out.str().find("Filename ...: My- -Stations.xml"), std::string::npos);
    EXPECT_EQ(out.str().find("/some/folder"), std::string::npos);
}
