// Layout, appearance and station files as a user's data folder may hold them.
#include "core/Appearance.h"
#include "core/Options.h"
#include "core/Station.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::QuietLog();
    const std::string_view sv = fuzz::Bytes(pData, nSize);
    COptions options;
    options.LoadFile(fuzz::WriteInput(sv, "Layout_0.xml"));
    CAppearanceSettings appearance;
    appearance.LoadFile(fuzz::WriteInput(sv, "Appearance_0.xml"), options);
    CStationList stations;
    stations.Load(fuzz::WriteInput(sv, "Stations.xml"), true);
    return 0;
}
