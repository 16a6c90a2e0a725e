// Downloaded satellite elements: OMM XML and two-line element sets.
#include "astro/SatelliteDefnList.h"
#include "platform/orbit/Sgp4.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::QuietLog();
    const std::string_view sv = fuzz::Bytes(pData, nSize);
    CSatelliteDefnList list;
    list.ParseOmm(sv, "amateur");
    // The text before the first newline is read as element line one and everything after it as
    // line two; input with no newline skips the two-line parse.
    const size_t nBreak = sv.find('\n');
    orbit::COrbitElements elements;
    if (nBreak != std::string_view::npos)
        orbit::ParseTwoLineElements(sv.substr(0, nBreak), sv.substr(nBreak + 1), elements);
    return 0;
}
