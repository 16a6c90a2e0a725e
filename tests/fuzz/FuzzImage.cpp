// Image files chosen as a day map or a logo: JPEG, PNG and TIFF.
#include "platform/gfx/ImageDecode.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string_view sv = fuzz::Bytes(pData, nSize);
    gfx::ImageInfo info;
    std::string strError;
    if (gfx::ReadImageInfo(sv, info, &strError)) gfx::DecodeImage(sv, 64, 32, &strError);
    return 0;
}
