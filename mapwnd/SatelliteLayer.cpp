#include "mapwnd/SatelliteLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "astro/SatelliteDefnList.h"
#include "core/AppLog.h"
#include "core/GeoMath.h"
#include "core/MyString.h"
#include "core/Numbers.h"
#include "core/Options.h"
#include "mapwnd/LayerSignature.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/PixelOver.h"

namespace {

using geo::kPi;
constexpr int kSamples = CSatelliteDefn::kFootprintPoints; // 1440, plus the closing point
const char* const kDegree = "\xC2\xB0";
constexpr float kLineTolerance = 0.1f; // pixels off the exact line, for lines drawn into pixels

gfx::ColorF Grey(unsigned nRgb, int nAlpha)
{
    return gfx::ColorFromRGB((nRgb >> 16) & 0xFF, (nRgb >> 8) & 0xFF, nRgb & 0xFF, nAlpha);
}

// Characters of a UTF-8 text (the degree sign is one).
size_t CharCount(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The closed figure through the points, winding fill.
void FillOutline(gfx::CRenderTarget& rt, const gfx::CBrush& brush, const std::vector<gfx::PointF>& pts)
{
    if (pts.size() < 2) return;
    gfx::CPathGeometry g;
    g.SetFillMode(gfx::FillMode::Winding);
    g.BeginFigure(pts[0], gfx::FigureBegin::Filled);
    g.AddLines(pts.data() + 1, pts.size() - 1);
    g.EndFigure(gfx::FigureEnd::Closed);
    // The outline covers the edge: the fill needs no antialiasing (several
    // times faster for large footprints).
    const gfx::AntialiasMode eMode = rt.GetAntialiasMode();
    rt.SetAntialiasMode(gfx::AntialiasMode::Aliased);
    rt.FillGeometry(g, brush);
    rt.SetAntialiasMode(eMode);
}

// Clears the rectangle's pixels.
void ClearPixels(const gfx::PixelBuffer& px, const gfx::PixelRect& rc)
{
    const int x0 = std::max(rc.left, 0), x1 = std::min(rc.right, px.nWidth);
    const int y0 = std::max(rc.top, 0), y1 = std::min(rc.bottom, px.nHeight);
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y)
        std::memset(px.pPixels + static_cast<size_t>(y) * static_cast<size_t>(px.nStride) + x0, 0,
                    static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
}

// The smallest rectangle that holds every pixel within rcIn that is not
// transparent (empty for none).
gfx::PixelRect DrawnPixels(const gfx::PixelBuffer& px, const gfx::PixelRect& rcIn)
{
    const int nLeft = std::max(rcIn.left, 0), nRight = std::min(rcIn.right, px.nWidth);
    gfx::PixelRect rc{px.nWidth, px.nHeight, 0, 0};
    for (int y = std::max(rcIn.top, 0); y < std::min(rcIn.bottom, px.nHeight) && nLeft < nRight; ++y) {
        const uint32_t* pRow = px.pPixels + static_cast<size_t>(y) * static_cast<size_t>(px.nStride);
        // Eight pixels at a time to the first one drawn.
        constexpr int kBlock = 8;
        int x0 = nLeft;
        for (; x0 + kBlock <= nRight; x0 += kBlock) {
            uint32_t n = 0;
            for (int k = 0; k < kBlock; ++k)
                n |= pRow[x0 + k];
            if (n != 0) break;
        }
        while (x0 < nRight && pRow[x0] == 0)
            ++x0;
        if (x0 == nRight) continue;
        int x1 = nRight;
        while (pRow[x1 - 1] == 0)
            --x1;
        rc.left = std::min(rc.left, x0);
        rc.right = std::max(rc.right, x1);
        rc.top = std::min(rc.top, y);
        rc.bottom = y + 1;
    }
    if (rc.left >= rc.right) return {};
    return rc;
}

// The smallest rectangle that holds both (either may be empty).
gfx::PixelRect Union(const gfx::PixelRect& a, const gfx::PixelRect& b)
{
    if (a.left >= a.right || a.top >= a.bottom) return b;
    if (b.left >= b.right || b.top >= b.bottom) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

void AppendDashes(const gfx::PointF* pts, size_t nCount, float fOn, float fOff, std::vector<gfx::PointF>& out)
{
    if (nCount < 2 || !(fOn > 0.f) || !(fOff >= 0.f)) return;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    bool bOn = true;
    float fLeft = fOn; // of the current dash or gap
    if (!out.empty()) out.push_back({kNaN, kNaN});
    out.push_back(pts[0]);
    for (size_t i = 1; i < nCount; ++i) {
        const gfx::PointF a = pts[i - 1], b = pts[i];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float fLen = std::sqrt(dx * dx + dy * dy);
        float fAt = 0.f; // along this segment
        while (fLen - fAt > fLeft) {
            fAt += fLeft;
            const gfx::PointF pt{a.x + dx * (fAt / fLen), a.y + dy * (fAt / fLen)};
            if (bOn) {
                out.push_back(pt);
                out.push_back({kNaN, kNaN});
            } else {
                out.push_back(pt);
            }
            bOn = !bOn;
            fLeft = bOn ? fOn : fOff;
        }
        fLeft -= fLen - fAt;
        if (bOn) out.push_back(b);
    }
}

namespace {

struct CLatLon {
    double dLat, dLon;
};

// One part of a footprint that straddles the 180th meridian when zoomed:
// samples on the boundary are thinned to the ends of each run with a few
// points between them.
std::vector<CLatLon> RebuildPart(const std::vector<CLatLon>& pts, double dBoundary)
{
    auto on = [&](int i) { return pts[static_cast<size_t>(i)].dLon == dBoundary; };
    std::vector<CLatLon> out;
    bool bAllOn = true;
    for (int i = 0; i < kSamples && bAllOn; ++i)
        bAllOn = on(i);
    if (bAllOn) {
        out.push_back(pts[kSamples]);
        return out;
    }
    int nStart = 0;
    if (on(0))
        while (nStart + 1 < kSamples && on(nStart + 1))
            ++nStart;
    int i = nStart;
    while (i < kSamples) {
        if (!on(i)) {
            out.push_back(pts[static_cast<size_t>(i)]);
            ++i;
            continue;
        }
        int j = i;
        while (j < kSamples && on(j))
            ++j;
        const int nLast = j - 1;
        out.push_back(pts[static_cast<size_t>(i)]);
        if (nLast > i) {
            const int nLeft = nLast - i - 1;
            const int k = nLeft / 5;
            const double dLatA = pts[static_cast<size_t>(i)].dLat, dLatB = pts[static_cast<size_t>(nLast)].dLat;
            for (int m = 1; m <= k; ++m)
                out.push_back({dLatA + (dLatB - dLatA) * m / (k + 1), dBoundary});
            out.push_back(pts[static_cast<size_t>(nLast)]);
        }
        i = j;
    }
    if (!(on(kSamples) && out.back().dLon == dBoundary)) out.push_back(pts[kSamples]);
    return out;
}

} // namespace

// The lines and fills of a paint waiting for the pixels, with what is drawn
// through the target between them, done when the paint ends or draws
// something else through the target. Each line and fill is turned into runs
// of pixels as soon as it comes, by the worker thread while this one goes on
// with the paint (this one takes those left when the work is run); then the
// picture is drawn block by block, every op in order on each block while it
// is in cache. What goes through the target touches only its own rectangle:
// those parts of the picture are drawn by this thread with the target's ops
// in their places; the other blocks by either thread, taken by whichever is
// free. The worker thread starts with the first op and waits (spinning a
// little, then sleeping) when there is nothing to take; a worker still
// waking up leaves the work to this thread and is not waited for.
class CSatelliteLayer::CPixelWork {
public:
    CPixelWork() : m_apSlots(kMaxOps) {}
    ~CPixelWork()
    {
        if (!m_thread.joinable()) return;
        {
            std::lock_guard lock(m_mutex);
            m_bQuit = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }
    bool Empty() const { return m_nOps == 0; }
    // No room for another op: the work must be run first.
    bool Full() const { return m_nOps == kMaxOps; }
    // The buffer and rectangle the lines and fills that follow go into.
    void SetPixels(const gfx::PixelBuffer& px, const gfx::PixelRect& rc)
    {
        m_nRecordWidth = px.nWidth;
        m_nRecordHeight = px.nHeight;
        m_rcRecord = {std::max(rc.left, 0), std::max(rc.top, 0), std::min(rc.right, px.nWidth),
                      std::min(rc.bottom, px.nHeight)};
    }
    void AddLine(const gfx::PointF* pts, size_t n, float fWidth, uint32_t nColour, int nTimes)
    {
        CSlot& slot = NewSlot({COp::Line, fWidth, nColour, nTimes});
        slot.aPoints.assign(pts, pts + n);
        // A long line is turned into runs in two halves of its rows, which
        // the threads may take at once.
        if (n >= kSplitPoints) {
            float y0 = std::numeric_limits<float>::infinity(), y1 = -y0;
            for (size_t i = 0; i < n; ++i)
                if (std::isfinite(pts[i].x) && std::isfinite(pts[i].y)) {
                    y0 = std::min(y0, pts[i].y);
                    y1 = std::max(y1, pts[i].y);
                }
            if (y0 < y1) slot.nSplitRow = static_cast<int>(std::clamp(0.5f * (y0 + y1), -1.0e9f, 1.0e9f));
        }
        Publish();
    }
    void AddFill(const gfx::PointF* pts, size_t n, uint32_t nColour)
    {
        CSlot& slot = NewSlot({COp::Fill, 0.f, nColour, 1});
        slot.aPoints.assign(pts, pts + n);
        Publish();
    }
    // Clears the rectangle's pixels.
    void AddClear(const gfx::PixelRect& rc)
    {
        NewSlot({COp::Clear, 0.f, 0, 1, rc});
        Publish(false);
    }
    // A picture of the target's size laid over it.
    void AddPicture(const gfx::PixelBuffer& px)
    {
        NewSlot({COp::Picture, 0.f, 0, 1});
        m_picture = px;
        Publish(false);
    }
    // Something drawn through the target that touches no pixel outside the
    // rectangle (DIPs at one pixel per DIP).
    void AddTarget(const gfx::RectF& rc, std::function<void()> fnDraw)
    {
        CSlot& slot = NewSlot({COp::Target, 0.f, 0, 1, gfx::PixelRectOf(rc)});
        slot.fnDraw = std::move(fnDraw);
        Publish(false);
    }
    // The next Run lays each part of the picture it draws into, once drawn,
    // over px (a buffer of the same size), and finds the part of the
    // picture that is not transparent within its rectangle.
    void LayOnto(const gfx::PixelBuffer& px) { m_layOnto = px; }
    // After a Run: whether it laid the picture over the buffer of LayOnto,
    // and the part of its rectangle drawn.
    bool Laid(gfx::PixelRect& rcDrawn) const
    {
        rcDrawn = m_rcLaidDrawn;
        return m_bLaid;
    }
    // The picture was drawn or cleared some other way: what the last run
    // drew no longer bounds it.
    void ForgetDrawn() { m_bDrawnTiles = false; }
    // Draws what waits into px within rc (the rectangle of SetPixels when
    // there are lines or fills), drawing through rt in between, and forgets
    // it.
    void Run(const gfx::PixelBuffer& px, const gfx::PixelRect& rc, gfx::CRenderTarget* pTarget)
    {
        m_bLaid = false;
        if (m_layOnto.pPixels &&
            (m_layOnto.nWidth != px.nWidth || m_layOnto.nHeight != px.nHeight || m_layOnto.pPixels == px.pPixels))
            m_layOnto = {};
        if (m_nOps == 0) {
            m_layOnto = {};
            return;
        }
        m_px = px;
        m_rc = {std::max(rc.left, 0), std::max(rc.top, 0), std::min(rc.right, px.nWidth),
                std::min(rc.bottom, px.nHeight)};
        m_pTarget = pTarget;
        // The ops the worker has not taken, then the worker's.
        for (int n; (n = ClaimRecord()) >= 0;) {
            Record(0, static_cast<size_t>(n));
            m_nRecorded.fetch_add(1, std::memory_order_release);
        }
        while (m_nRecorded.load(std::memory_order_acquire) != kHalves * m_nOps)
            std::this_thread::yield();
        if (m_rc.left < m_rc.right && m_rc.top < m_rc.bottom) {
            Plan();
            PlanTiles(px);
            m_arcDrawn[0] = m_arcDrawn[1] = {};
            if (StartWorker() && m_aBlocks.size() <= kItemMask) {
                const std::uint32_t nBatch = ++m_nBatch;
                m_nClaim.store(ClaimWord(nBatch, static_cast<unsigned>(m_aBlocks.size())), std::memory_order_release);
                m_nGo.store(nBatch, std::memory_order_seq_cst);
                Wake();
                // What goes through the target on this thread (the one that
                // uses the target and its texts), the blocks on either.
                RunTargetParts();
                unsigned nMine = 0;
                for (int n; (n = Claim(nBatch)) >= 0; ++nMine)
                    RunBlock(0, m_aBlocks[static_cast<size_t>(n)]);
                // The blocks the worker took are all it can still be drawing.
                m_nWorkerBlocks += static_cast<unsigned>(m_aBlocks.size()) - nMine;
                while (m_nFinished.load(std::memory_order_acquire) != m_nWorkerBlocks)
                    std::this_thread::yield();
            } else {
                RunTargetParts();
                for (const CBlock& block : m_aBlocks)
                    RunBlock(0, block);
            }
            m_bLaid = m_layOnto.pPixels != nullptr;
            m_rcLaidDrawn = Union(m_arcDrawn[0], m_arcDrawn[1]);
            // A run that cleared and laid the whole picture leaves all that is
            // not transparent in its tiles; after any other the tiles are not
            // known.
            m_bDrawnTiles = m_bClears && m_bLaid;
            if (m_bDrawnTiles) {
                std::swap(m_anDrawnTiles, m_anTiles);
                m_tilesPx = px;
            }
        } else {
            m_bDrawnTiles = false;
            // Nothing of the pixels to draw: what goes through the target only.
            for (size_t i = 0; i < m_nOps; ++i)
                if (Op(i).eKind == COp::Target) DrawTarget(i);
        }
        m_layOnto = {};
        // The next ops begin a new generation.
        for (size_t i = 0; i < m_nOps; ++i)
            m_apSlots[i]->fnDraw = nullptr;
        m_nOps = 0;
        m_nRecorded.store(0, std::memory_order_relaxed);
        ++m_nGeneration;
        m_nRecordClaim.store(ClaimWord(m_nGeneration, 0), std::memory_order_release);
        m_nPublished.store(ClaimWord(m_nGeneration, 0), std::memory_order_release);
    }

private:
    struct COp {
        enum EKind { Line, Fill, Picture, Clear, Target } eKind;
        float fWidth;
        uint32_t nColour;
        int nTimes;
        gfx::PixelRect rc{}; // of a clear; a target op's pixels
    };
    struct CSlot {
        COp op;
        std::vector<gfx::PointF> aPoints;
        std::function<void()> fnDraw;
        int nWidth = 0, nHeight = 0; // the buffer's, and
        gfx::PixelRect rcClip;       // the rectangle of its runs
        // Its runs of pixels: the rows above nSplitRow, and the others.
        int nSplitRow = std::numeric_limits<int>::max();
        gfx::SpanLayer aLayers[2];
        // Each layer's rows (empty: nRowEnd <= nRowBegin) and, for each band
        // of kBlockRows rows from the band of nRowBegin on, its first run
        // in that band or below.
        struct CIndex {
            int nRowBegin = 0, nRowEnd = 0;
            std::vector<uint32_t> anBand;
            std::vector<std::uint64_t> anTiles; // the tiles its runs touch in each band
        } aIndex[2];
    };
    // The blocks either thread draws: a band's pieces that no target op
    // touches, strip by strip (rows y0 .. y1 - 1).
    struct CBlock {
        size_t nBand;
        int y0, y1;
        uint32_t nFirst, nEnd; // its pieces
    };
    // Each op is two items to turn into runs: its rows above its split row,
    // and the others (none for an op that is not split).
    static constexpr size_t kHalves = 2;
    static constexpr size_t kSplitPoints = 64;
    static constexpr size_t kMaxOps = 4096;
    static constexpr int kBlockRows = 32;

    const COp& Op(size_t i) const { return m_apSlots[i]->op; }
    CSlot& NewSlot(const COp& op)
    {
        std::unique_ptr<CSlot>& pSlot = m_apSlots[m_nOps];
        if (!pSlot) pSlot = std::make_unique<CSlot>();
        pSlot->op = op;
        pSlot->nWidth = m_nRecordWidth;
        pSlot->nHeight = m_nRecordHeight;
        pSlot->rcClip = m_rcRecord;
        pSlot->nSplitRow = std::numeric_limits<int>::max();
        ++m_nOps;
        return *pSlot;
    }
    // Hands the ops added so far to the worker, waking it for a line or a
    // fill (the other ops have nothing to turn into runs).
    void Publish(bool bWake = true)
    {
        m_nPublished.store(ClaimWord(m_nGeneration, static_cast<unsigned>(kHalves * m_nOps)),
                           std::memory_order_seq_cst);
        if (bWake && StartWorker()) Wake();
    }
    void Wake()
    {
        if (!m_bAsleep.load(std::memory_order_seq_cst)) return;
        std::lock_guard lock(m_mutex);
        m_cv.notify_one();
    }
    bool StartWorker()
    {
        if (m_thread.joinable()) return true;
        if (m_bNoWorker || std::thread::hardware_concurrency() < 2) return false;
        try {
            m_thread = std::thread([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            m_bNoWorker = true;
            return false;
        }
        return true;
    }
    // Something for the worker: an op not taken, or blocks of a new batch.
    bool HasWork(std::uint32_t nSeen) const
    {
        // Sequentially consistent with the stores before Wake: either the
        // worker sees the new work or the other thread sees it asleep.
        const std::uint64_t nPublished = m_nPublished.load(std::memory_order_seq_cst);
        const std::uint64_t nClaimed = m_nRecordClaim.load(std::memory_order_seq_cst);
        return m_nGo.load(std::memory_order_seq_cst) != nSeen ||
               ((nPublished >> (2 * kItemBits)) == (nClaimed >> (2 * kItemBits)) &&
                ((nPublished >> kItemBits) & kItemMask) > (nClaimed & kItemMask));
    }
    void WorkerLoop()
    {
        std::uint32_t nSeen = 0;
        for (;;) {
            // Within a paint the next op follows within a fraction of a
            // millisecond: waiting that long awake saves the wake-ups.
            const auto tUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
            while (!HasWork(nSeen) && std::chrono::steady_clock::now() < tUntil)
                std::this_thread::yield();
            if (!HasWork(nSeen)) {
                std::unique_lock lock(m_mutex);
                m_bAsleep.store(true, std::memory_order_seq_cst);
                m_cv.wait(lock, [&] { return m_bQuit || HasWork(nSeen); });
                m_bAsleep.store(false, std::memory_order_relaxed);
                if (m_bQuit) return;
            }
            for (int n; (n = ClaimRecord()) >= 0;) {
                Record(1, static_cast<size_t>(n));
                m_nRecorded.fetch_add(1, std::memory_order_release);
            }
            const std::uint32_t nBatch = m_nGo.load(std::memory_order_acquire);
            if (nBatch != nSeen) {
                nSeen = nBatch;
                for (int n; (n = Claim(nBatch)) >= 0;) {
                    RunBlock(1, m_aBlocks[static_cast<size_t>(n)]);
                    m_nFinished.fetch_add(1, std::memory_order_release);
                }
            }
        }
    }
    // Claim words hold a batch or generation, a number of items and the
    // next item not yet taken.
    static constexpr unsigned kItemBits = 20;
    static constexpr std::uint64_t kItemMask = (std::uint64_t{1} << kItemBits) - 1;
    static std::uint64_t ClaimWord(std::uint32_t nBatch, unsigned nItems)
    {
        return (static_cast<std::uint64_t>(nBatch & 0xFFFFFFu) << (2 * kItemBits)) |
               (static_cast<std::uint64_t>(nItems) << kItemBits);
    }
    // The next block of the batch that neither thread has taken, or -1.
    int Claim(std::uint32_t nBatch)
    {
        std::uint64_t n = m_nClaim.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<std::uint32_t>(n >> (2 * kItemBits)) != (nBatch & 0xFFFFFFu)) return -1;
            const unsigned nItem = static_cast<unsigned>(n & kItemMask);
            if (nItem >= ((n >> kItemBits) & kItemMask)) return -1;
            if (m_nClaim.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                return static_cast<int>(nItem);
        }
    }
    // The next op handed over that neither thread has turned into runs, or
    // -1. (The record claim's middle field stays 0; the published word's
    // holds the number of ops of the same generation.)
    int ClaimRecord()
    {
        const std::uint64_t nPublished = m_nPublished.load(std::memory_order_acquire);
        std::uint64_t n = m_nRecordClaim.load(std::memory_order_acquire);
        for (;;) {
            if ((n >> (2 * kItemBits)) != (nPublished >> (2 * kItemBits))) return -1;
            const unsigned nItem = static_cast<unsigned>(n & kItemMask);
            if (nItem >= ((nPublished >> kItemBits) & kItemMask)) return -1;
            if (m_nRecordClaim.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                return static_cast<int>(nItem);
        }
    }
    // The target's parts (the rectangles of the ops drawn through it, joined
    // where they meet until no two meet) and the rest in blocks of rows cut
    // round them.
    void Plan()
    {
        m_aTargetParts.clear();
        for (size_t i = 0; i < m_nOps; ++i) {
            if (Op(i).eKind != COp::Target) continue;
            const gfx::PixelRect rc = Intersect(Op(i).rc, m_rc);
            if (rc.left < rc.right && rc.top < rc.bottom) m_aTargetParts.push_back(rc);
        }
        for (bool bJoined = true; bJoined;) {
            bJoined = false;
            for (size_t i = 0; i < m_aTargetParts.size(); ++i)
                for (size_t j = i + 1; j < m_aTargetParts.size();) {
                    gfx::PixelRect& a = m_aTargetParts[i];
                    const gfx::PixelRect& b = m_aTargetParts[j];
                    if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) {
                        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                             std::max(a.bottom, b.bottom)};
                        m_aTargetParts.erase(m_aTargetParts.begin() + static_cast<std::ptrdiff_t>(j));
                        bJoined = true;
                    } else {
                        ++j;
                    }
                }
        }
        // Rows cut at every part's top and bottom and every kBlockRows (a
        // picture laid over alone: in eight long runs of rows, which stream
        // through memory the quickest); in each strip the columns outside the
        // parts that cover it.
        bool bPictureOnly = true;
        for (size_t i = 0; i < m_nOps && bPictureOnly; ++i)
            bPictureOnly = Op(i).eKind == COp::Picture;
        // The bands of kBlockRows rows lie on the runs' bands.
        m_anBands.clear();
        if (bPictureOnly) {
            const int nRows = std::max(kBlockRows, (m_rc.bottom - m_rc.top + 7) / 8);
            for (int y = m_rc.top; y < m_rc.bottom; y += nRows)
                m_anBands.push_back(y);
        } else {
            m_anBands.push_back(m_rc.top);
            for (int y = (m_rc.top / kBlockRows + 1) * kBlockRows; y < m_rc.bottom; y += kBlockRows)
                m_anBands.push_back(y);
        }
        m_anBands.push_back(m_rc.bottom);
        m_anCuts = m_anBands;
        for (const gfx::PixelRect& rc : m_aTargetParts) {
            m_anCuts.push_back(rc.top);
            m_anCuts.push_back(rc.bottom);
        }
        std::sort(m_anCuts.begin(), m_anCuts.end());
        m_anCuts.erase(std::unique(m_anCuts.begin(), m_anCuts.end()), m_anCuts.end());
        m_aPieces.clear();
        m_aPartPieces.clear();
        m_aBlocks.clear();
        size_t nBand = 0;
        for (size_t k = 0; k + 1 < m_anCuts.size(); ++k) {
            const int y0 = m_anCuts[k], y1 = m_anCuts[k + 1];
            while (m_anBands[nBand + 1] <= y0)
                ++nBand;
            m_aCovered.clear();
            for (const gfx::PixelRect& rc : m_aTargetParts)
                if (rc.top <= y0 && rc.bottom >= y1) m_aCovered.push_back(rc);
            std::sort(m_aCovered.begin(), m_aCovered.end(),
                      [](const gfx::PixelRect& a, const gfx::PixelRect& b) { return a.left < b.left; });
            const size_t nFirst = m_aPieces.size();
            int x = m_rc.left;
            for (const gfx::PixelRect& rc : m_aCovered) {
                m_aPartPieces.push_back({rc.left, y0, rc.right, y1});
                if (x < rc.left) m_aPieces.push_back({x, y0, rc.left, y1});
                x = std::max(x, rc.right);
            }
            if (x < m_rc.right) m_aPieces.push_back({x, y0, m_rc.right, y1});
            if (m_aPieces.size() == nFirst) continue;
            // A strip of the band: the band's block grows by it.
            if (m_aBlocks.empty() || m_aBlocks.back().nBand != nBand)
                m_aBlocks.push_back({nBand, y0, y1, static_cast<uint32_t>(nFirst), 0});
            m_aBlocks.back().y1 = y1;
            m_aBlocks.back().nEnd = static_cast<uint32_t>(m_aPieces.size());
        }
    }
    static gfx::PixelRect Intersect(const gfx::PixelRect& a, const gfx::PixelRect& b)
    {
        return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    }
    // A line's or a fill's runs of pixels, within one half of its rows
    // (item: the op times kHalves plus the half).
    void Record(int nThread, size_t nItem)
    {
        CSlot& slot = *m_apSlots[nItem / kHalves];
        const size_t nHalf = nItem % kHalves;
        gfx::SpanLayer& layer = slot.aLayers[nHalf];
        layer.Clear();
        typename CSlot::CIndex& index = slot.aIndex[nHalf];
        index.nRowBegin = index.nRowEnd = 0;
        gfx::PixelRect rc = slot.rcClip;
        if (nHalf == 0)
            rc.bottom = std::min(rc.bottom, slot.nSplitRow);
        else
            rc.top = std::max(rc.top, slot.nSplitRow);
        if (rc.top >= rc.bottom) return;
        const std::vector<gfx::PointF>& pts = slot.aPoints;
        if (slot.op.eKind == COp::Line)
            m_aRaster[nThread].DrawPolyline(layer, slot.nWidth, slot.nHeight, pts.data(), pts.size(), slot.op.fWidth,
                                            slot.op.nColour, rc);
        else if (slot.op.eKind == COp::Fill && slot.op.nColour != 0)
            gfx::FillPolygonRuns(slot.nWidth, slot.nHeight, pts.data(), pts.size(), rc, layer.aRuns,
                                 m_aEdges[nThread]);
        if (layer.aRuns.empty()) return;
        // The runs lie within the buffer, in row order.
        index.nRowBegin = layer.aRuns.front().y;
        index.nRowEnd = layer.aRuns.back().y + 1;
        const int nBand0 = index.nRowBegin / kBlockRows, nBands = (index.nRowEnd - 1) / kBlockRows - nBand0 + 1;
        index.anBand.assign(static_cast<size_t>(nBands) + 1, static_cast<uint32_t>(layer.aRuns.size()));
        index.anTiles.assign(static_cast<size_t>(nBands), 0);
        const int nTile = TileWidth(slot.nWidth);
        int nBand = -1;
        for (size_t k = 0; k < layer.aRuns.size(); ++k) {
            const gfx::PixelRun& run = layer.aRuns[k];
            const int b = run.y / kBlockRows - nBand0;
            while (nBand < b)
                index.anBand[static_cast<size_t>(++nBand)] = static_cast<uint32_t>(k);
            if (run.x0 < run.x1) index.anTiles[static_cast<size_t>(b)] |= TileBits(run.x0, run.x1, nTile);
        }
    }
    // The picture is kept in tiles of kBlockRows rows by TileWidth columns
    // (64 tiles at most across): a tile no op draws into stays transparent,
    // and is neither laid over the frame nor cleared at the next paint.
    static int TileWidth(int nWidth) { return std::max(64, (nWidth + 63) / 64); }
    // The tiles that hold columns x0 .. x1 - 1 (x0 < x1, within the width).
    static std::uint64_t TileBits(int x0, int x1, int nTile)
    {
        const int a = x0 / nTile, b = (x1 - 1) / nTile;
        const std::uint64_t nUpTo = b >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (b + 1)) - 1;
        return nUpTo & ~((std::uint64_t{1} << a) - 1);
    }
    // The tiles of a set (one per band of rows) in the rectangle's bands.
    static std::uint64_t TilesIn(const std::vector<std::uint64_t>& anTiles, const gfx::PixelRect& rc)
    {
        std::uint64_t n = 0;
        if (rc.left >= rc.right || rc.top >= rc.bottom) return 0;
        for (int b = rc.top / kBlockRows; b <= (rc.bottom - 1) / kBlockRows && b < static_cast<int>(anTiles.size()); ++b)
            n |= anTiles[static_cast<size_t>(b)];
        return n;
    }
    // fn(part) for each part of the rectangle in a run of the tiles.
    template <class Fn>
    void ForEachTiles(std::uint64_t nTiles, const gfx::PixelRect& rc, Fn&& fn) const
    {
        const int nTile = m_nTileWidth;
        while (nTiles != 0) {
            const int a = __builtin_ctzll(nTiles);
            const std::uint64_t nFrom = nTiles >> a;
            const int nRun = ~nFrom == 0 ? 64 - a : __builtin_ctzll(~nFrom);
            nTiles = a + nRun >= 64 ? 0 : nTiles & ~((std::uint64_t{1} << (a + nRun)) - 1);
            const int x0 = std::max(rc.left, a * nTile), x1 = std::min(rc.right, (a + nRun) * nTile);
            if (x0 < x1) fn(gfx::PixelRect{x0, rc.top, x1, rc.bottom});
        }
    }
    // The tiles this run's ops draw into; whether the run clears the
    // picture first (and so draws all of it).
    void PlanTiles(const gfx::PixelBuffer& px)
    {
        const size_t nBands = static_cast<size_t>((px.nHeight + kBlockRows - 1) / kBlockRows);
        m_nTileWidth = TileWidth(px.nWidth);
        m_anTiles.assign(nBands, 0);
        m_bClears = false;
        for (size_t i = 0; i < m_nOps; ++i) {
            const CSlot& slot = *m_apSlots[i];
            const COp& op = slot.op;
            if (op.eKind == COp::Clear) {
                m_bClears = true;
            } else if (op.eKind == COp::Picture || slot.nWidth != px.nWidth || slot.nHeight != px.nHeight) {
                std::fill(m_anTiles.begin(), m_anTiles.end(), ~std::uint64_t{0});
            } else if (op.eKind == COp::Target) {
                const gfx::PixelRect rc = Intersect(op.rc, m_rc);
                if (rc.left >= rc.right || rc.top >= rc.bottom) continue;
                const std::uint64_t n = TileBits(rc.left, rc.right, m_nTileWidth);
                for (int b = rc.top / kBlockRows; b <= (rc.bottom - 1) / kBlockRows; ++b)
                    m_anTiles[static_cast<size_t>(b)] |= n;
            } else {
                for (const typename CSlot::CIndex& index : slot.aIndex) {
                    if (index.nRowBegin >= index.nRowEnd) continue;
                    const size_t b0 = static_cast<size_t>(index.nRowBegin / kBlockRows);
                    for (size_t k = 0; k < index.anTiles.size(); ++k)
                        m_anTiles[b0 + k] |= index.anTiles[k];
                }
            }
        }
        // The tiles the last run drew, which hold all that is not
        // transparent of the same picture, bound the clear.
        m_bClearTiles = m_bClears && m_bDrawnTiles && m_tilesPx.pPixels == px.pPixels &&
                        m_tilesPx.nWidth == px.nWidth && m_tilesPx.nHeight == px.nHeight &&
                        m_tilesPx.nStride == px.nStride && m_anDrawnTiles.size() == nBands;
    }
    // Every op but the target's on a block that no target op touches.
    void RunBlock(int nThread, const CBlock& block)
    {
        const gfx::PixelRect* pPieces = m_aPieces.data() + block.nFirst;
        const size_t nPieces = block.nEnd - block.nFirst;
        for (size_t i = 0; i < m_nOps; ++i)
            if (Op(i).eKind != COp::Target) DrawOp(i, block.y0, block.y1, pPieces, nPieces);
        for (size_t k = 0; k < nPieces; ++k)
            Lay(nThread, pPieces[k]);
    }
    // An op that is not the target's within pieces of rows y0 .. y1 - 1:
    // strips of rows one after another, each of one piece or more side by
    // side (the same rows, left to right).
    // A strip whose tiles no run of the op touches is passed over.
    void DrawOp(size_t i, int y0, int y1, const gfx::PixelRect* pPieces, size_t nPieces)
    {
        const CSlot& slot = *m_apSlots[i];
        if (slot.op.eKind == COp::Line || slot.op.eKind == COp::Fill) {
            // The runs' tiles are the picture's when they are of its size.
            const bool bTiles = slot.nWidth == m_px.nWidth && slot.nHeight == m_px.nHeight;
            for (size_t nHalf = 0; nHalf < kHalves; ++nHalf)
                DrawRuns(slot.op, slot.aLayers[nHalf], slot.aIndex[nHalf], y0, y1, pPieces, nPieces, bTiles);
            return;
        }
        for (size_t k = 0; k < nPieces; ++k)
            DrawPart(i, pPieces[k]);
    }
    // A part of the picture finished: laid over the other buffer.
    void Lay(int nThread, const gfx::PixelRect& rc)
    {
        if (!m_layOnto.pPixels) return;
        auto lay = [&](const gfx::PixelRect& rcPart) {
            m_arcDrawn[nThread] = Union(m_arcDrawn[nThread], DrawnPixels(m_px, rcPart));
            gfx::BlendPixels(m_layOnto, m_px, rcPart);
        };
        // After a clear only the tiles drawn into can hold anything.
        if (m_bClears)
            ForEachTiles(TilesIn(m_anTiles, rc), rc, lay);
        else
            lay(rc);
    }
    // The target's parts with every op in order (this thread only): an op
    // drawn through the target touches one part only, the others are drawn
    // into all parts at once. Then the target's ops that draw no pixel of
    // the rectangle.
    void RunTargetParts()
    {
        if (!m_aPartPieces.empty()) {
            const int y0 = m_aPartPieces.front().top, y1 = m_aPartPieces.back().bottom;
            for (size_t i = 0; i < m_nOps; ++i) {
                const CSlot& slot = *m_apSlots[i];
                if (slot.op.eKind == COp::Target) {
                    const gfx::PixelRect rc = Intersect(slot.op.rc, m_rc);
                    if (rc.left < rc.right && rc.top < rc.bottom) DrawTarget(i);
                } else {
                    DrawOp(i, y0, y1, m_aPartPieces.data(), m_aPartPieces.size());
                }
            }
            for (const gfx::PixelRect& rcPiece : m_aPartPieces)
                Lay(0, rcPiece);
        }
        for (size_t i = 0; i < m_nOps; ++i) {
            const gfx::PixelRect rc = Intersect(Op(i).rc, m_rc);
            if (Op(i).eKind == COp::Target && (rc.left >= rc.right || rc.top >= rc.bottom)) DrawTarget(i);
        }
    }
    void DrawTarget(size_t i)
    {
        if (m_pTarget) m_pTarget->MarkPixelsDirty();
        if (m_apSlots[i]->fnDraw) m_apSlots[i]->fnDraw();
    }
    // A clear or a picture within a rectangle.
    void DrawPart(size_t i, const gfx::PixelRect& rc)
    {
        const COp& op = Op(i);
        if (op.eKind == COp::Clear) {
            const gfx::PixelRect rcClear = Intersect(op.rc, rc);
            if (m_bClearTiles)
                ForEachTiles(TilesIn(m_anDrawnTiles, rcClear), rcClear,
                             [&](const gfx::PixelRect& rcPart) { ClearPixels(m_px, rcPart); });
            else
                ClearPixels(m_px, rcClear);
            return;
        }
        if (op.eKind == COp::Picture) gfx::BlendPixels(m_px, m_picture, rc);
    }
    // The runs of an op's layer within pieces (as DrawOp's).
    void DrawRuns(const COp& op, const gfx::SpanLayer& layer, const typename CSlot::CIndex& index, int y0, int y1,
                  const gfx::PixelRect* pPieces, size_t nPieces, bool bTiles)
    {
        if (index.nRowBegin >= y1 || index.nRowEnd <= y0) return;
        const int nBand0 = index.nRowBegin / kBlockRows;
        const gfx::PixelRun* const pBegin = layer.aRuns.data();
        const gfx::PixelRun* const pEnd = pBegin + layer.aRuns.size();
        const gfx::PixelRun* pRun = pBegin;
        const gfx::PixelRect* const pPiecesEnd = pPieces + nPieces;
        const bool bFill = op.eKind == COp::Fill;
        for (const gfx::PixelRect* pStrip = pPieces; pStrip != pPiecesEnd;) {
            const gfx::PixelRect* pStripEnd = pStrip + 1;
            while (pStripEnd != pPiecesEnd && pStripEnd->top == pStrip->top)
                ++pStripEnd;
            const int nTop = std::max(pStrip->top, index.nRowBegin), nBottom = std::min(pStrip->bottom, index.nRowEnd);
            if (nTop >= nBottom || (bTiles && !TouchesTiles(index, nTop, nBottom, pStrip, pStripEnd))) {
                pStrip = pStripEnd;
                continue;
            }
            // The strip's first run: from the first of its band on.
            const size_t nBand = static_cast<size_t>(nTop / kBlockRows - nBand0);
            pRun = std::max(pRun, pBegin + index.anBand[nBand]);
            if (pRun != pEnd && pRun->y < nTop)
                pRun = std::lower_bound(pRun, pBegin + index.anBand[nBand + 1], nTop,
                                        [](const gfx::PixelRun& r, int y) { return r.y < y; });
            for (; pRun != pEnd && pRun->y < nBottom; ++pRun) {
                for (const gfx::PixelRect* p = pStrip; p != pStripEnd; ++p) {
                    const int x0 = std::max(pRun->x0, p->left), x1 = std::min(pRun->x1, p->right);
                    if (x0 >= x1) continue;
                    uint32_t* pDst =
                        m_px.pPixels + static_cast<size_t>(pRun->y) * static_cast<size_t>(m_px.nStride) + x0;
                    if (bFill)
                        gfx::OverFillRow(pDst, op.nColour, x1 - x0);
                    else
                        gfx::OverPixelRowInRoom(pDst, layer.anPixels.data() + pRun->nFirst + (x0 - pRun->x0), x1 - x0,
                                                op.nTimes, p->right - x0,
                                                layer.anPixels.size() - (pRun->nFirst + (x0 - pRun->x0)));
                }
            }
            pStrip = pStripEnd;
        }
    }
    // Whether the runs of a layer in rows nTop .. nBottom - 1 may touch the
    // pieces' tiles.
    bool TouchesTiles(const typename CSlot::CIndex& index, int nTop, int nBottom, const gfx::PixelRect* pPiece,
                      const gfx::PixelRect* pPiecesEnd) const
    {
        std::uint64_t nPieceTiles = 0;
        for (; pPiece != pPiecesEnd; ++pPiece)
            if (pPiece->left < pPiece->right) nPieceTiles |= TileBits(pPiece->left, pPiece->right, m_nTileWidth);
        const int nBand0 = index.nRowBegin / kBlockRows;
        for (int b = nTop / kBlockRows; b <= (nBottom - 1) / kBlockRows; ++b)
            if (index.anTiles[static_cast<size_t>(b - nBand0)] & nPieceTiles) return true;
        return false;
    }

    // The ops of the generation: slots 0..m_nOps, each written by this
    // thread before it is published and read by either thread after.
    std::vector<std::unique_ptr<CSlot>> m_apSlots;
    size_t m_nOps = 0;
    int m_nRecordWidth = 0, m_nRecordHeight = 0;
    gfx::PixelRect m_rcRecord;
    std::vector<gfx::PixelRect> m_aTargetParts, m_aPieces, m_aCovered;
    std::vector<gfx::PixelRect> m_aPartPieces; // the target's parts cut as the blocks' pieces, strip by strip
    std::vector<CBlock> m_aBlocks;
    std::vector<int> m_anBands, m_anCuts;
    gfx::PixelBuffer m_px, m_picture;
    gfx::PixelRect m_rc;
    gfx::CRenderTarget* m_pTarget = nullptr;
    gfx::PixelBuffer m_layOnto;
    gfx::PixelRect m_arcDrawn[2]; // by each thread
    gfx::PixelRect m_rcLaidDrawn;
    bool m_bLaid = false;
    // The tiles of this run's ops (one mask a band), and of the last run
    // that cleared and laid the picture m_tilesPx (m_bDrawnTiles).
    int m_nTileWidth = 64;
    std::vector<std::uint64_t> m_anTiles, m_anDrawnTiles;
    bool m_bClears = false, m_bClearTiles = false, m_bDrawnTiles = false;
    gfx::PixelBuffer m_tilesPx;
    std::uint32_t m_nGeneration = 0;
    std::atomic<std::uint64_t> m_nPublished{0}, m_nRecordClaim{0}; // ops handed over, and taken
    std::atomic<size_t> m_nRecorded{0};                              // items of the generation turned into runs
    std::atomic<std::uint64_t> m_nClaim{0};                          // blocks of the batch, and taken
    gfx::CLineRaster m_aRaster[2];
    std::vector<gfx::PolygonEdge> m_aEdges[2];
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_bAsleep{false};
    std::atomic<std::uint32_t> m_nGo{0};
    std::atomic<unsigned> m_nFinished{0}; // blocks the worker finished, ever
    std::uint32_t m_nBatch = 0;
    unsigned m_nWorkerBlocks = 0; // blocks the worker took, ever
    bool m_bQuit = false;
    bool m_bNoWorker = false;
};

CSatelliteSource& TheMapSatelliteSource()
{
    static CSatelliteSource source;
    return source;
}

// ---------------------------------------------------------------------------
// Projection

bool CSatelliteProjection::ToPoint(double dLat, double dLon, double& y, double& x) const
{
    if (!std::isfinite(dLat) || !std::isfinite(dLon)) return false;
    const double L = rc.left, T = rc.top, W = rc.Width(), H = rc.Height();
    if (!vp.IsZoomed()) {
        y = T + H - std::clamp(dLat + 90.0, 0.0, 180.0) * H / 180.0;
        x = L + (dLon + 180.0) * W / 360.0;
        return true;
    }
    if (dLat < vp.dSouth || dLat > vp.dNorth) return false;
    for (const CViewportSegment& s : vp.seg) {
        if (!s.bValid || dLon < s.dWest || dLon > s.dEast) continue;
        y = T + H - (dLat - vp.dSouth) * H / vp.dLatSpan;
        x = L + W * ((dLon - s.dWest) + s.dOffset) / vp.dLonSpan;
        return true;
    }
    return false;
}

bool CSatelliteProjection::ToPointWrap(double dLat, double dLon, double& y, double& x) const
{
    if (!std::isfinite(dLat) || !std::isfinite(dLon)) return false;
    if (!vp.IsZoomed()) return ToPoint(dLat, dLon, y, x);
    const double L = rc.left, T = rc.top, W = rc.Width(), H = rc.Height();
    dLat = std::clamp(dLat, -90.0, 90.0);
    const CViewportSegment* pSeg = &vp.seg[0];
    if (vp.seg[1].bValid && (dLon > vp.seg[0].dEast || dLon < vp.seg[0].dWest)) pSeg = &vp.seg[1];
    y = T + H - (dLat - vp.dSouth) * H / vp.dLatSpan;
    x = L + W * ((dLon - pSeg->dWest) + pSeg->dOffset) / vp.dLonSpan;
    return std::isfinite(x) && std::isfinite(y);
}

bool CSatelliteProjection::IsVisible(double dLat, double dLon) const
{
    double x, y;
    return ToPoint(dLat, dLon, y, x);
}

// ---------------------------------------------------------------------------
// Footprint geometry

namespace {

// The polar method: the outline runs round the map once; where it leaves
// one side edge and comes in at the other, the fill goes along the pole's
// edge row.
void PolarShape(const CSatelliteProjection& p, const double* pdLat, const double* pdLon, bool bTop,
                CFootprintShape& shape)
{
    const float L = p.rc.left, T = p.rc.top;
    const double W = p.rc.Width(), H = p.rc.Height();
    const float Wp = static_cast<float>(W - 1.0);
    const float fEdge = bTop ? 0.f : static_cast<float>(H - 1.0);
    const double dJump = std::trunc(W / 10.0);
    std::vector<gfx::PointF> A, B;
    A.reserve(kSamples + 2);
    B.reserve(kSamples + 8);
    auto emit = [&] {
        if (A.size() >= 2) shape.aOutlines.push_back(std::move(A));
        A.clear();
    };
    for (int i = 0; i <= kSamples; ++i) {
        double x, y;
        if (!p.ToPointWrap(pdLat[i], pdLon[i], y, x)) continue;
        const float rx = static_cast<float>(x - L), ry = static_cast<float>(y - T);
        if (!A.empty() && std::fabs(rx - A.back().x) >= dJump) {
            if (std::fabs(rx) <= std::fabs(Wp - rx)) {
                A.push_back({Wp, ry});
                emit();
                A.assign(1, gfx::PointF{0.f, ry});
                B.insert(B.end(), {{Wp, ry}, {Wp, fEdge}, {0.f, fEdge}, {0.f, ry}});
            } else {
                A.push_back({0.f, ry});
                emit();
                A.assign(1, gfx::PointF{Wp, ry});
                B.insert(B.end(), {{0.f, ry}, {0.f, fEdge}, {Wp, fEdge}, {Wp, ry}});
            }
        }
        A.push_back({rx, ry});
        B.push_back({rx, ry});
    }
    emit();
    shape.aFills.push_back(std::move(B));
}

// The fill of the general method for the number of breaks.
void GeneralFill(std::vector<gfx::PointF>& B, int nBreaks, float W, CFootprintShape& shape)
{
    const float fHalf = W / 2.f;
    if (nBreaks == 1) {
        bool bIn = false, bOut = false;
        for (const gfx::PointF& pt : B)
            (pt.x > 0.f && pt.x < fHalf ? bIn : bOut) = true;
        if (bIn && bOut) nBreaks = 2;
    }
    if (nBreaks <= 1) {
        shape.aFills.push_back(B);
        return;
    }
    if (nBreaks > 2) return;
    for (int nSide = 0; nSide < 2; ++nSide) {
        const bool bLeft = nSide == 0;
        std::vector<gfx::PointF> poly;
        int nGap = -1;
        for (const gfx::PointF& pt : B) {
            const bool bIn = bLeft ? (pt.x > 0.f && pt.x < fHalf) : (pt.x > fHalf && pt.x < W);
            if (bIn)
                poly.push_back(pt);
            else if (!poly.empty() && nGap < 0)
                nGap = static_cast<int>(poly.size());
        }
        if (poly.empty()) continue;
        const float fEdge = bLeft ? 0.f : W;
        if (nGap > 0 && nGap < static_cast<int>(poly.size())) {
            poly[static_cast<size_t>(nGap - 1)].x = fEdge;
            poly[static_cast<size_t>(nGap)].x = fEdge;
        } else {
            poly.front().x = fEdge;
            poly.back().x = fEdge;
        }
        shape.aFills.push_back(std::move(poly));
    }
}

void GeneralShape(const CSatelliteProjection& p, const double* pdLat, const double* pdLon, bool bFill,
                  CFootprintShape& shape)
{
    const float L = p.rc.left, T = p.rc.top;
    const float W = p.rc.Width(), H = p.rc.Height();
    std::vector<std::vector<CLatLon>> aParts;
    std::vector<CLatLon> all(kSamples + 1);
    for (int i = 0; i <= kSamples; ++i)
        all[static_cast<size_t>(i)] = {pdLat[i], pdLon[i]};
    bool bSplit = false;
    if (p.vp.IsZoomed()) {
        int nWest = 0, nEast = 0;
        for (const CLatLon& ll : all) {
            nWest += ll.dLon > -180.0 && ll.dLon < -170.0;
            nEast += ll.dLon > 170.0 && ll.dLon < 180.0;
        }
        bSplit = nWest > 0 && nEast > 0;
    }
    if (!bSplit) {
        aParts.push_back(std::move(all));
    } else {
        std::vector<CLatLon> west = all, east = all;
        for (CLatLon& ll : west) {
            if (ll.dLon > 90.0) ll.dLon -= 360.0;
            ll.dLon = std::max(ll.dLon, -180.0);
        }
        for (CLatLon& ll : east) {
            if (ll.dLon < 0.0) ll.dLon += 360.0;
            ll.dLon = std::min(ll.dLon, 180.0);
        }
        aParts.push_back(RebuildPart(west, -180.0));
        aParts.push_back(RebuildPart(east, 180.0));
    }

    // Nothing near the map: nothing drawn.
    bool bNear = false;
    for (const auto& part : aParts) {
        for (const CLatLon& ll : part) {
            double x, y;
            if (p.ToPointWrap(ll.dLat, ll.dLon, y, x) && x > p.rc.left - 1 && x < p.rc.right + 1 && y > p.rc.top - 1 &&
                y < p.rc.bottom + 1) {
                bNear = true;
                break;
            }
        }
        if (bNear) break;
    }
    if (!bNear) return;

    shape.eMethod = CFootprintShape::General;
    const double dJumpX = std::trunc(0.5 * W), dJumpY = std::trunc(H / 10.0);
    for (const auto& part : aParts) {
        std::vector<gfx::PointF> A, B;
        A.reserve(part.size());
        B.reserve(part.size() + 8);
        int nBreaks = 0;
        for (const CLatLon& ll : part) {
            double x, y;
            if (!p.ToPointWrap(ll.dLat, ll.dLon, y, x)) continue;
            const float rx = std::clamp(static_cast<float>(x - L), -1.f, W + 1.f);
            const float ry = std::clamp(static_cast<float>(y - T), -1.f, H + 1.f);
            if (!A.empty() && (std::fabs(rx - A.back().x) >= dJumpX || std::fabs(ry - A.back().y) >= dJumpY)) {
                ++nBreaks;
                const gfx::PointF last = A.back();
                if (A.size() >= 2) shape.aOutlines.push_back(std::move(A));
                A.clear();
                if (rx > last.x)
                    B.insert(B.end(), {{0.f, last.y}, {0.f, 0.f}, {W, 0.f}, {W, ry}});
                else
                    B.insert(B.end(), {{0.f, last.y}, {0.f, H}, {W, H}, {W, ry}});
            }
            A.push_back({rx, ry});
            B.push_back({rx, ry});
        }
        if (A.size() >= 2) shape.aOutlines.push_back(std::move(A));
        shape.nBreaks += nBreaks;
        if (bFill && B.size() >= 2) {
            B.push_back(B.front());
            GeneralFill(B, nBreaks, W, shape);
        }
    }
}

} // namespace

CFootprintShape BuildFootprintShape(const CSatelliteProjection& p, const double* pdLat, const double* pdLon, bool bFill)
{
    CFootprintShape shape;
    if (!(p.rc.Width() > 2.f) || !(p.rc.Height() > 2.f)) return shape;
    for (int i = 0; i <= kSamples; ++i)
        if (!std::isfinite(pdLat[i]) || !std::isfinite(pdLon[i])) return shape;

    int nPolar = 0;
    if (std::fabs(std::fabs(Wrap360(pdLon[0]) - Wrap360(pdLon[kSamples / 2])) - 180.0) <= 10.0) {
        int iMin = 0, iMax = 0;
        double dMin = Wrap360(pdLon[0]), dMax = dMin;
        for (int i = 1; i < kSamples; ++i) {
            const double d = Wrap360(pdLon[i]);
            if (d < dMin) {
                iMin = i;
                dMin = d;
            }
            if (d > dMax) {
                iMax = i;
                dMax = d;
            }
        }
        if (iMax == iMin + 1 || (iMin == kSamples - 1 && iMax == 0))
            nPolar = 1;
        else if (iMin == iMax + 1 || (iMax == kSamples - 1 && iMin == 0))
            nPolar = 2;
    }
    if (nPolar) {
        shape.eMethod = nPolar == 1 ? CFootprintShape::PolarTop : CFootprintShape::PolarBottom;
        PolarShape(p, pdLat, pdLon, nPolar == 1, shape);
        if (!bFill) shape.aFills.clear();
    } else {
        GeneralShape(p, pdLat, pdLon, bFill, shape);
    }
    // Back to window coordinates.
    for (auto* pList : {&shape.aOutlines, &shape.aFills})
        for (auto& pts : *pList)
            for (gfx::PointF& pt : pts) {
                pt.x += p.rc.left;
                pt.y += p.rc.top;
            }
    return shape;
}

int ChooseTrackStep(int64_t nRange, int64_t nBudget)
{
    if (nRange / 10 <= nBudget) return 10;
    static const int anFactor[] = {2, 5, 10};
    for (int64_t nBase = 10; nBase < 1000000000; nBase *= 10)
        for (int f : anFactor)
            if (nRange / (nBase * f) <= nBudget) return static_cast<int>(nBase * f);
    return 1000000000;
}

// ---------------------------------------------------------------------------
// Status texts

std::string FormatSatelliteRange(double dRangeM, bool bMetric)
{
    const double d = std::round(dRangeM / (bMetric ? 1000.0 : 1609.0));
    const auto n = static_cast<std::uint32_t>(std::isfinite(d) ? std::clamp(d, 0.0, 4.0e9) : 0.0);
    CMyString s;
    s.FormatThousands(n);
    return s + (bMetric ? "km" : "mi");
}

std::string FormatAosText(int64_t tAos, int64_t t)
{
    if (tAos < 0) return {};
    if (tAos == 0 || tAos < t) return "Visible";
    const int64_t D = tAos - t;
    const int64_t nDays = D / 86400, nHours = (D / 3600) % 24, nMinutes = (D / 60) % 60, nSeconds = D - 60 * (D / 60);
    char sz[64];
    if (nDays > 0)
        std::snprintf(sz, sizeof sz, "+%d %02d:%02d:%02d", static_cast<int>(nDays), static_cast<int>(nHours),
                      static_cast<int>(nMinutes), static_cast<int>(nSeconds));
    else
        std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", static_cast<int>(nHours), static_cast<int>(nMinutes),
                      static_cast<int>(nSeconds));
    return sz;
}

std::vector<std::string> SatelliteStatusLines(const CSatelliteState& s, bool bMetric, bool bSkew,
                                              const std::string& strAos)
{
    std::vector<std::string> lines;
    lines.push_back(FormatSatelliteRange(s.m_dRange, bMetric));
    lines.push_back("Az  " + FormatFixed(s.m_dAzimuth, 0) + kDegree);
    lines.push_back("El  " + FormatFixed(s.m_dElevation, 0) + kDegree);
    if (bSkew) lines.push_back("Tlt " + FormatFixed(s.m_dTilt, 1) + kDegree);
    if (!strAos.empty()) lines.push_back("AOS " + strAos);
    return lines;
}

// ---------------------------------------------------------------------------
// The layer

struct CSatelliteLayer::CPaint {
    const COptions& o;
    CSatelliteProjection proj;
    double dCentre = 0.0; // the map's centre longitude (0 zoomed)
    int64_t t = 0;
    float W = 0, H = 0;
    float fTargetHeight = 0;
};

CSatelliteLayer::~CSatelliteLayer() = default;

CSatelliteLayer::CSatelliteLayer(const CSatelliteSource& source)
    : m_source(source), m_pWork(std::make_unique<CPixelWork>())
{
    m_adLat.resize(kSamples + 1);
    m_adLon.resize(kSamples + 1);
}

void CSatelliteLayer::Install(CTerravaneWnd& wnd)
{
    auto pLayer = std::make_shared<CSatelliteLayer>(TheMapSatelliteSource());
    wnd.SetFrameLayer(EFrameLayer::Satellites,
                      [pLayer](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pLayer->Draw(w, rt); });
}

const CSatelliteLayer::CDrawn* CSatelliteLayer::GetMainDrawn() const
{
    for (const CDrawn& d : m_aDrawn)
        if (d.bMain) return &d;
    return nullptr;
}

void CSatelliteLayer::LogSkipped(const CSatelliteDefn& defn, const char* pszWhy)
{
    const std::string strKey = defn.m_strNoradCatId + "|" + defn.m_strEpoch + "|" + pszWhy;
    if (!m_setLogged.insert(strKey).second) return;
    AppLog("Satellite %s (%s, epoch %s) not drawn: %s", defn.m_strObjectName.c_str(), defn.m_strNoradCatId.c_str(),
           defn.m_strEpoch.c_str(), pszWhy);
}

void CSatelliteLayer::MakeResources(CTerravaneWnd& wnd, bool bLight, float fTextSize, gfx::CRenderTarget&)
{
    if (m_bHaveBrushes && bLight != m_bLight) {
        m_bHaveBrushes = false;
        m_mapLayouts.clear();
        m_pFormat.reset();
    }
    if (!m_bHaveBrushes) {
        m_bLight = bLight;
        m_bHaveBrushes = true;
        // The nine brushes by role: light look, dark look.
        static const struct {
            unsigned nLight;
            int nLightAlpha;
            unsigned nDark;
            int nDarkAlpha;
        } kColours[] = {
            {0x808080, 64, 0xFFFFFF, 64},   // footprint fill, main
            {0xC0C0C0, 192, 0x404040, 192}, // footprint outline, main
            {0x808080, 64, 0xFFFFFF, 24},   // footprint fill, others
            {0xC0C0C0, 192, 0x404040, 192}, // footprint outline, others
            {0xFFFFFF, 255, 0x000000, 255}, // names and status lines
            {0xDEDEDE, 222, 0x202020, 164}, // start and end arrows
            {0xDEDEDE, 222, 0x202020, 128}, // middle arrows
            {0xDEDEDE, 222, 0x202020, 192}, // ground track
            {0xDEDEDE, 192, 0x202020, 64},  // visible part of the track
        };
        gfx::CSolidColorBrush* apBrushes[] = {&m_brMainFill,     &m_brMainOutline, &m_brOtherFill,
                                              &m_brOtherOutline, &m_brText,        &m_brArrowEnds,
                                              &m_brArrowMiddle,  &m_brTrack,       &m_brTrackVisible};
        for (size_t i = 0; i < std::size(apBrushes); ++i)
            apBrushes[i]->SetColor(bLight ? Grey(kColours[i].nLight, kColours[i].nLightAlpha)
                                          : Grey(kColours[i].nDark, kColours[i].nDarkAlpha));
        if (m_trackStyle.GetDashes().empty()) {
            gfx::StrokeStyleProperties props;
            props.startCap = props.endCap = props.dashCap = gfx::CapStyle::Flat;
            props.lineJoin = gfx::LineJoin::Miter;
            props.miterLimit = 0.f;
            props.dashStyle = gfx::DashStyle::Custom;
            props.dashOffset = 0.f;
            m_trackStyle = gfx::CStrokeStyle(props, {6.f, 3.f});
        }
        if (!m_icon) m_icon = wnd.LoadIconBitmap(IDI_SATELLITE, 64, 64);
    }
    if (!m_pFormat || fTextSize != m_fTextSize) {
        m_fTextSize = fTextSize;
        m_mapLayouts.clear();
        m_pFormat = CreateTextFormat("Consolas,Lucida console,Courier New", fTextSize, 400);
        m_pFormat->SetTextAlignment(gfx::TextAlignment::Center);
        m_pFormat->SetParagraphAlignment(gfx::ParagraphAlignment::Center);
        gfx::CTextLayout layout("01234", *m_pFormat, 1000.f, 5000.f);
        const gfx::TextMetrics tm = layout.GetMetrics();
        m_fCharWidth = tm.width / 5.f;
        m_fLineHeight = tm.height;
    }
}

void CSatelliteLayer::RefreshMain()
{
    if (!m_source.pMain) {
        m_main.m_bValid = false;
        return;
    }
    bool bInitialise = false;
    {
        std::lock_guard lock(g_csSatellites);
        if (!(m_main.m_bValid && m_main.HasOrbit() && m_main.HasSameElements(*m_source.pMain))) {
            m_main.Copy(*m_source.pMain, false);
            bInitialise = true;
        }
    }
    if (bInitialise) m_main.Initialise();
}

bool CSatelliteLayer::RefreshOther(size_t i, int nNorad)
{
    if (!m_source.pCatalogue) return false;
    const CSatelliteDefnList& catalogue = *m_source.pCatalogue;
    CSatelliteDefn& defn = m_aOther[i];
    COtherRef& ref = m_aOtherRef[i];
    const std::string strNorad = std::to_string(nNorad);
    bool bInitialise = false;
    {
        std::lock_guard lock(g_csSatellites);
        int nPosition = -1;
        if (ref.nNorad == nNorad && ref.nGeneration == catalogue.GetGeneration() && ref.nPosition >= 0 &&
            ref.nPosition < catalogue.GetCount() && catalogue.GetAt(ref.nPosition)->m_strNoradCatId == strNorad) {
            nPosition = ref.nPosition;
        } else {
            for (int k = 0; k < catalogue.GetCount(); ++k)
                if (catalogue.GetAt(k)->m_strNoradCatId == strNorad) {
                    nPosition = k;
                    break;
                }
        }
        ref = {nNorad, catalogue.GetGeneration(), nPosition};
        if (nPosition < 0) return false;
        const CSatelliteDefn& src = *catalogue.GetAt(nPosition);
        if (!(defn.m_bValid && defn.HasOrbit() && defn.HasSameElements(src))) {
            defn.Copy(src, false);
            bInitialise = true;
        }
    }
    if (bInitialise) defn.Initialise();
    return true;
}

std::uint64_t CSatelliteLayer::Signature(CTerravaneWnd& wnd, const gfx::CRenderTarget& rt) const
{
    const COptions& o = wnd.GetOptions();
    std::uint64_t h = kSignatureSeed;
    MixValue(h, wnd.m_tOffsetTime);
    MixMapGeometry(h, wnd, rt);
    const auto& sat = o.m_satellite;
    for (bool b : {sat.show.bIcon, sat.show.bStatus, sat.show.bTitle, sat.show.bTrack, sat.show.bSkew, sat.vis.bLight,
                   o.m_bMetric})
        MixValue(h, b);
    MixValue(h, sat.main.nPasses);
    MixValue(h, sat.main.nNoradID);
    MixValue(h, o.m_home.dLat);
    MixValue(h, o.m_home.dLon);
    MixValue(h, o.m_home.dAlt);
    for (size_t i = 0; i < std::min<size_t>(kOtherMax, sat.other.astrNorad.size()); ++i) {
        MixValue(h, i < sat.other.anCheck.size() ? sat.other.anCheck[i] : 0u);
        MixText(h, sat.other.astrNorad[i]);
    }
    // The element sets: the tracked one, and the catalogue's contents.
    MixValue(h, m_main.m_bValid);
    MixText(h, m_main.m_strNoradCatId);
    MixText(h, m_main.m_strEpoch);
    MixText(h, m_main.m_strObjectName);
    if (m_source.pCatalogue) {
        std::lock_guard lock(g_csSatellites);
        MixValue(h, m_source.pCatalogue->GetGeneration());
        MixValue(h, m_source.pCatalogue);
    }
    return h;
}

void CSatelliteLayer::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const COptions& o = wnd.GetOptions();
    CPaint p{o,
             {wnd.m_viewport, wnd.m_rcMap},
             0.0,
             wnd.m_tOffsetTime,
             wnd.m_rcMap.Width(),
             wnd.m_rcMap.Height(),
             rt.GetSize().height};
    p.dCentre = wnd.m_viewport.IsZoomed() || !std::isfinite(wnd.m_dCentreShift) ? 0.0 : wnd.m_dCentreShift;
    if (!(p.W > 2.f) || !(p.H > 2.f)) {
        m_aDrawn.clear();
        m_astrStatus.clear();
        return;
    }
    const float fTextSize = std::max(1.f, std::floor(0.0175f * p.H));
    RefreshMain();
    MakeResources(wnd, o.m_satellite.vis.bLight, fTextSize, rt);

    // Within the same second and with nothing else changed, the picture of
    // the last paint serves.
    const std::uint64_t nSignature = Signature(wnd, rt);
    const gfx::SizeF size = rt.GetSize();
    const float fPpd = rt.GetPixelsPerDip();
    if (!m_overlay || nSignature != m_nOverlaySignature || m_overlay.GetSize().width != size.width ||
        m_overlay.GetSize().height != size.height || m_overlay.GetPixelsPerDip() != fPpd) {
        // One picture kept from paint to paint: only the pixels the last
        // paint drew are cleared, and only the part drawn is laid over the
        // frame.
        if (!m_pOverlayTarget || !m_overlay || m_overlay.GetSize().width != size.width ||
            m_overlay.GetSize().height != size.height || m_overlay.GetPixelsPerDip() != fPpd) {
            m_overlay = {};
            m_pOverlayTarget = rt.CreateCompatibleRenderTarget(size);
            m_rcOverlayDrawn = {};
            m_pWork->ForgetDrawn();
        }
        if (!m_pOverlayTarget || !m_pOverlayTarget->IsValid()) {
            m_pOverlayTarget.reset();
            m_overlay = {};
            DrawAll(p, rt); // no bitmap to spare: straight onto the frame
            PostTracking(o, p.t);
            return;
        }
        m_pOverlayTarget->BeginDraw();
        gfx::PixelBuffer px = m_pOverlayTarget->GetPixels();
        if (px.pPixels) {
            // Cleared with the first lines when they go into the pixels and
            // the drawn part lies within the map (all it draws).
            const gfx::PixelRect rcMap =
                gfx::PixelRectOf(gfx::RectF{p.proj.rc.left, p.proj.rc.top, p.proj.rc.right, p.proj.rc.bottom});
            const gfx::PixelRect& rc = m_rcOverlayDrawn;
            if (m_bLineRaster && rc.left >= rcMap.left && rc.right <= rcMap.right && rc.top >= rcMap.top &&
                rc.bottom <= rcMap.bottom)
                m_pWork->AddClear(rc);
            else
                ClearPixels(px, m_rcOverlayDrawn);
            m_pOverlayTarget->MarkPixelsDirty();
        } else {
            m_pOverlayTarget->Clear({0, 0, 0, 0});
        }
        // Only a paint whose pixel work clears the picture knows what it drew.
        if (m_pWork->Empty()) m_pWork->ForgetDrawn();
        // Each part of the picture laid over the frame as soon as it is
        // finished, while it is in cache, where both give their pixels.
        m_layOnto = m_bLineRaster && fPpd == 1.f && px.pPixels ? rt.GetPixels() : gfx::PixelBuffer{};
        DrawAll(p, *m_pOverlayTarget);
        m_layOnto = {};
        m_pOverlayTarget->EndDraw();
        m_overlay = m_pOverlayTarget->GetBitmap();
        px = m_pOverlayTarget->GetPixels();
        if (m_bLaid) {
            m_bLaid = false;
            m_rcOverlayDrawn = m_rcLaid;
            m_nOverlaySignature = nSignature;
            rt.MarkPixelsDirty();
            PostTracking(o, p.t);
            return;
        }
        if (px.pPixels) {
            m_rcOverlayDrawn = DrawnPixels(px, {0, 0, px.nWidth, px.nHeight});
        } else {
            const gfx::SizeU pxSize = m_overlay.GetPixelSize();
            m_rcOverlayDrawn = {0, 0, static_cast<int>(pxSize.width), static_cast<int>(pxSize.height)};
        }
        m_nOverlaySignature = nSignature;
    }
    if (m_rcOverlayDrawn.left < m_rcOverlayDrawn.right && m_rcOverlayDrawn.top < m_rcOverlayDrawn.bottom) {
        // Pixel by pixel in blocks of rows shared with the worker where both
        // give their pixels, else through the target (the same pixels).
        const gfx::PixelBuffer dst = m_bLineRaster && fPpd == 1.f ? rt.GetPixels() : gfx::PixelBuffer{};
        const gfx::PixelBuffer src = dst.pPixels ? gfx::PixelsOf(m_overlay) : gfx::PixelBuffer{};
        if (src.pPixels && src.nWidth == dst.nWidth && src.nHeight == dst.nHeight) {
            m_pWork->AddPicture(src);
            m_pWork->Run(dst, m_rcOverlayDrawn, &rt);
            rt.MarkPixelsDirty();
            PostTracking(o, p.t);
            return;
        }
        const gfx::RectF rc{m_rcOverlayDrawn.left / fPpd, m_rcOverlayDrawn.top / fPpd, m_rcOverlayDrawn.right / fPpd,
                            m_rcOverlayDrawn.bottom / fPpd};
        rt.DrawBitmap(m_overlay, &rc, 1.f, gfx::Interpolation::Linear, &rc);
    }
    PostTracking(o, p.t);
}

void CSatelliteLayer::DrawAll(const CPaint& p, gfx::CRenderTarget& rt)
{
    ++m_nFullDraws;
    m_aDrawn.clear();
    m_astrStatus.clear();
    m_bMainDrawn = false;
    const COptions& o = p.o;
    const bool bTrack = o.m_satellite.show.bTrack;
    // Lines go straight into the target's pixels where it gives them.
    m_pixels = m_bLineRaster ? rt.GetPixels() : gfx::PixelBuffer{};
    m_rcPixels = gfx::PixelRectOf(gfx::RectF{p.proj.rc.left, p.proj.rc.top, p.proj.rc.right, p.proj.rc.bottom});
    m_pWork->SetPixels(m_pixels, m_rcPixels);
    // Fills go into the pixels when the clip is whole pixels at one pixel
    // per DIP (Cairo's clip is then the same pixels).
    m_bPixelFill = rt.GetPixelsPerDip() == 1.f && m_rcPixels.left == p.proj.rc.left &&
                   m_rcPixels.top == p.proj.rc.top && m_rcPixels.right == p.proj.rc.right &&
                   m_rcPixels.bottom == p.proj.rc.bottom;
    rt.PushAxisAlignedClip(gfx::RectF{p.proj.rc.left, p.proj.rc.top, p.proj.rc.right, p.proj.rc.bottom});

    // The other satellites: the first ten entries of the selection.
    const auto& other = o.m_satellite.other;
    const size_t nOther = std::min<size_t>(kOtherMax, other.astrNorad.size());
    for (size_t i = 0; i < nOther; ++i) {
        if (i >= other.anCheck.size() || !other.anCheck[i]) continue;
        const int nNorad = std::atoi(other.astrNorad[i].c_str());
        if (nNorad == o.m_satellite.main.nNoradID || !RefreshOther(i, nNorad)) continue;
        CSatelliteDefn& defn = m_aOther[i];
        if (!defn.m_bValid) {
            LogSkipped(defn, "invalid elements");
            continue;
        }
        CDrawn drawn;
        drawn.nNoradId = nNorad;
        if (bTrack) DrawSatellitePasses(p, rt, defn, false, static_cast<int>(i), drawn);
        if (DrawSatellite(p, rt, defn, false, drawn)) m_aDrawn.push_back(std::move(drawn));
    }

    // The main satellite on top.
    RefreshMain();
    if (m_main.m_bValid) {
        CDrawn drawn;
        drawn.nNoradId = m_main.m_nNoradCatId;
        drawn.bMain = true;
        if (bTrack) DrawSatellitePasses(p, rt, m_main, true, 0, drawn);
        if (DrawSatellite(p, rt, m_main, true, drawn)) {
            m_bMainDrawn = true;
            m_mainState = drawn.state;
            m_aDrawn.push_back(std::move(drawn));
        }
    } else if (m_source.pMain && !m_main.m_strNoradCatId.empty()) {
        LogSkipped(m_main, "invalid elements");
    }
    // The last of the pixel work: where everything drawn lies within the map
    // (its pixels when they are whole), each part of the picture is laid
    // over the frame as soon as it is finished.
    m_bLaid = false;
    if (m_layOnto.pPixels && m_pixels.pPixels && m_bPixelFill) m_pWork->LayOnto(m_layOnto);
    FlushPixels(rt);
    m_bLaid = m_pWork->Laid(m_rcLaid);
    rt.PopAxisAlignedClip();
    m_pixels = {};
}

int CSatelliteLayer::GetTrackComputations() const
{
    int n = 0;
    for (const CTrackSlot& slot : m_aSlots)
        n += slot.GetFullComputations();
    return n;
}

int64_t CSatelliteLayer::GetTrackPointComputations() const
{
    int64_t n = 0;
    for (const CTrackSlot& slot : m_aSlots)
        n += slot.GetPointComputations();
    return n;
}

void CSatelliteLayer::PostTracking(const COptions& o, int64_t t)
{
    // The tracking text, when the tracking server follows the satellite.
    const int nFormat = static_cast<int>(o.m_nDDEFormat);
    if (!m_bMainDrawn || o.m_nDDETrack != 0 || (nFormat != DDE_FORMAT_NOVA && nFormat != DDE_FORMAT_ORBITRON)) return;
    const std::string strText =
        FormatTrackingText(nFormat, TrackingName(m_main.m_strObjectName), m_mainState.m_dAzimuth,
                           m_mainState.m_dElevation, m_mainState.m_dRangeRate);
    if (m_tracking.ShouldPush(t, nFormat, strText)) {
        PostTrackingData(strText.c_str());
        m_strLastText = strText;
        ++m_nTextsPosted;
    }
}

bool CSatelliteLayer::DrawSatellite(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn, bool bMain,
                                    CDrawn& drawn)
{
    const COptions& o = p.o;
    CSatelliteState state;
    if (!defn.GetFootprint(p.t, m_adLat.data(), m_adLon.data(), kSamples, state, o.m_home.dLat, o.m_home.dLon,
                           o.m_home.dAlt, p.dCentre, 0.0) ||
        !std::isfinite(state.m_dLatitude) || !std::isfinite(state.m_dLongitude)) {
        LogSkipped(defn, "no position (decayed or damaged elements)");
        return false;
    }
    drawn.state = state;

    // Footprint: outline twice at 0.75, then the fill.
    drawn.footprint = BuildFootprintShape(p.proj, m_adLat.data(), m_adLon.data(), true);
    const gfx::CSolidColorBrush& brFill = bMain ? m_brMainFill : m_brOtherFill;
    const gfx::CSolidColorBrush& brOutline = bMain ? m_brMainOutline : m_brOtherOutline;
    // Outline twice at 0.75, with the same brush.
    for (const auto& run : drawn.footprint.aOutlines)
        StrokeLine(rt, brOutline, nullptr, run, 0.75f, 2);
    for (const auto& poly : drawn.footprint.aFills)
        FillFootprint(rt, brFill, poly);

    // Marker positions: the sub-point, and near a side edge unzoomed also
    // its copy at the other edge.
    double d = state.m_dLongitude - p.dCentre;
    if (d > 180.0)
        d -= 360.0;
    else if (d < -180.0)
        d += 360.0;
    std::vector<double> adLon{d};
    if (!p.proj.vp.IsZoomed() && (d < -150.0 || d > 150.0)) adLon.push_back(d >= 0.0 ? d - 360.0 : d + 360.0);
    const float s = 0.025f * p.H;
    const bool bIcon = o.m_satellite.show.bIcon, bTitle = o.m_satellite.show.bTitle;
    for (double dLon : adLon) {
        double x, y;
        if (!p.proj.ToPoint(state.m_dLatitude, dLon, y, x)) continue;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        drawn.aMarkers.push_back({fx, fy});
        if (bIcon && m_icon) {
            const gfx::RectF rc{fx - s / 2, fy - s / 2, fx + s / 2, fy + s / 2};
            ThroughTarget(rt, {rc.left - 1.f, rc.top - 1.f, rc.right + 1.f, rc.bottom + 1.f},
                          [this, &rt, rc] { rt.DrawBitmap(m_icon, &rc, 1.f, gfx::Interpolation::Linear); });
        }
        if (bTitle && m_pFormat) DrawLine(rt, defn.m_strObjectName, fx, fy - s);
        if (bMain && o.m_satellite.show.bStatus) DrawSatelliteStatus(p, rt, defn, state, state.m_dLatitude, dLon);
    }
    return true;
}

void CSatelliteLayer::DrawSatelliteStatus(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn,
                                          const CSatelliteState& state, double dLat, double dLon)
{
    double x, y;
    if (!p.proj.ToPoint(dLat, dLon, y, x) || !m_pFormat) return;
    const COptions& o = p.o;
    const int64_t tAos = defn.GetNextAOS(p.t, o.m_home.dAlt / 1000.0, state.m_dElevation, o.m_home.dLat, o.m_home.dLon);
    m_astrStatus = SatelliteStatusLines(state, o.m_bMetric, o.m_satellite.show.bSkew, FormatAosText(tAos, p.t));
    size_t nLongest = 0;
    for (const std::string& s : m_astrStatus)
        nLongest = std::max(nLongest, CharCount(s));
    for (size_t i = 0; i < m_astrStatus.size(); ++i) {
        const float cy = static_cast<float>(y) + 0.025f * p.H + static_cast<float>(i) * m_fLineHeight;
        const float cx =
            static_cast<float>(x) - static_cast<float>(nLongest - CharCount(m_astrStatus[i])) * m_fCharWidth / 2.f;
        DrawLine(rt, m_astrStatus[i], cx, cy);
    }
}

void CSatelliteLayer::DrawSatellitePasses(const CPaint& p, gfx::CRenderTarget& rt, CSatelliteDefn& defn, bool bMain,
                                          int nIndex, CDrawn& drawn)
{
    const int nSlot = bMain ? 0 : nIndex + 1;
    if (nSlot > kOtherMax || p.H < 40.f || p.W < 80.f || !defn.GetOrbit()) return;
    const double dNo = defn.GetOrbit()->GetMeanMotionRadPerMin();
    if (!(dNo > 0.0)) return;
    const int64_t P = std::llround(std::min(2.0 * kPi / dNo * 60.0, 1.0e8));
    const int64_t nBefore = P / 10;
    int64_t nAfter = 0, nBudget = 0;
    if (bMain) {
        const int64_t n = std::max(0, p.o.m_satellite.main.nPasses - 1);
        nAfter = n * P + (P * 120) / 100;
        nBudget = static_cast<int64_t>((n + 1) * static_cast<double>(p.W));
    } else {
        nAfter = P / 4;
        nBudget = static_cast<int64_t>(p.W);
    }
    const int nStep = ChooseTrackStep(nBefore + nAfter, nBudget);
    const int nPoints = static_cast<int>((nBefore + nAfter) / nStep + 1);
    if (nPoints < 1 || nPoints > 1000000) return;

    const COptions& o = p.o;
    CTrackSlot& slot = m_aSlots[static_cast<size_t>(nSlot)];
    slot.Update(defn, p.t, static_cast<int>(nBefore), static_cast<int>(nAfter), nStep, o.m_home.dLat, o.m_home.dLon,
                o.m_home.dAlt);
    const int n = slot.GetCount();
    const double* pdLat = slot.GetLat();
    const double* pdLon = slot.GetLon();
    const int* pnVisible = slot.GetVisible();
    drawn.nTrackBefore = static_cast<int>(nBefore);
    drawn.nTrackAfter = static_cast<int>(nAfter);
    drawn.nTrackStep = nStep;
    drawn.nTrackPoints = n;
    if (m_adX.size() < static_cast<size_t>(n)) {
        m_adX.resize(static_cast<size_t>(n));
        m_adY.resize(static_cast<size_t>(n));
    }
    std::vector<char> abProjected(static_cast<size_t>(n), 1);
    const bool bZoomed = p.proj.vp.IsZoomed();
    const double L = p.proj.rc.left, R = p.proj.rc.right, W = p.W, H = p.H;
    for (int k = 0; k < n; ++k) {
        double x = 0, y = 0;
        if (bZoomed) {
            abProjected[static_cast<size_t>(k)] =
                p.proj.ToPoint(pdLat[static_cast<size_t>(k)], pdLon[static_cast<size_t>(k)], y, x);
        } else {
            abProjected[static_cast<size_t>(k)] = p.proj.ToPoint(pdLat[static_cast<size_t>(k)],
                                                                 pdLon[static_cast<size_t>(k)] - p.dCentre, y, x);
            if (x < L)
                x += W;
            else if (x > R)
                x -= W;
        }
        m_adX[static_cast<size_t>(k)] = x;
        m_adY[static_cast<size_t>(k)] = y;
    }

    // The whole track dashed, the part visible from home wide.
    const double dJumpX = std::trunc(W / 10.0), dJumpY = std::trunc(H / 10.0);
    std::vector<gfx::PointF>& T = m_aTrackRun;
    std::vector<gfx::PointF>& V = m_aVisibleRun;
    T.clear();
    V.clear();
    auto flush = [&](std::vector<gfx::PointF>& run, bool bVisible) {
        if (bVisible)
            StrokeLine(rt, m_brTrackVisible, nullptr, run, 3.0f);
        else
            StrokeLine(rt, m_brTrack, &m_trackStyle, run, 0.75f);
        run.clear();
    };
    for (int k = 0; k < n; ++k) {
        if (!abProjected[static_cast<size_t>(k)]) {
            // Outside the zoomed viewport: the runs end here.
            flush(T, false);
            flush(V, true);
            continue;
        }
        const gfx::PointF pt{static_cast<float>(m_adX[static_cast<size_t>(k)]),
                             static_cast<float>(m_adY[static_cast<size_t>(k)])};
        if (!T.empty() && (std::fabs(pt.x - T.back().x) >= dJumpX || std::fabs(pt.y - T.back().y) >= dJumpY))
            flush(T, false);
        T.push_back(pt);
        if (pnVisible[static_cast<size_t>(k)]) {
            if (!V.empty() && (std::fabs(pt.x - V.back().x) >= dJumpX || std::fabs(pt.y - V.back().y) >= dJumpX))
                flush(V, true);
            V.push_back(pt);
        } else {
            flush(V, true);
        }
    }
    flush(T, false);
    flush(V, true);

    // Direction arrows.
    if (P >= 72000) return;
    auto arrow = [&](int kTip, int kTo, int kFrom, bool bMiddle) {
        if (!abProjected[static_cast<size_t>(kTip)]) return;
        DrawTrackArrow(p, rt, m_adY[static_cast<size_t>(kTip)], m_adX[static_cast<size_t>(kTip)],
                       pdLat[static_cast<size_t>(kTo)], pdLat[static_cast<size_t>(kFrom)],
                       pdLon[static_cast<size_t>(kTo)], pdLon[static_cast<size_t>(kFrom)], bMiddle);
    };
    if (n >= 100) arrow(0, 1, 0, false);
    if (bMain && n >= 100) {
        for (int i = 2; i < n - 2;) {
            const double a = pdLat[static_cast<size_t>(i - 1)], b = pdLat[static_cast<size_t>(i + 1)];
            bool bCross = false;
            for (double dLine : {0.0, 60.0, -60.0})
                bCross |= (a < dLine && b > dLine) || (a > dLine && b < dLine);
            if (bCross) {
                if (!pnVisible[static_cast<size_t>(i)]) arrow(i, i, i - 1, true);
                i += 11;
            } else {
                ++i;
            }
        }
    }
    if (n >= 2) arrow(n - 1, n - 1, n - 2, false);
}

void CSatelliteLayer::StrokeLine(gfx::CRenderTarget& rt, const gfx::CSolidColorBrush& brush,
                                 const gfx::CStrokeStyle* pStyle, const std::vector<gfx::PointF>& pts, float fWidth,
                                 int nTimes)
{
    if (pts.size() < 2) return;
    const bool bDashed = pStyle && !pStyle->GetDashes().empty();
    if (!m_pixels.pPixels || (bDashed && pStyle->GetDashes().size() != 2)) {
        FlushPixels(rt);
        for (int k = 0; k < nTimes; ++k)
            rt.DrawPolyline(pts.data(), pts.size(), brush, fWidth, pStyle);
        return;
    }
    // A tenth of a pixel off the exact line is invisible and leaves far
    // fewer segments to draw.
    SimplifyPolyline(pts, kLineTolerance, m_aSimple);
    const gfx::PointF* pDraw = m_aSimple.data();
    size_t nDraw = m_aSimple.size();
    if (bDashed) {
        // Dashes in stroke widths, starting with a dash at the first point,
        // each a piece of its own in one stroke.
        const std::vector<float>& afDash = pStyle->GetDashes();
        m_aDashed.clear();
        AppendDashes(pDraw, nDraw, afDash[0] * fWidth, afDash[1] * fWidth, m_aDashed);
        pDraw = m_aDashed.data();
        nDraw = m_aDashed.size();
    }
    if (m_pWork->Full()) FlushPixels(rt);
    m_pWork->AddLine(pDraw, nDraw, fWidth, gfx::PremultipliedPixel(brush.GetColor()), nTimes);
}

void CSatelliteLayer::FlushPixels(gfx::CRenderTarget& rt)
{
    if (m_pWork->Empty()) return;
    m_pWork->Run(m_pixels, m_rcPixels, &rt);
    rt.MarkPixelsDirty();
}

void CSatelliteLayer::FillFootprint(gfx::CRenderTarget& rt, const gfx::CSolidColorBrush& brush,
                                    const std::vector<gfx::PointF>& pts)
{
    // Straight into the pixels where the target gives them: the pixels
    // Cairo's aliased fill picks, blended the same way.
    if (m_pixels.pPixels && m_bPixelFill && pts.size() >= 3 && gfx::FillsLikeCairo(pts.data(), pts.size())) {
        if (m_pWork->Full()) FlushPixels(rt);
        m_pWork->AddFill(pts.data(), pts.size(), gfx::PremultipliedPixel(brush.GetColor()));
        return;
    }
    FlushPixels(rt);
    FillOutline(rt, brush, pts);
}

void CSatelliteLayer::DrawTrackArrow(const CPaint& p, gfx::CRenderTarget& rt, double dTipY, double dTipX, double dLat1,
                                     double dLat2, double dLon1, double dLon2, bool bMiddle)
{
    if (!p.proj.IsVisible(dLat2, dLon2)) return;
    const double dy = std::fabs(dLat1 - 90.0) * p.H / 180.0 - std::fabs(dLat2 - 90.0) * p.H / 180.0;
    const double dx = std::remainder(dLon1 - dLon2, 360.0) * p.W / 360.0;
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0.0 && dy == 0.0)) return;
    const double th = std::atan2(dy, dx);
    const double f = std::max(2.0, static_cast<double>(p.fTargetHeight) / 60.0) * (bMiddle ? 0.8 : 1.0);
    const double ux = std::cos(th), uy = std::sin(th);
    const double bx = dTipX - f * ux, by = dTipY - f * uy;
    const double nx = -uy * 0.4 * f, ny = ux * 0.4 * f;
    gfx::CPathGeometry g;
    g.BeginFigure({static_cast<float>(dTipX), static_cast<float>(dTipY)});
    g.AddLine({static_cast<float>(bx + nx), static_cast<float>(by + ny)});
    g.AddLine({static_cast<float>(bx - nx), static_cast<float>(by - ny)});
    g.EndFigure(gfx::FigureEnd::Closed);
    const gfx::RectF rc = g.GetBounds();
    const gfx::CSolidColorBrush& brush = bMiddle ? m_brArrowMiddle : m_brArrowEnds;
    ThroughTarget(rt, {rc.left - 2.f, rc.top - 2.f, rc.right + 2.f, rc.bottom + 2.f},
                  [&rt, g, &brush] { rt.FillGeometry(g, brush); });
}

