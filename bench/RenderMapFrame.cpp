// Renders one frame of the map to a PNG file, so that the whole process can
// be timed beside other renderers:
//
//   render_map_frame WIDTH HEIGHT UTC OUTPUT.png
//
// UTC is seconds since 1970 or "YYYY-MM-DDTHH:MM[:SS][Z]". The map shows the
// night shading with the city lights and the greylines, centred on the Sun.
// The window draws a single frame: each picture of its passes goes as soon
// as the next stage has drawn it, and the last pass draws straight onto the
// output surface.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "mapwnd/LiveMapOptions.h"
#include "core/AtomicFile.h"
#include "core/Options.h"
#include "mapwnd/TerravaneWnd.h"
#include "platform/gfx/PassiveWait.h"
#include "platform/gfx/RenderTarget.h"

namespace {

class CFixedClock : public IMapWndHost {
public:
    int64_t m_t = 0;
    int64_t GetCurrentTime() const override { return m_t; }
};

bool ParseUtc(const char* psz, int64_t& t)
{
    char* pEnd = nullptr;
    const long long n = std::strtoll(psz, &pEnd, 10);
    if (pEnd && *pEnd == '\0' && pEnd != psz) {
        t = n;
        return true;
    }
    std::tm tm{};
    int nSec = 0;
    const int nRead =
        std::sscanf(psz, "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &nSec);
    if (nRead < 5) return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_sec = nRead == 6 ? nSec : 0;
    t = static_cast<int64_t>(timegm(&tm));
    return true;
}

// Grows the heap by about nBytes at once and asks for huge pages there: the
// page faults of the pictures' memory, first touched while they are drawn,
// were a third of the process's time, and a huge page is one fault for 512
// small ones. Freed again at once, the room stays at the top of the heap
// (below the trim threshold) for the pictures to take; untouched, it takes
// no memory. Where the system gives no huge pages nothing changes.
void ReserveHeap(size_t nBytes)
{
    constexpr size_t kChunk = size_t(16) << 20, kHuge = size_t(2) << 20;
    std::vector<char*> apChunks;
    for (size_t n = 0; n < nBytes; n += kChunk)
        if (char* p = static_cast<char*>(std::malloc(kChunk))) apChunks.push_back(p);
    if (!apChunks.empty()) {
        // The chunks follow one another at the top of the heap.
        const uintptr_t a = (reinterpret_cast<uintptr_t>(apChunks.front()) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t b = (reinterpret_cast<uintptr_t>(apChunks.back()) + kChunk) & ~(kHuge - 1);
        if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);
    }
    for (char* p : apChunks)
        std::free(p);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT UTC OUTPUT.png\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    CFixedClock clock;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || !ParseUtc(argv[3], clock.m_t)) {
        std::fprintf(stderr, "%s: bad size or time\n", argv[0]);
        return 2;
    }
    // One frame in one process: the pixel memory a stage frees is taken
    // again by the next from the heap, instead of going back to the system
    // and being faulted in afresh (the decode threads share the heap too).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_ARENA_MAX, 1);
    // The pictures at their most: the two maps and three frames' worth of
    // passes and output.
    ReserveHeap(size_t(w) * size_t(h) * 4 * 5);
    const auto t0 = std::chrono::steady_clock::now();
    gfx::CBitmap surface = gfx::CBitmap::Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    if (!surface) {
        std::fprintf(stderr, "%s: no memory for %d x %d\n", argv[0], w, h);
        return 1;
    }
    {
        // The window and its cached passes go before the file is written:
        // only the finished frame is kept for the encoder.
        COptions options;
        SetLiveMapOptions(options, true);
        CTerravaneWnd wnd(options, &clock);
        wnd.SetImageFolder(TV_PROGRAM_DIR);
        wnd.SetSingleFrame(true);
        gfx::CRenderTarget rt(surface);
        rt.BeginDraw();
        wnd.OnDraw2D(rt);
        rt.EndDraw();
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::string strError;
    // The frame is opaque: RGB, quickly compressed, written as it is made
    // (the file is not held whole).
    if (!WriteFileAtomic(
            argv[4], [&surface](const FileWriteFn& fnWrite) { return gfx::EncodeOpaquePng(surface, 3, fnWrite); },
            &strError)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], strError.c_str());
        return 1;
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("rendered %d x %d in %.1f ms, peak memory %.1f MB\n", w, h,
                std::chrono::duration<double, std::milli>(t1 - t0).count(), ru.ru_maxrss / 1024.0);
    return 0;
}
