/*
 * Loads an image's encoded bytes, either as a view into a built-in resource or as a file read into
 * m_strBytes, and checks its header with gfx::ReadImageInfo. On request it decodes those bytes
 * into a bitmap sized for a render target, or into a plain pixel buffer. Each load first calls
 * ReleaseDecoder, and m_svImage then points either at resource data or at m_strBytes, so
 * m_strBytes must not change while an image is loaded. Each failure goes through Fail, which logs
 * it with a step number and keeps the text for GetLastError. TakeEncoded moves the bytes out and
 * leaves the object unloaded.
 */
#include "mapwnd/LoadImageFile.h"

#include "core/AppLog.h"
#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "platform/gfx/ImageDecode.h"
#include "res/Resources.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// The largest image file read (the biggest public day maps are about 50 MB).
constexpr std::size_t kMaxImageFileBytes = std::size_t(256) << 20;

// Formats into a fixed 1024-byte buffer, so a longer message is cut to 1023 characters.
std::string Printf(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* pszFormat, ...)
{
    char sz[1024];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(sz, sizeof sz, pszFormat, args);
    va_end(args);
    return sz;
}

// Reads an image file: its first bytes must be a JPEG, PNG or TIFF signature
// before the rest is read, and the rest is read up to a size no map or logo
// needs (so any file chosen by mistake is refused at once).
void ReadImageBytes(const std::filesystem::path& path, std::string& strBytes, std::string& strError)
{
    // Cleared first so that a failed open or a failed signature check leaves no earlier contents
    // behind.
    strBytes.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        strError = CWin32Error(errno).m_strText;
        return;
    }
    // At most 8 bytes are read, and gcount says how many arrived: a 3-byte file is judged on those
    // 3 bytes, and a 0-byte file gets the "empty" message.
    char szStart[8] = {};
    in.read(szStart, sizeof szStart);
    if (gfx::ImageKindOf(std::string_view(szStart, static_cast<std::size_t>(in.gcount()))) == gfx::ImageKind::Unknown) {
        strError = in.gcount() == 0 ? "The file is empty." : "The file is not a JPEG, PNG or TIFF image.";
        return;
    }
    // Closed before ReadFileBytes opens the path again with the 256 MiB cap. On failure its error
    // text lands in strError and the bytes are dropped, so a partial read never counts as loaded.
    in.close();
    if (!ReadFileBytes(path, strBytes, &strError, kMaxImageFileBytes)) strBytes.clear();
}

} // namespace

// Worked cases with nMax 16384 (nHalf 8192): a 21600 x 10800 map becomes 16384 x 8192; a 4001 x
// 2100 map fits but is not 2:1, so it becomes (4001 & ~1) x 4001/2 = 4000 x 2000; any other 20000
// x 10000 image gives k = min(0.8192, 1.6384), so 16384 x 8192. In the 2:1 branch the input height
// is dropped. The max(1, …) keeps a very thin image at one pixel or more.
ImageBitmapSize CalcImageBitmapSize(uint32_t nWidth, uint32_t nHeight, uint32_t nMax, bool bTwoToOne)
{
    const uint32_t nHalf = nMax / 2;
    if (bTwoToOne) {
        if (nWidth > nMax || nHeight > nHalf) return {nMax, nHalf, true};
        if (nWidth != 2 * nHeight) return {nWidth & ~1u, nWidth / 2, true};
        return {nWidth, nHeight, false};
    }
    if (nWidth > nMax || nHeight > nMax) {
        const double k = std::min(double(nMax) / nWidth, double(nMax) / nHeight);
        return {std::max(1u, uint32_t(nWidth * k)), std::max(1u, uint32_t(nHeight * k)), true};
    }
    return {nWidth, nHeight, false};
}

// The product is taken in double so it cannot overflow uint32. For example, 4000 x 2000 at width
// 1000 gives 2000 * 1000 / 4000 = 500; 1000 x 1 at width 10 rounds 0.01 to 0 and is lifted to 1.
gfx::SizeU SizeAtWidth(gfx::SizeU size, uint32_t nWidth)
{
    if (nWidth == 0 || size.width == 0) return size;
    const auto nHeight = static_cast<uint32_t>(std::lround(static_cast<double>(size.height) * nWidth / size.width));
    return {nWidth, std::max<uint32_t>(1, nHeight)};
}

// Only ever narrows. A nMaxWidth of 0 falls through to SizeAtWidth, whose zero guard returns the
// size unchanged.
gfx::SizeU NarrowedSize(gfx::SizeU size, uint32_t nMaxWidth)
{
    return nMaxWidth >= size.width ? size : SizeAtWidth(size, nMaxWidth);
}

// Always answers false so callers can write return Fail(...). nStep tags the log with the call
// site (1 resource, 2 file, 3 bitmap, 4 and 5 pixels).
bool CLoadImageFile::Fail(int nStep, std::string strMessage)
{
    ReportError("CLoadImageFile line %d, Error = %s", nStep, strMessage.c_str());
    m_strLastError = std::move(strMessage);
    return false;
}

