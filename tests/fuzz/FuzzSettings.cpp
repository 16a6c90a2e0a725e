// The settings file.
#include "platform/settings/SettingsFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string_view sv = fuzz::Bytes(pData, nSize);
    CSettingsMap values;
    std::string strError;
    CSettingsFile::Parse(sv, values, &strError);
    CSettingsFile::IsComplete(sv);
    // What was read writes back and reads again the same.
    CSettingsMap again;
    if (!CSettingsFile::Parse(CSettingsFile::Serialize(values, "fuzz"), again) || again != values) __builtin_trap();
    return 0;
}
