// PNG files of opaque pictures: three bytes a pixel and a zlib level chosen
// by the caller, instead of Cairo's writer (four bytes a pixel, default
// level), for frames that are written often or timed.
//
// Every row is filtered by its left neighbour and compressed with run-length
// matches only: for a map frame three times quicker than trying every filter
// with full matching, and smaller too. Run-length matches reach back one
// pixel at most, so bands of rows compress on threads of their own into
// pieces of one zlib stream (each band but the last ends on a byte with a
// sync flush) with nothing lost between them.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Parallel.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace gfx {

namespace {

// Compressing a pixel costs far more than copying one: bands pay for their
// threads from a quarter of a million pixels.
constexpr size_t kMinParallelPixels = 250'000;

void AppendU32(std::string& out, uint32_t n)
{
    const char ab[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out.append(ab, 4);
}

// A chunk handed to fnWrite: the length, the type, the data (given in
// pieces) and the CRC of type and data.
bool WriteChunk(const std::function<bool(std::string_view)>& fnWrite, const char* pszType,
                std::initializer_list<std::string_view> data)
{
    size_t nLength = 0;
    uLong nCrc = crc32_z(0L, reinterpret_cast<const Bytef*>(pszType), 4);
    for (std::string_view sv : data) {
        nLength += sv.size();
        // (An empty piece may have no data: zlib takes a null buffer as a
        // request for the initial value.)
        if (!sv.empty()) nCrc = crc32_z(nCrc, reinterpret_cast<const Bytef*>(sv.data()), sv.size());
    }
    std::string strHead, strCrc;
    AppendU32(strHead, uint32_t(nLength));
    strHead.append(pszType, 4);
    AppendU32(strCrc, uint32_t(nCrc));
    if (!fnWrite(strHead)) return false;
    for (std::string_view sv : data)
        if (!sv.empty() && !fnWrite(sv)) return false;
    return fnWrite(strCrc);
}

// One band of rows compressed as raw deflate data, with the Adler-32 of its
// filtered bytes.
struct CBand {
    std::unique_ptr<Bytef[]> pData;
    size_t nSize = 0;
    uLong nAdler = 1;
    size_t nRawBytes = 0;
    bool bOk = false;
};

void CompressBand(const uint32_t* pPixels, uint32_t nWidth, uint32_t y0, uint32_t y1, int nLevel, bool bLast,
                  CBand& band)
{
    z_stream z{};
    if (deflateInit2(&z, nLevel, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
    std::vector<Bytef> row(size_t(nWidth) * 3 + 1);
    band.nRawBytes = row.size() * (y1 - y0);
    // Room for half the band (a map frame compresses to about a third; a
    // band that needs more grows): a room for all of it, though its unwritten
    // pages take no memory, would not fit where a frame's freed pictures were.
    size_t nCapacity = std::min<size_t>(deflateBound(&z, band.nRawBytes), band.nRawBytes / 2) + 64;
    band.pData.reset(new Bytef[nCapacity]);
    z.next_out = band.pData.get();
    z.avail_out = uInt(std::min<size_t>(nCapacity, UINT32_MAX));
    bool bOk = true;
    for (uint32_t y = y0; y < y1 && bOk; ++y) {
        const uint32_t* p = pPixels + size_t(y) * nWidth;
        row[0] = 1; // the left-neighbour filter
        uint32_t nPrev = 0;
        for (uint32_t x = 0; x < nWidth; ++x) {
            // Premultiplied words of an opaque picture: the colour bytes as they are.
            const uint32_t v = p[x];
            row[1 + 3 * x] = Bytef((v >> 16) - (nPrev >> 16));
            row[2 + 3 * x] = Bytef((v >> 8) - (nPrev >> 8));
            row[3 + 3 * x] = Bytef(v - nPrev);
            nPrev = v;
        }
        band.nAdler = adler32_z(band.nAdler, row.data(), row.size());
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        const int nFlush = y + 1 < y1 ? Z_NO_FLUSH : bLast ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (z.avail_out == 0) { // not expected within the bound: grow
                const size_t nUsed = z.total_out;
                std::unique_ptr<Bytef[]> pMore(new Bytef[nCapacity * 2]);
                std::copy(band.pData.get(), band.pData.get() + nUsed, pMore.get());
                band.pData = std::move(pMore);
                nCapacity *= 2;
                z.next_out = band.pData.get() + nUsed;
                z.avail_out = uInt(std::min<size_t>(nCapacity - nUsed, UINT32_MAX));
            }
            const int r = deflate(&z, nFlush);
            if (r == Z_STREAM_ERROR) {
                bOk = false;
                break;
            }
            if (nFlush == Z_FINISH ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
        }
    }
    band.nSize = z.total_out;
    band.bOk = bOk;
    deflateEnd(&z);
}

} // namespace

bool EncodeOpaquePng(const CBitmap& bitmap, int nZlibLevel, const std::function<bool(std::string_view)>& fnWrite)
{
    if (!bitmap) return false;
    const SizeU size = bitmap.GetPixelSize();
    const int nLevel = std::clamp(nZlibLevel, 0, 9);
    const uint32_t* pPixels = bitmap.Pixels();
    const size_t nPixels = size_t(size.width) * size.height;
    const int nBands = std::clamp(ParallelThreads(nPixels, kMinParallelPixels), 1, int(size.height));
    std::vector<CBand> aBands(static_cast<size_t>(nBands));
#pragma omp parallel for schedule(static, 1) num_threads(nBands) if (nBands > 1)
    for (int i = 0; i < nBands; ++i) {
        const uint32_t y0 = uint32_t(uint64_t(size.height) * i / nBands);
        const uint32_t y1 = uint32_t(uint64_t(size.height) * (i + 1) / nBands);
        CompressBand(pPixels, size.width, y0, y1, nLevel, i + 1 == nBands, aBands[size_t(i)]);
    }
    uLong nAdler = 1;
    for (const CBand& band : aBands) {
        if (!band.bOk) return false;
        nAdler = adler32_combine(nAdler, band.nAdler, z_off_t(band.nRawBytes));
    }

    // The chunks go to fnWrite as they are made; each band as it stands.
    std::string strHeader;
    AppendU32(strHeader, size.width);
    AppendU32(strHeader, size.height);
    // 8 bits a sample, RGB, deflate, adaptive filtering, no interlace.
    strHeader.append({char(8), char(2), char(0), char(0), char(0)});
    if (!fnWrite(std::string_view("\x89PNG\r\n\x1a\n", 8)) || !WriteChunk(fnWrite, "IHDR", {strHeader}))
        return false;
    // The zlib stream: its header (32 KiB window, no dictionary), the bands,
    // the Adler-32 of all filtered bytes; one data chunk a band.
    const std::string_view svZlibHeader("\x78\x01", 2);
    std::string strAdler;
    AppendU32(strAdler, uint32_t(nAdler));
    for (size_t i = 0; i < aBands.size(); ++i) {
        const std::string_view svBand(reinterpret_cast<const char*>(aBands[i].pData.get()), aBands[i].nSize);
        if (!WriteChunk(fnWrite, "IDAT",
                        {i == 0 ? svZlibHeader : std::string_view(), svBand,
                         i + 1 == aBands.size() ? std::string_view(strAdler) : std::string_view()}))
            return false;
        aBands[i].pData.reset();
    }
    return WriteChunk(fnWrite, "IEND", {});
}

std::string EncodeOpaquePng(const CBitmap& bitmap, int nZlibLevel)
{
    std::string strOut;
    if (!EncodeOpaquePng(bitmap, nZlibLevel, [&strOut](std::string_view sv) {
            strOut.append(sv);
            return true;
        }))
        return {};
    return strOut;
}

} // namespace gfx
