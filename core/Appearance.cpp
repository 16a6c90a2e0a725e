/*
 * Reads and writes one layout's panel appearance as an XML file, and turns its colours into floats
 * for drawing. A single visitor template lists the attributes once and drives both CValueWriter
 * and CValueReader, so writing and reading use the same names in the same order. LoadFile starts
 * from defaults and seeds the colours from the layout options when no usable file exists. After a
 * successful read it clamps every opacity to 0..255.
 */
#include "core/Appearance.h"

#include <algorithm>
#include <ctime>

#include <pugixml.hpp>

#include "core/AppFolders.h"
#include "core/OptionsXml.h"
#include "core/XmlHeader.h"

using namespace OptionsXml;

namespace {

// The attributes of "Values", in the order of writing.
template <class A, class V>
void VisitValues(A& a, V& v)
{
    // Adding a field here adds it to both the reader and the writer; the strings are the attribute
    // names in the file.
    v.Int("m_nAlpha", a.m_nAlpha);
    v.UInt("m_nColourBack", a.m_nColourBack);
    v.UInt("m_nColourText", a.m_nColourText);
    v.UInt("m_nColourClock", a.m_nColourClock);
    v.Layer("m_aurora", a.m_aurora);
    v.Layer("m_clock", a.m_clock);
    v.Layer("m_moon", a.m_moon);
    v.Layer("m_spaceWx", a.m_spaceWx);
    v.Layer("m_sunrise", a.m_sunrise);
}

class CValueWriter {
public:
    explicit CValueWriter(pugi::xml_node values) : m_values(values) {}
    void Int(const char* psz, int n) { m_values.append_attribute(psz).set_value(std::to_string(n).c_str()); }
    void UInt(const char* psz, COLORREF n) { m_values.append_attribute(psz).set_value(std::to_string(n).c_str()); }
    // A layer is stored as three flat attributes; m_clock gives m_clock.eStyle, m_clock.nAlpha and
    // m_clock.bDefaultAlpha.
    void Layer(const std::string& strName, const CAppearanceLayer& layer)
    {
        Int((strName + ".eStyle").c_str(), layer.eStyle);
        Int((strName + ".nAlpha").c_str(), layer.nAlpha);
        Int((strName + ".bDefaultAlpha").c_str(), layer.bDefaultAlpha ? 1 : 0);
    }

private:
    pugi::xml_node m_values;
};

// A missing attribute reads as 0 or FALSE.
class CValueReader {
public:
    explicit CValueReader(pugi::xml_node values) : m_cursor(values) {}
    void Int(const char* psz, int& n) { n = m_cursor.Find(psz).as_int(); }
    void UInt(const char* psz, COLORREF& n) { n = m_cursor.Find(psz).as_uint(); }
    void Layer(const std::string& strName, CAppearanceLayer& layer)
    {
        Int((strName + ".eStyle").c_str(), layer.eStyle);
        Int((strName + ".nAlpha").c_str(), layer.nAlpha);
        layer.bDefaultAlpha = ReadBool(m_cursor.Find((strName + ".bDefaultAlpha").c_str()).value());
    }

private:
    CAttributeCursor m_cursor;
};

} // namespace

// Assigns a default-constructed object, so every field returns to its initialiser in the class.
void CAppearanceSettings::SetDefaults()
{
    *this = CAppearanceSettings();
}

std::filesystem::path CAppearanceSettings::GetAppearancePath(int nLayout)
{
    return CAppFolders::GetDataFolder() / ("Appearance_" + std::to_string(nLayout) + ".xml");
}

bool CAppearanceSettings::Load(int nLayout, const COptions& options)
{
    return LoadFile(GetAppearancePath(nLayout), options);
}

bool CAppearanceSettings::Save(int nLayout) const
{
    return SaveFile(GetAppearancePath(nLayout));
}

bool CAppearanceSettings::LoadFile(const std::filesystem::path& path, const COptions& options)
{
    // Defaults come first, so the failure paths below return a complete object. When a file is
    // read, attributes missing from it become 0 instead.
    SetDefaults();
    pugi::xml_document doc;
    if (LoadDocument(path, doc, "CAppearanceSettings") != ELoad::Loaded) {
        // No record yet for this layout: seed the shared colours from the
        // layout's own panel options.
        m_nAlpha = options.m_map.nAlphaBack;
        m_nColourBack = options.m_map.colBack;
        m_nColourClock = options.m_map.colText;
        m_nColourText = options.m_map.colText;
        // Only the shared opacity comes from outside here; the layers keep their defaults.
        m_nAlpha = std::clamp(m_nAlpha, 0, 255);
        return false;
    }
    pugi::xml_node values = doc.child("Root").child("Values");
    // A parsed document without Root/Values is rejected through RejectDocument, and the defaults
    // stay.
    if (!values) {
        RejectDocument(path, "CAppearanceSettings", "no Root/Values element");
        return false;
    }
    CValueReader reader(values);
    VisitValues(*this, reader);
    m_nAlpha = std::clamp(m_nAlpha, 0, 255);
    // Out-of-range values from the file are clamped, so an nAlpha of 300 becomes 255 and one of -5
    // becomes 0.
    for (CAppearanceLayer* p : {&m_aurora, &m_clock, &m_moon, &m_spaceWx, &m_sunrise})
        p->nAlpha = std::clamp(p->nAlpha, 0, 255);
    return true;
}

bool CAppearanceSettings::SaveFile(const std::filesystem::path& path) const
{
    pugi::xml_document doc;
    AddXmlFileHeader(doc, path);
    pugi::xml_node root = doc.append_child("Root");
    root.append_attribute("Description").set_value("Terravane Appearance");
    root.append_attribute("Created").set_value(FormatCreated(std::time(nullptr)).c_str());
    // Attributes are written in VisitValues order, matching the names the reader looks up.
    CValueWriter writer(root.append_child("Values"));
    VisitValues(*this, writer);
    return WriteText(path, ToText(doc), "CAppearanceSettings");
}

CColourF CAppearanceSettings::ToColourF(COLORREF colour, int nAlpha)
{
    CColourF c;
    // COLORREF keeps red in the low byte; 0x300000 gives r 0, g 0 and b 0x30/255, about 0.19.
    c.r = static_cast<float>(colour & 0xFF) / 255.0F;
    c.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0F;
    c.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0F;
    c.a = static_cast<float>(std::clamp(nAlpha, 0, 255)) / 255.0F;
    return c;
}

CColourF CAppearanceSettings::GetD2DColour(int eStyle, bool bDefaultAlpha, int nAlpha) const
{
    // Outline forces full transparency and Shadow full opacity, whatever the opacity settings; 3D
    // and Solid use the shared opacity or the layer's own.
    int nUsed = bDefaultAlpha ? m_nAlpha : nAlpha;
    if (eStyle == AppearanceStyleOutline)
        nUsed = 0;
    else if (eStyle == AppearanceStyleShadow)
        nUsed = 255;
    return ToColourF(m_nColourBack, nUsed);
}
