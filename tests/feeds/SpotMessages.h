#pragma once
// Spot messages for the DX-spot tests: the 13 members of the feed's JSON
// spot with values a test may change, and padding to an exact byte length.
#include <cstdint>
#include <string>

namespace spottest {

struct SSpot {
    std::string sc = "DL1ABC", sl = "JO31", rc = "K1XYZ", rl = "FN42", md = "FT8", b = "20m";
    std::int64_t t = 1765000000;
    std::string strExtra;  // appended members, for example ,"x":1
    std::string strOmit;   // a member name to leave out
    std::string strSlJson; // replaces the "sl" value as raw JSON when set

    std::string Json() const
    {
        std::string s = "{";
        auto add = [&](const std::string& strName, const std::string& strValue) {
            if (strName == strOmit) return;
            if (s.size() > 1) s += ",";
            s += "\"" + strName + "\":" + strValue;
        };
        auto q = [](const std::string& v) { return "\"" + v + "\""; };
        add("sq", "1");
        add("f", "14074000");
        add("md", q(md));
        add("rp", "-12");
        add("t", std::to_string(t));
        add("t_tx", std::to_string(t - 1));
        add("sc", q(sc));
        add("sl", strSlJson.empty() ? q(sl) : strSlJson);
        add("rc", q(rc));
        add("rl", q(rl));
        add("sa", "230");
        add("ra", "291");
        add("b", q(b));
        return s + strExtra + "}";
    }
};

// The spot's JSON with the band value padded so that the text has exactly
// nBytes bytes (nBytes must be at least the unpadded length).
inline std::string Padded(SSpot spot, std::size_t nBytes)
{
    const std::size_t n = spot.Json().size();
    spot.b += std::string(nBytes > n ? nBytes - n : 0, 'x');
    return spot.Json();
}

} // namespace spottest