// The resource bytes are not copied: m_svImage views the program's own data for as long as it is
// loaded.
bool CLoadImageFile::LoadFromResource(unsigned nResourceId)
{
    m_strFileName.clear();
    ReleaseDecoder();
    const unsigned char* pData = nullptr;
    size_t nSize = 0;
    const std::string_view sv = FindJpgResource(nResourceId, &pData, &nSize)
                                    ? std::string_view(reinterpret_cast<const char*>(pData), nSize)
                                    : std::string_view();
    std::string strError;
    gfx::ImageInfo info;
    // An empty view covers both a missing resource and a zero-length one; an error from
    // ReadImageInfo gets a full stop appended.
    if (sv.empty())
        strError = "The specified resource name cannot be found in the image file.";
    else if (!gfx::ReadImageInfo(sv, info, &strError))
        strError += ".";
    if (!strError.empty()) {
        m_bLastOk = false;
        return Fail(1, Printf("Failed to load resource x%08X - %s", nResourceId, strError.c_str()));
    }
    // m_nLoads counts successful reads only, so a cached hit in LoadFromFile does not raise it.
    m_svImage = sv;
    m_nWidth = info.width;
    m_nHeight = info.height;
    m_bLoaded = m_bLastOk = true;
    ++m_nLoads;
    return true;
}

bool CLoadImageFile::LoadFromFile(const std::filesystem::path& path)
{
    // The cache hit needs the same path, a successful last load and an image not since released or
    // taken. Only then does the method return without reading.
    if (path == m_strFileName && m_bLastOk && m_bLoaded) return true;
    // The path is recorded even if the read fails; m_bLastOk is false then, so retrying the same
    // path reads the file again.
    m_strFileName = path;
    ReleaseDecoder();
    std::string strError;
    ReadImageBytes(path, m_strBytes, strError);
    gfx::ImageInfo info;
    if (strError.empty() && !gfx::ReadImageInfo(m_strBytes, info, &strError)) strError += ".";
    if (!strError.empty()) {
        m_strBytes.clear();
        m_bLastOk = false;
        return Fail(2, Printf("Failed to load file '%s' - %s", path.c_str(), strError.c_str()));
    }
    // A view into m_strBytes. ReleaseDecoder and TakeEncoded reset the two together, which keeps
    // the view from dangling.
    m_svImage = m_strBytes;
    m_nWidth = info.width;
    m_nHeight = info.height;
    m_bLoaded = m_bLastOk = true;
    ++m_nLoads;
    return true;
}

bool CLoadImageFile::CreateBitmap(const gfx::CRenderTarget& target, gfx::CBitmap& bitmap, bool bTwoToOne,
                                  uint32_t nMaxWidth)
{
    // Example: nMax 16384, a 21600 x 10800 map and nMaxWidth 4096 decode at 4096 x 2048, with the
    // 16384 x 8192 size passed alongside.
    const uint32_t nMax = target.GetMaximumBitmapSize();
    const ImageBitmapSize size = CalcImageBitmapSize(m_nWidth, m_nHeight, nMax, bTwoToOne);
    const gfx::SizeU sizeDecode = NarrowedSize({size.nWidth, size.nHeight}, nMaxWidth);
    // This text is only used when nothing is loaded, because DecodeImage then never runs.
    std::string strError = "No image is loaded";
    gfx::CBitmap result;
    if (m_bLoaded)
        result = gfx::DecodeImage(m_svImage, sizeDecode.width, sizeDecode.height, &strError,
                                  gfx::Interpolation::HighQualityCubic, {size.nWidth, size.nHeight});
    if (!result) {
        // The sizes of the message: the chosen size when the image was
        // scaled to 2:1, otherwise the target's limits.
        const bool bEven = bTwoToOne && size.bScaled && !(m_nWidth > nMax || m_nHeight > nMax / 2);
        return Fail(3, Printf("Failed to create a bitmap from '%s' - %s.\n\nThe selected image size is (%u x %u), "
                              "the display maximum bitmap size (%u x %u)",
                              m_strFileName.c_str(), strError.c_str(), m_nWidth, m_nHeight, bEven ? size.nWidth : nMax,
                              bEven ? size.nHeight : nMax / 2));
    }
    // The caller's bitmap is only replaced on success.
    bitmap = std::move(result);
    return true;
}

std::vector<uint32_t> CLoadImageFile::CopyPixels(uint32_t nWidth, uint32_t nHeight)
{
    std::vector<uint32_t> pixels;
    // Zero sizes are refused like a missing image, so no empty buffer is ever decoded.
    if (!m_bLoaded || nWidth == 0 || nHeight == 0) {
        Fail(4, "No image is loaded");
        return pixels;
    }
    std::string strError;
    gfx::CBitmap bmp = gfx::DecodeImage(m_svImage, nWidth, nHeight, &strError, gfx::Interpolation::NearestNeighbor);
    if (!bmp) {
        Fail(5, strError);
        return pixels;
    }
    // Copies nWidth * nHeight words; the size_t product avoids 32-bit overflow for large sizes.
    pixels.assign(bmp.Pixels(), bmp.Pixels() + size_t(nWidth) * nHeight);
    return pixels;
}

CLoadImageFile::CEncoded CLoadImageFile::TakeEncoded()
{
    CEncoded encoded;
    if (!m_bLoaded) return encoded;
    // A file load: the string is moved into the shared owner, and the view is taken from *pOwner
    // after the move. Moving a std::string can relocate short contents, so the old m_svImage could
    // point at freed storage.
    if (m_svImage.data() == m_strBytes.data()) {
        auto pOwner = std::make_shared<const std::string>(std::move(m_strBytes));
        encoded.svImage = *pOwner;
        encoded.pOwner = std::move(pOwner);
    } else {
        encoded.svImage = m_svImage;
    }
    ReleaseDecoder();
    return encoded;
}

// shrink_to_fit hands the file buffer back instead of keeping its capacity. m_bLastOk and
// m_strFileName are kept, but m_bLoaded = false defeats LoadFromFile's cache check.
void CLoadImageFile::ReleaseDecoder()
{
    m_bLoaded = false;
    m_svImage = {};
    m_strBytes.clear();
    m_strBytes.shrink_to_fit();
}
