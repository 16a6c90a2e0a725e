// Image files chosen as a day map or a logo (JPEG, PNG and TIFF): the
// header, a small decode, and the program's own paths from the file: the
// logo's at its whole size (no side above kMaxLogoSide) and the map's at 2:1,
// decoded to two widths.
#include "mapwnd/LoadImageFile.h"
#include "mapwnd/MapImages.h"
#include "platform/gfx/ImageDecode.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::QuietLog();
    const std::string_view sv = fuzz::Bytes(pData, nSize);
    gfx::ImageInfo info;
    std::string strError;
    if (!gfx::ReadImageInfo(sv, info, &strError)) return 0;
    gfx::DecodeImage(sv, 64, 32, &strError);

    CLoadImageFile loader;
    if (!loader.LoadFromFile(fuzz::WriteInput(sv, "image"))) return 0;
    LoadImageBitmap(loader, false, kMaxLogoSide, &strError);
    CMapSource map;
    if (map.Load(loader, 512, &strError)) map.GetScaled(1024);
    return 0;
}