void CSatelliteLayer::DrawLine(gfx::CRenderTarget& rt, const std::string& strText, float cx, float cy)
{
    // One line centred on (cx, cy), laid out as DrawText lays it out, the
    // layout kept from paint to paint; it waits with the pixel work for the
    // box its glyphs' ink fills (a pixel more each side for their edges).
    const gfx::RectF rcLayout{cx - 1000.f, cy - 500.f, cx + 1000.f, cy + 500.f};
    const gfx::CTextLayout& layout = TextLayout(strText, rcLayout.Width(), rcLayout.Height());
    const gfx::OverhangMetrics o = layout.GetOverhangMetrics();
    const gfx::RectF rcInk{rcLayout.left - o.left - 1.f, rcLayout.top - o.top - 1.f, rcLayout.right + o.right + 1.f,
                           rcLayout.bottom + o.bottom + 1.f};
    ThroughTarget(rt, rcInk, [this, &rt, strText, rcLayout] {
        rt.DrawTextLayout({rcLayout.left, rcLayout.top}, TextLayout(strText, rcLayout.Width(), rcLayout.Height()),
                          m_brText);
    });
}

const gfx::CTextLayout& CSatelliteLayer::TextLayout(const std::string& strText, float fWidth, float fHeight)
{
    constexpr size_t kKeep = 256; // the names and a few minutes of status lines
    if (m_mapLayouts.size() >= kKeep && !m_mapLayouts.count(strText)) m_mapLayouts.clear();
    std::unique_ptr<gfx::CTextLayout>& pLayout = m_mapLayouts[strText];
    if (!pLayout) {
        pLayout = std::make_unique<gfx::CTextLayout>(strText, *m_pFormat, fWidth, fHeight);
    } else {
        if (pLayout->GetMaxWidth() != fWidth) pLayout->SetMaxWidth(fWidth);
        if (pLayout->GetMaxHeight() != fHeight) pLayout->SetMaxHeight(fHeight);
    }
    return *pLayout;
}

void CSatelliteLayer::ThroughTarget(gfx::CRenderTarget& rt, const gfx::RectF& rc, std::function<void()> fnDraw)
{
    // While lines and fills go into the pixels at one pixel per DIP, it
    // waits with them and is drawn in its place among them.
    if (m_pixels.pPixels && m_bPixelFill && m_bDeferTarget) {
        if (m_pWork->Full()) FlushPixels(rt);
        m_pWork->AddTarget(rc, std::move(fnDraw));
        return;
    }
    FlushPixels(rt);
    fnDraw();
}
