/*
 * Gathers drawing ops for one picture, turns lines and fills into pixel runs on a second worker
 * thread while they are still being added, then draws them in row blocks that both threads take
 * and, when a picture to lay onto is set, blends the result onto it. Each op fills a slot and
 * makes two record items, one per half of its rows. Publish advances a word of generation and item
 * count, and ClaimRecord takes items from that word. Run records what is left, cuts the clip into
 * bands and strips around the areas of target ops, and hands out blocks through a batch-stamped
 * claim word. It keeps target callbacks on the calling thread and waits for the worker's blocks
 * before starting a new generation. Per-band masks of tile columns let draws, clears and lays skip
 * columns that nothing touched.
 */
#include "platform/gfx/PixelWork.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/gfx/PixelOver.h"
#include "platform/gfx/RenderTarget.h"

namespace gfx {

namespace {

// The smallest rectangle that holds both (either may be empty).
PixelRect Union(const PixelRect& a, const PixelRect& b)
{
    // An inverted or zero-size rectangle counts as empty and the other is returned unchanged,
    // which lets drawn bounds start from {}.
    if (a.left >= a.right || a.top >= a.bottom) return b;
    if (b.left >= b.right || b.top >= b.bottom) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

} // namespace

// Zeroes the rows of rc clipped to the buffer, one memset per row since rows are nStride apart; a
// clip that is empty either way writes nothing.
void ClearPixels(const PixelBuffer& px, const PixelRect& rc)
{
    const int x0 = std::max(rc.left, 0), x1 = std::min(rc.right, px.nWidth);
    const int y0 = std::max(rc.top, 0), y1 = std::min(rc.bottom, px.nHeight);
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y)
        std::memset(px.pPixels + static_cast<size_t>(y) * static_cast<size_t>(px.nStride) + x0, 0,
                    static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
}

// Bounding box of the nonzero pixels of rcIn clipped to the buffer, or {} when all are zero. rc
// starts inverted (left at the width, right at 0) so the first drawn row sets it, and bottom is
// simply y + 1 because rows are visited top down.
PixelRect DrawnPixels(const PixelBuffer& px, const PixelRect& rcIn)
{
    const int nLeft = std::max(rcIn.left, 0), nRight = std::min(rcIn.right, px.nWidth);
    PixelRect rc{px.nWidth, px.nHeight, 0, 0};
    for (int y = std::max(rcIn.top, 0); y < std::min(rcIn.bottom, px.nHeight) && nLeft < nRight; ++y) {
        const uint32_t* pRow = px.pPixels + static_cast<size_t>(y) * static_cast<size_t>(px.nStride);
        // Eight pixels at a time to the first one drawn.
        constexpr int kBlock = 8;
        int x0 = nLeft;
        // Whole blocks are ORed so an all-zero block costs one test; e.g. with the first nonzero
        // pixel at 11 and nLeft 0, block 0..7 is passed, block 8..15 breaks, and the loop below
        // walks 8, 9, 10 to 11.
        for (; x0 + kBlock <= nRight; x0 += kBlock) {
            uint32_t n = 0;
            for (int k = 0; k < kBlock; ++k)
                n |= pRow[x0 + k];
            if (n != 0) break;
        }
        while (x0 < nRight && pRow[x0] == 0)
            ++x0;
        // An all-zero row leaves the box alone.
        if (x0 == nRight) continue;
        int x1 = nRight;
        // No bounds test is needed: pRow[x0] is nonzero, so the scan from the right stops at x0 at
        // the latest.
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

// NewSlot indexes these kMaxOps slots by m_nOps without a check, so at most kMaxOps ops may be
// added between runs; each CSlot is created on first use and reused after.
CPixelWork::CPixelWork() : m_apSlots(kMaxOps)
{
}

CPixelWork::~CPixelWork()
{
    // StartWorker was never called or could not start one, so there is no thread to stop.
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the worker, which tests m_bQuit in its wait predicate while
        // holding it, cannot miss it between the test and the wait.
        m_bQuit = true;
    }
    m_cv.notify_one();
    m_thread.join();
}

// The size and clip set here hold for every op added until the next call, since NewSlot copies
// them into each slot; the clip is clamped to the buffer but may still be empty.
void CPixelWork::SetPixels(const PixelBuffer& px, const PixelRect& rc)
{
    m_nRecordWidth = px.nWidth;
    m_nRecordHeight = px.nHeight;
    m_rcRecord = {std::max(rc.left, 0), std::max(rc.top, 0), std::min(rc.right, px.nWidth),
                  std::min(rc.bottom, px.nHeight)};
}

void CPixelWork::AddLine(const PointF* pts, size_t n, float fWidth, uint32_t nColour, int nTimes)
{
    // A line has two record items; with nSplitRow left at the largest int, half 0 takes every row
    // of the clip and half 1 none.
    CSlot& slot = NewSlot({COp::Line, fWidth, nColour, nTimes});
    slot.aPoints.assign(pts, pts + n);
    // A long line is turned into runs in two halves of its rows, which
    // the threads may take at once.
    if (n >= kSplitPoints) {
        // The row range of the finite points only, so a NaN or infinite point does not pull the
        // split away.
        float y0 = std::numeric_limits<float>::infinity(), y1 = -y0;
        for (size_t i = 0; i < n; ++i)
            if (std::isfinite(pts[i].x) && std::isfinite(pts[i].y)) {
                y0 = std::min(y0, pts[i].y);
                y1 = std::max(y1, pts[i].y);
            }
        // Split at the middle of that range, e.g. points from y 10 to 50 split at 30: half 0
        // records rows below 30, half 1 from 30 on. The clamp keeps the value within int range;
        // when all points share one y or none is finite, no split is made.
        if (y0 < y1) slot.nSplitRow = static_cast<int>(std::clamp(0.5f * (y0 + y1), -1.0e9f, 1.0e9f));
    }
    // Publishing with a wake lets the worker rasterise this line while the caller adds the next
    // ops.
    Publish();
}

void CPixelWork::AddFill(const PointF* pts, size_t n, uint32_t nColour)
{
    // A fill is never split: all its runs come from half 0.
    CSlot& slot = NewSlot({COp::Fill, 0.f, nColour, 1});
    slot.aPoints.assign(pts, pts + n);
    Publish();
}

void CPixelWork::AddClear(const PixelRect& rc)
{
    // Clears, pictures and targets record nothing, so the worker is not woken for them; their
    // items are still counted and claimed so that Run's wait on m_nRecorded adds up.
    NewSlot({COp::Clear, 0.f, 0, 1, rc});
    Publish(false);
}

void CPixelWork::AddPicture(const PixelBuffer& px)
{
    NewSlot({COp::Picture, 0.f, 0, 1});
    // Only one picture buffer is kept: every Picture op of a run blends whichever buffer was given
    // last.
    m_picture = px;
    Publish(false);
}

void CPixelWork::AddTarget(const RectF& rc, std::function<void()> fnDraw)
{
    CSlot& slot = NewSlot({COp::Target, 0.f, 0, 1, PixelRectOf(rc)});
    // The callback is kept until the end of Run, which calls it on the calling thread and then
    // drops it.
    slot.fnDraw = std::move(fnDraw);
    Publish(false);
}

// Whether the last Run blended onto m_layOnto, and the bounds of the nonzero pixels it laid there.
bool CPixelWork::Laid(PixelRect& rcDrawn) const
{
    rcDrawn = m_rcLaidDrawn;
    return m_bLaid;
}

void CPixelWork::Run(const PixelBuffer& px, const PixelRect& rc, CRenderTarget* pTarget)
{
    m_bLaid = false;
    // The picture to lay onto is dropped when its size differs from px or it is px itself, since
    // laying would then read and write the same pixels.
    if (m_layOnto.pPixels &&
        (m_layOnto.nWidth != px.nWidth || m_layOnto.nHeight != px.nHeight || m_layOnto.pPixels == px.pPixels))
        m_layOnto = {};
    // With no ops there is nothing to draw or lay, and the generation is not advanced.
    if (m_nOps == 0) {
        m_layOnto = {};
        return;
    }
    m_px = px;
    // m_rc is the clip within the buffer; when it is empty only target callbacks run.
    m_rc = {std::max(rc.left, 0), std::max(rc.top, 0), std::min(rc.right, px.nWidth), std::min(rc.bottom, px.nHeight)};
    m_pTarget = pTarget;
    // The ops the worker has not taken, then the worker's.
    for (int n; (n = ClaimRecord()) >= 0;) {
        Record(0, static_cast<size_t>(n));
        m_nRecorded.fetch_add(1, std::memory_order_release);
    }
    // Each item, whichever thread took it, adds one to m_nRecorded with release, so once the count
    // reaches kHalves per op every layer and index the worker wrote is visible here.
    while (m_nRecorded.load(std::memory_order_acquire) != kHalves * m_nOps)
        std::this_thread::yield();
    if (m_rc.left < m_rc.right && m_rc.top < m_rc.bottom) {
        Plan();
        PlanTiles(px);
        m_arcDrawn[0] = m_arcDrawn[1] = {};
        // The block count must fit the claim word's count field; more blocks, or no worker, fall
        // back to drawing every block on this thread.
        if (StartWorker() && m_aBlocks.size() <= kItemMask) {
            const std::uint32_t nBatch = ++m_nBatch;
            // The claim word is stored before m_nGo, so a worker that sees the new batch finds
            // blocks to take; the seq_cst store of m_nGo pairs with Wake's test of m_bAsleep.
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
        // True only when a picture to lay onto is still set; the drawn bounds join what each
        // thread laid.
        m_bLaid = m_layOnto.pPixels != nullptr;
        m_rcLaidDrawn = Union(m_arcDrawn[0], m_arcDrawn[1]);
        // A run that cleared and laid the whole picture leaves all that is
        // not transparent in its tiles; after any other the tiles are not
        // known.
        m_bDrawnTiles = m_bClears && m_bLaid;
        // The tiles just drawn are kept with the buffer they belong to for the next run's clear;
        // PlanTiles refills m_anTiles, so the swap loses nothing.
        if (m_bDrawnTiles) {
            std::swap(m_anDrawnTiles, m_anTiles);
            m_tilesPx = px;
        }
    } else {
        // No tiles were drawn, so the next clear cannot be bounded by them.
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
    // Both words restart at zero items stamped with the new generation, so a ClaimRecord still
    // holding the old generation's word finds a mismatch and takes nothing.
    m_nRecordClaim.store(ClaimWord(m_nGeneration, 0), std::memory_order_release);
    m_nPublished.store(ClaimWord(m_nGeneration, 0), std::memory_order_release);
}

// Reuses the slot at m_nOps, creating it the first time, and stamps it with the current record
// size and clip; nSplitRow starts at the largest int so only AddLine sets a split.
CPixelWork::CSlot& CPixelWork::NewSlot(const COp& op)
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

void CPixelWork::Publish(bool bWake)
{
    // Two record items per op; the seq_cst store is one half of the handshake with the worker's
    // m_bAsleep, described at Wake.
    m_nPublished.store(ClaimWord(m_nGeneration, static_cast<unsigned>(kHalves * m_nOps)), std::memory_order_seq_cst);
    if (bWake && StartWorker()) Wake();
}

void CPixelWork::Wake()
{
    // A worker that is spinning or working sees new work by itself, so only a sleeping one needs
    // the notify. Taking the mutex holds the notify back until the worker, which sets m_bAsleep
    // and tests HasWork under it, is inside wait.
    if (!m_bAsleep.load(std::memory_order_seq_cst)) return;
    std::lock_guard lock(m_mutex);
    m_cv.notify_one();
}

bool CPixelWork::StartWorker()
{
    // The worker is started lazily by the first wake or run that wants it.
    if (m_thread.joinable()) return true;
    // A failed start is remembered so it is not retried; with fewer than two hardware threads all
    // work stays on the caller.
    if (m_bNoWorker || std::thread::hardware_concurrency() < 2) return false;
    try {
        m_thread = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        m_bNoWorker = true;
        return false;
    }
    return true;
}

bool CPixelWork::HasWork(std::uint32_t nSeen) const
{
    // Sequentially consistent with the stores before Wake: either the
    // worker sees the new work or the other thread sees it asleep.
    const std::uint64_t nPublished = m_nPublished.load(std::memory_order_seq_cst);
    const std::uint64_t nClaimed = m_nRecordClaim.load(std::memory_order_seq_cst);
    // Work is a new block batch, or record items of the current generation published beyond the
    // next one to claim: e.g. 6 published and 4 claimed leaves two.
    return m_nGo.load(std::memory_order_seq_cst) != nSeen ||
           ((nPublished >> (2 * kItemBits)) == (nClaimed >> (2 * kItemBits)) &&
            ((nPublished >> kItemBits) & kItemMask) > (nClaimed & kItemMask));
}

void CPixelWork::WorkerLoop()
{
    std::uint32_t nSeen = 0;
    for (;;) {
        // Within a paint the next op follows within a fraction of a
        // millisecond: waiting that long awake saves the wake-ups.
        const auto tUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        while (!HasWork(nSeen) && std::chrono::steady_clock::now() < tUntil)
            std::this_thread::yield();
        // Sleeps only after the spin found nothing; the predicate also wakes it for m_bQuit set by
        // the destructor.
        if (!HasWork(nSeen)) {
            std::unique_lock lock(m_mutex);
            m_bAsleep.store(true, std::memory_order_seq_cst);
            m_cv.wait(lock, [&] { return m_bQuit || HasWork(nSeen); });
            m_bAsleep.store(false, std::memory_order_relaxed);
            if (m_bQuit) return;
        }
        // The worker records as thread 1, so it uses its own raster and edge buffers, apart from
        // those of the caller's thread 0.
        for (int n; (n = ClaimRecord()) >= 0;) {
            Record(1, static_cast<size_t>(n));
            m_nRecorded.fetch_add(1, std::memory_order_release);
        }
        const std::uint32_t nBatch = m_nGo.load(std::memory_order_acquire);
        // Each batch is joined once; when its blocks run out the worker goes back to waiting, and
        // its finished count tells Run its blocks are done.
        if (nBatch != nSeen) {
            nSeen = nBatch;
            for (int n; (n = Claim(nBatch)) >= 0;) {
                RunBlock(1, m_aBlocks[static_cast<size_t>(n)]);
                m_nFinished.fetch_add(1, std::memory_order_release);
            }
        }
    }
}

// Packs a 24-bit batch or generation above two item fields: the count at kItemBits and, in the
// lowest bits, the next item to hand out, which starts at zero.
std::uint64_t CPixelWork::ClaimWord(std::uint32_t nBatch, unsigned nItems)
{
    return (static_cast<std::uint64_t>(nBatch & 0xFFFFFFu) << (2 * kItemBits)) |
           (static_cast<std::uint64_t>(nItems) << kItemBits);
}

// Hands out item indices of batch nBatch in order by compare-and-swap on the low field; e.g. batch
// 5 with 3 items yields 0, 1, 2 and then -1. A word of another batch also yields -1, so a claimer
// holding an older batch number takes nothing.
int CPixelWork::Claim(std::uint32_t nBatch)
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

// Like Claim, but the count comes from m_nPublished while the taken index lives in m_nRecordClaim,
// so items published after a claim are found by the next call; both words must carry the same
// generation.
int CPixelWork::ClaimRecord()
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

void CPixelWork::Plan()
{
    // Target parts are the clipped target rects, joined below until none overlap, so each covered
    // pixel belongs to exactly one part.
    m_aTargetParts.clear();
    for (size_t i = 0; i < m_nOps; ++i) {
        if (Op(i).eKind != COp::Target) continue;
        const PixelRect rc = Intersect(Op(i).rc, m_rc);
        if (rc.left < rc.right && rc.top < rc.bottom) m_aTargetParts.push_back(rc);
    }
    // Repeated until a pass joins nothing, since a grown rectangle may come to overlap one already
    // passed.
    for (bool bJoined = true; bJoined;) {
        bJoined = false;
        for (size_t i = 0; i < m_aTargetParts.size(); ++i)
            for (size_t j = i + 1; j < m_aTargetParts.size();) {
                PixelRect& a = m_aTargetParts[i];
                const PixelRect& b = m_aTargetParts[j];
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
        // e.g. 800 rows give bands of (800 + 7) / 8 = 100 rows, but never fewer than kBlockRows.
        const int nRows = std::max(kBlockRows, (m_rc.bottom - m_rc.top + 7) / 8);
        for (int y = m_rc.top; y < m_rc.bottom; y += nRows)
            m_anBands.push_back(y);
    } else {
        m_anBands.push_back(m_rc.top);
        // After the first, band starts fall on multiples of kBlockRows, the grid the records'
        // per-band indexes use; the first starts at the clip's top.
        for (int y = (m_rc.top / kBlockRows + 1) * kBlockRows; y < m_rc.bottom; y += kBlockRows)
            m_anBands.push_back(y);
    }
    m_anBands.push_back(m_rc.bottom);
    m_anCuts = m_anBands;
    for (const PixelRect& rc : m_aTargetParts) {
        m_anCuts.push_back(rc.top);
        m_anCuts.push_back(rc.bottom);
    }
    std::sort(m_anCuts.begin(), m_anCuts.end());
    // Cutting at part edges too makes each strip between cuts lie either fully inside a part or
    // fully outside it, row for row.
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
        for (const PixelRect& rc : m_aTargetParts)
            if (rc.top <= y0 && rc.bottom >= y1) m_aCovered.push_back(rc);
        std::sort(m_aCovered.begin(), m_aCovered.end(),
                  [](const PixelRect& a, const PixelRect& b) { return a.left < b.left; });
        const size_t nFirst = m_aPieces.size();
        int x = m_rc.left;
        for (const PixelRect& rc : m_aCovered) {
            m_aPartPieces.push_back({rc.left, y0, rc.right, y1});
            if (x < rc.left) m_aPieces.push_back({x, y0, rc.left, y1});
            x = std::max(x, rc.right);
        }
        if (x < m_rc.right) m_aPieces.push_back({x, y0, m_rc.right, y1});
        // A strip wholly covered by parts yields no pieces and is left to RunTargetParts.
        if (m_aPieces.size() == nFirst) continue;
        // A strip of the band: the band's block grows by it.
        if (m_aBlocks.empty() || m_aBlocks.back().nBand != nBand)
            m_aBlocks.push_back({nBand, y0, y1, static_cast<uint32_t>(nFirst), 0});
        m_aBlocks.back().y1 = y1;
        m_aBlocks.back().nEnd = static_cast<uint32_t>(m_aPieces.size());
    }
}

PixelRect CPixelWork::Intersect(const PixelRect& a, const PixelRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Rasterises half nItem % kHalves of op nItem / kHalves into that half's layer and index, with
// nThread choosing that thread's own buffers. Half 0 keeps rows above nSplitRow, half 1 the rest.
void CPixelWork::Record(int nThread, size_t nItem)
{
    CSlot& slot = *m_apSlots[nItem / kHalves];
    const size_t nHalf = nItem % kHalves;
    SpanLayer& layer = slot.aLayers[nHalf];
    layer.Clear();
    typename CSlot::CIndex& index = slot.aIndex[nHalf];
    index.nRowBegin = index.nRowEnd = 0;
    PixelRect rc = slot.rcClip;
    if (nHalf == 0)
        rc.bottom = std::min(rc.bottom, slot.nSplitRow);
    else
        rc.top = std::max(rc.top, slot.nSplitRow);
    // An empty half leaves an empty index (nRowBegin equal to nRowEnd), which the draws and
    // PlanTiles skip.
    if (rc.top >= rc.bottom) return;
    const std::vector<PointF>& pts = slot.aPoints;
    // Lines go through the thread's raster with their own pixels, fills become runs of one colour;
    // a fill of colour 0 would leave every pixel as it is, so it records none.
    if (slot.op.eKind == COp::Line)
        m_aRaster[nThread].DrawPolyline(layer, slot.nWidth, slot.nHeight, pts.data(), pts.size(), slot.op.fWidth,
                                        slot.op.nColour, rc);
    else if (slot.op.eKind == COp::Fill && slot.op.nColour != 0)
        FillPolygonRuns(slot.nWidth, slot.nHeight, pts.data(), pts.size(), rc, layer.aRuns, m_aEdges[nThread]);
    if (layer.aRuns.empty()) return;
    // The runs lie within the buffer, in row order.
    index.nRowBegin = layer.aRuns.front().y;
    index.nRowEnd = layer.aRuns.back().y + 1;
    // Bands count from the band of the first row; anBand holds each band's first run index, plus
    // one more entry holding the run count as an end.
    const int nBand0 = index.nRowBegin / kBlockRows, nBands = (index.nRowEnd - 1) / kBlockRows - nBand0 + 1;
    index.anBand.assign(static_cast<size_t>(nBands) + 1, static_cast<uint32_t>(layer.aRuns.size()));
    index.anTiles.assign(static_cast<size_t>(nBands), 0);
    const int nTile = TileWidth(slot.nWidth);
    int nBand = -1;
    for (size_t k = 0; k < layer.aRuns.size(); ++k) {
        const PixelRun& run = layer.aRuns[k];
        const int b = run.y / kBlockRows - nBand0;
        // Bands without runs take the index of the next run, so a band's runs are anBand[b] up to
        // anBand[b + 1]; e.g. runs in bands 0, 0 and 2 give {0, 2, 2, 3}.
        while (nBand < b)
            index.anBand[static_cast<size_t>(++nBand)] = static_cast<uint32_t>(k);
        // Each band's mask gets the tile columns its runs cover.
        if (run.x0 < run.x1) index.anTiles[static_cast<size_t>(b)] |= TileBits(run.x0, run.x1, nTile);
    }
}

// Bits a to b for the tiles from x0 to x1 - 1; e.g. tile width 32, x0 40 and x1 100 give tiles 1
// and 2, mask 0b110. A last tile at 63 or above sets every bit up to the top, since a shift by 64
// is not defined.
std::uint64_t CPixelWork::TileBits(int x0, int x1, int nTile)
{
    const int a = x0 / nTile, b = (x1 - 1) / nTile;
    const std::uint64_t nUpTo = b >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (b + 1)) - 1;
    return nUpTo & ~((std::uint64_t{1} << a) - 1);
}

// The union of the band masks under rc's rows, with bands counted from row 0; bands past the
// vector add nothing.
std::uint64_t CPixelWork::TilesIn(const std::vector<std::uint64_t>& anTiles, const PixelRect& rc)
{
    std::uint64_t n = 0;
    if (rc.left >= rc.right || rc.top >= rc.bottom) return 0;
    for (int b = rc.top / kBlockRows; b <= (rc.bottom - 1) / kBlockRows && b < static_cast<int>(anTiles.size()); ++b)
        n |= anTiles[static_cast<size_t>(b)];
    return n;
}

template <class Fn>
void CPixelWork::ForEachTiles(std::uint64_t nTiles, const PixelRect& rc, Fn&& fn) const
{
    // Calls fn once per run of adjacent set tiles, clipped to rc; e.g. the mask 0b1110010 gives
    // tile 1, then tiles 4 to 6.
    const int nTile = m_nTileWidth;
    while (nTiles != 0) {
        const int a = __builtin_ctzll(nTiles);
        const std::uint64_t nFrom = nTiles >> a;
        // When every bit from a up is set, ~nFrom is zero and ctz is not defined for it, so the
        // run is the 64 - a bits left.
        const int nRun = ~nFrom == 0 ? 64 - a : __builtin_ctzll(~nFrom);
        // Clears the run's bits and all below them; a run reaching bit 63 ends the loop without a
        // shift by 64.
        nTiles = a + nRun >= 64 ? 0 : nTiles & ~((std::uint64_t{1} << (a + nRun)) - 1);
        const int x0 = std::max(rc.left, a * nTile), x1 = std::min(rc.right, (a + nRun) * nTile);
        if (x0 < x1) fn(PixelRect{x0, rc.top, x1, rc.bottom});
    }
}

// Builds, per band of the picture, the mask of tile columns any op of this run may draw into, and
// decides whether clears can be limited to the previous run's drawn tiles.
void CPixelWork::PlanTiles(const PixelBuffer& px)
{
    const size_t nBands = static_cast<size_t>((px.nHeight + kBlockRows - 1) / kBlockRows);
    m_nTileWidth = TileWidth(px.nWidth);
    m_anTiles.assign(nBands, 0);
    m_bClears = false;
    for (size_t i = 0; i < m_nOps; ++i) {
        const CSlot& slot = *m_apSlots[i];
        const COp& op = slot.op;
        if (op.eKind == COp::Clear) {
            // A clear draws nothing, so it sets no tiles.
            m_bClears = true;
        } else if (op.eKind == COp::Picture || slot.nWidth != px.nWidth || slot.nHeight != px.nHeight) {
            // A picture, or runs recorded for another size whose tiles do not line up, may draw
            // anywhere: every tile of every band.
            std::fill(m_anTiles.begin(), m_anTiles.end(), ~std::uint64_t{0});
        } else if (op.eKind == COp::Target) {
            const PixelRect rc = Intersect(op.rc, m_rc);
            if (rc.left >= rc.right || rc.top >= rc.bottom) continue;
            const std::uint64_t n = TileBits(rc.left, rc.right, m_nTileWidth);
            for (int b = rc.top / kBlockRows; b <= (rc.bottom - 1) / kBlockRows; ++b)
                m_anTiles[static_cast<size_t>(b)] |= n;
        } else {
            for (const CSlot::CIndex& index : slot.aIndex) {
                if (index.nRowBegin >= index.nRowEnd) continue;
                const size_t b0 = static_cast<size_t>(index.nRowBegin / kBlockRows);
                // The record's masks start at the band of its first row, hence the offset b0.
                for (size_t k = 0; k < index.anTiles.size(); ++k)
                    m_anTiles[b0 + k] |= index.anTiles[k];
            }
        }
    }
    // The tiles the last run drew, which hold all that is not
    // transparent of the same picture, bound the clear.
    m_bClearTiles = m_bClears && m_bDrawnTiles && m_tilesPx.pPixels == px.pPixels && m_tilesPx.nWidth == px.nWidth &&
                    m_tilesPx.nHeight == px.nHeight && m_tilesPx.nStride == px.nStride &&
                    m_anDrawnTiles.size() == nBands;
}

// Draws every pixel op in order over the block's pieces, then lays them; target ops are skipped
// here because their areas are cut out of the pieces. Every op must finish a piece before it is
// laid.
void CPixelWork::RunBlock(int nThread, const CBlock& block)
{
    const PixelRect* pPieces = m_aPieces.data() + block.nFirst;
    const size_t nPieces = block.nEnd - block.nFirst;
    for (size_t i = 0; i < m_nOps; ++i)
        if (Op(i).eKind != COp::Target) DrawOp(i, block.y0, block.y1, pPieces, nPieces);
    for (size_t k = 0; k < nPieces; ++k)
        Lay(nThread, pPieces[k]);
}

void CPixelWork::DrawOp(size_t i, int y0, int y1, const PixelRect* pPieces, size_t nPieces)
{
    const CSlot& slot = *m_apSlots[i];
    if (slot.op.eKind == COp::Line || slot.op.eKind == COp::Fill) {
        // The runs' tiles are the picture's when they are of its size.
        const bool bTiles = slot.nWidth == m_px.nWidth && slot.nHeight == m_px.nHeight;
        for (size_t nHalf = 0; nHalf < kHalves; ++nHalf)
            DrawRuns(slot.op, slot.aLayers[nHalf], slot.aIndex[nHalf], y0, y1, pPieces, nPieces, bTiles);
        return;
    }
    // Clears and pictures are drawn piece by piece.
    for (size_t k = 0; k < nPieces; ++k)
        DrawPart(i, pPieces[k]);
}

void CPixelWork::Lay(int nThread, const PixelRect& rc)
{
    // Without a picture to lay onto nothing is laid and the drawn bounds stay empty.
    if (!m_layOnto.pPixels) return;
    auto lay = [&](const PixelRect& rcPart) {
        // Each thread keeps its own bounds in m_arcDrawn, so the two threads never write the same
        // rectangle; Run joins them.
        m_arcDrawn[nThread] = Union(m_arcDrawn[nThread], DrawnPixels(m_px, rcPart));
        BlendPixels(m_layOnto, m_px, rcPart);
    };
    // After a clear only the tiles drawn into can hold anything.
    if (m_bClears)
        ForEachTiles(TilesIn(m_anTiles, rc), rc, lay);
    else
        lay(rc);
}

// On the calling thread, draws the areas covered by targets with every op in order, targets
// through their callbacks and pixel ops over the part pieces, so their stacking follows the op
// order; then lays those pieces.
void CPixelWork::RunTargetParts()
{
    if (!m_aPartPieces.empty()) {
        // Part pieces are pushed strip by strip, so the first has the least top and the last the
        // greatest bottom.
        const int y0 = m_aPartPieces.front().top, y1 = m_aPartPieces.back().bottom;
        for (size_t i = 0; i < m_nOps; ++i) {
            const CSlot& slot = *m_apSlots[i];
            if (slot.op.eKind == COp::Target) {
                const PixelRect rc = Intersect(slot.op.rc, m_rc);
                if (rc.left < rc.right && rc.top < rc.bottom) DrawTarget(i);
            } else {
                DrawOp(i, y0, y1, m_aPartPieces.data(), m_aPartPieces.size());
            }
        }
        for (const PixelRect& rcPiece : m_aPartPieces)
            Lay(0, rcPiece);
    }
    // Targets wholly outside the clip still have their callbacks called, after the parts.
    for (size_t i = 0; i < m_nOps; ++i) {
        const PixelRect rc = Intersect(Op(i).rc, m_rc);
        if (Op(i).eKind == COp::Target && (rc.left >= rc.right || rc.top >= rc.bottom)) DrawTarget(i);
    }
}

void CPixelWork::DrawTarget(size_t i)
{
    // The target is marked dirty before its callback draws.
    if (m_pTarget) m_pTarget->MarkPixelsDirty();
    if (m_apSlots[i]->fnDraw) m_apSlots[i]->fnDraw();
}

void CPixelWork::DrawPart(size_t i, const PixelRect& rc)
{
    const COp& op = Op(i);
    if (op.eKind == COp::Clear) {
        const PixelRect rcClear = Intersect(op.rc, rc);
        // When the previous run drew only some tiles of this same buffer, only those tiles can
        // hold anything, so only they are cleared.
        if (m_bClearTiles)
            ForEachTiles(TilesIn(m_anDrawnTiles, rcClear), rcClear,
                         [&](const PixelRect& rcPart) { ClearPixels(m_px, rcPart); });
        else
            ClearPixels(m_px, rcClear);
        return;
    }
    // Blends the kept picture onto the same pixels of px.
    if (op.eKind == COp::Picture) BlendPixels(m_px, m_picture, rc);
}

void CPixelWork::DrawRuns(const COp& op, const SpanLayer& layer, const CSlot::CIndex& index, int y0, int y1,
                          const PixelRect* pPieces, size_t nPieces, bool bTiles)
{
    // Skips a record whose rows miss the block.
    if (index.nRowBegin >= y1 || index.nRowEnd <= y0) return;
    const int nBand0 = index.nRowBegin / kBlockRows;
    const PixelRun* const pBegin = layer.aRuns.data();
    const PixelRun* const pEnd = pBegin + layer.aRuns.size();
    const PixelRun* pRun = pBegin;
    const PixelRect* const pPiecesEnd = pPieces + nPieces;
    const bool bFill = op.eKind == COp::Fill;
    // Pieces of one strip share a top and follow each other, so they are taken a strip at a time;
    // strips come in rising rows, which lets pRun only move forward.
    for (const PixelRect* pStrip = pPieces; pStrip != pPiecesEnd;) {
        const PixelRect* pStripEnd = pStrip + 1;
        while (pStripEnd != pPiecesEnd && pStripEnd->top == pStrip->top)
            ++pStripEnd;
        const int nTop = std::max(pStrip->top, index.nRowBegin), nBottom = std::min(pStrip->bottom, index.nRowEnd);
        // With matching tile grids, a strip whose pieces share no tile with the record's runs in
        // these bands is skipped without looking at its runs.
        if (nTop >= nBottom || (bTiles && !TouchesTiles(index, nTop, nBottom, pStrip, pStripEnd))) {
            pStrip = pStripEnd;
            continue;
        }
        // The strip's first run: from the first of its band on.
        const size_t nBand = static_cast<size_t>(nTop / kBlockRows - nBand0);
        // The band's first run bounds the search, and lower_bound within that band finds the first
        // run at row nTop or later.
        pRun = std::max(pRun, pBegin + index.anBand[nBand]);
        if (pRun != pEnd && pRun->y < nTop)
            pRun = std::lower_bound(pRun, pBegin + index.anBand[nBand + 1], nTop,
                                    [](const PixelRun& r, int y) { return r.y < y; });
        for (; pRun != pEnd && pRun->y < nBottom; ++pRun) {
            for (const PixelRect* p = pStrip; p != pStripEnd; ++p) {
                const int x0 = std::max(pRun->x0, p->left), x1 = std::min(pRun->x1, p->right);
                if (x0 >= x1) continue;
                uint32_t* pDst = m_px.pPixels + static_cast<size_t>(pRun->y) * static_cast<size_t>(m_px.nStride) + x0;
                // The destination room ends at the piece's right edge, so the read and write-back
                // past n stay in this piece's columns, which no other piece shares; the source
                // room runs to the end of the layer's pixels.
                if (bFill)
                    OverFillRow(pDst, op.nColour, x1 - x0);
                else
                    OverPixelRowInRoom(pDst, layer.anPixels.data() + pRun->nFirst + (x0 - pRun->x0), x1 - x0, op.nTimes,
                                       p->right - x0, layer.anPixels.size() - (pRun->nFirst + (x0 - pRun->x0)));
            }
        }
        pStrip = pStripEnd;
    }
}

// True when any band from nTop to nBottom - 1 has a run tile among the tiles of the strip's
// pieces; bands are indexed from the record's first band.
bool CPixelWork::TouchesTiles(const CSlot::CIndex& index, int nTop, int nBottom, const PixelRect* pPiece,
                              const PixelRect* pPiecesEnd) const
{
    std::uint64_t nPieceTiles = 0;
    for (; pPiece != pPiecesEnd; ++pPiece)
        if (pPiece->left < pPiece->right) nPieceTiles |= TileBits(pPiece->left, pPiece->right, m_nTileWidth);
    const int nBand0 = index.nRowBegin / kBlockRows;
    for (int b = nTop / kBlockRows; b <= (nBottom - 1) / kBlockRows; ++b)
        if (index.anTiles[static_cast<size_t>(b - nBand0)] & nPieceTiles) return true;
    return false;
}

} // namespace gfx
