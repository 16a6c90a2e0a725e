#pragma once
// CPixelWork: the lines, fills, clears and pictures of a paint drawn into a
// premultiplied pixel buffer on two threads, with what is drawn through a
// render target between them kept in its place.
//
// The ops wait until the paint ends or something else must be drawn through
// the target (Run). Each line and fill is turned into runs of pixels as soon
// as it comes, by the worker thread while the painting thread goes on with
// the paint (the painting thread takes those left when the work is run);
// then the picture is drawn block by block, every op in order on each block
// while it is in cache. What goes through the target touches only its own
// rectangle: those parts of the picture are drawn by the painting thread with
// the target's ops in their places; the other blocks by either thread, taken
// by whichever is free. The worker thread starts with the first line or fill
// and waits (spinning a little, then sleeping) when there is nothing to take;
// a worker still waking up leaves the work to the painting thread and is not
// waited for. Without a second processor, or when no thread can be started,
// the painting thread does it all: the same pixels.
//
// Every pixel is what drawing the ops one after another gives: the lines as
// CLineRaster draws them, the fills as FillPolygonAliased, the pictures as
// BlendPixels. One thread makes and calls a CPixelWork (the worker is its
// own); the functions drawn through the target run on that thread.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/LineRaster.h"

namespace gfx {

class CRenderTarget;

// Clears the rectangle's pixels (within the buffer).
void ClearPixels(const PixelBuffer& px, const PixelRect& rc);
// The smallest rectangle that holds every pixel within rcIn that is not
// transparent (empty for none).
PixelRect DrawnPixels(const PixelBuffer& px, const PixelRect& rcIn);

class CPixelWork {
public:
    CPixelWork();
    // Ends the worker thread (what waits is not drawn).
    ~CPixelWork();
    // Nothing waits.
    bool Empty() const { return m_nOps == 0; }
    // No room for another op: the work must be run first.
    bool Full() const { return m_nOps == kMaxOps; }
    // The buffer and rectangle the lines and fills that follow go into.
    void SetPixels(const PixelBuffer& px, const PixelRect& rc);
    // The polyline pts[0..n) stroked as CLineRaster strokes it (in pixels of
    // that buffer, within that rectangle), laid nTimes.
    void AddLine(const PointF* pts, size_t n, float fWidth, uint32_t nColour, int nTimes);
    // The polygon pts[0..n) filled as FillPolygonAliased fills it (one whose
    // sides all run along the axes, which that leaves to Cairo, fills
    // nothing here).
    void AddFill(const PointF* pts, size_t n, uint32_t nColour);
    // Clears the rectangle's pixels.
    void AddClear(const PixelRect& rc);
    // A picture of the target's size laid over it.
    void AddPicture(const PixelBuffer& px);
    // Something drawn through the target that touches no pixel outside the
    // rectangle (DIPs at one pixel per DIP).
    void AddTarget(const RectF& rc, std::function<void()> fnDraw);
    // The next Run lays each part of the picture it draws into, once drawn,
    // over px (a buffer of the same size), and finds the part of the
    // picture that is not transparent within its rectangle.
    void LayOnto(const PixelBuffer& px) { m_layOnto = px; }
    // After a Run: whether it laid the picture over the buffer of LayOnto,
    // and the part of its rectangle drawn.
    bool Laid(PixelRect& rcDrawn) const;
    // The picture was drawn or cleared some other way: what the last run
    // drew no longer bounds it.
    void ForgetDrawn() { m_bDrawnTiles = false; }
    // Draws what waits into px within rc (the rectangle of SetPixels when
    // there are lines or fills), drawing through pTarget in between (its
    // pixels marked dirty first), and forgets it.
    void Run(const PixelBuffer& px, const PixelRect& rc, CRenderTarget* pTarget);

private:
    struct COp {
        enum EKind { Line, Fill, Picture, Clear, Target } eKind;
        float fWidth;
        uint32_t nColour;
        int nTimes;
        PixelRect rc{}; // of a clear; a target op's pixels
    };
    struct CSlot {
        COp op;
        std::vector<PointF> aPoints;
        std::function<void()> fnDraw;
        int nWidth = 0, nHeight = 0; // the buffer's, and
        PixelRect rcClip;            // the rectangle of its runs
        // Its runs of pixels: the rows above nSplitRow, and the others.
        int nSplitRow = std::numeric_limits<int>::max();
        SpanLayer aLayers[2];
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
    CSlot& NewSlot(const COp& op);
    // Hands the ops added so far to the worker, waking it for a line or a
    // fill (the other ops have nothing to turn into runs).
    void Publish(bool bWake = true);
    void Wake();
    bool StartWorker();
    // Something for the worker: an op not taken, or blocks of a new batch.
    bool HasWork(std::uint32_t nSeen) const;
    void WorkerLoop();
    // Claim words hold a batch or generation, a number of items and the
    // next item not yet taken.
    static constexpr unsigned kItemBits = 20;
    static constexpr std::uint64_t kItemMask = (std::uint64_t{1} << kItemBits) - 1;
    static std::uint64_t ClaimWord(std::uint32_t nBatch, unsigned nItems);
    // The next block of the batch that neither thread has taken, or -1.
    int Claim(std::uint32_t nBatch);
    // The next op handed over that neither thread has turned into runs, or
    // -1. (The record claim's middle field stays 0; the published word's
    // holds the number of ops of the same generation.)
    int ClaimRecord();
    // The target's parts (the rectangles of the ops drawn through it, joined
    // where they meet until no two meet) and the rest in blocks of rows cut
    // round them.
    void Plan();
    static PixelRect Intersect(const PixelRect& a, const PixelRect& b);
    // A line's or a fill's runs of pixels, within one half of its rows
    // (item: the op times kHalves plus the half).
    void Record(int nThread, size_t nItem);
    // The picture is kept in tiles of kBlockRows rows by TileWidth columns
    // (64 tiles at most across): a tile no op draws into stays transparent,
    // and is neither laid over the frame nor cleared at the next paint.
    static int TileWidth(int nWidth) { return std::max(64, (nWidth + 63) / 64); }
    // The tiles that hold columns x0 .. x1 - 1 (x0 < x1, within the width).
    static std::uint64_t TileBits(int x0, int x1, int nTile);
    // The tiles of a set (one per band of rows) in the rectangle's bands.
    static std::uint64_t TilesIn(const std::vector<std::uint64_t>& anTiles, const PixelRect& rc);
    // fn(part) for each part of the rectangle in a run of the tiles.
    template <class Fn>
    void ForEachTiles(std::uint64_t nTiles, const PixelRect& rc, Fn&& fn) const;
    // The tiles this run's ops draw into; whether the run clears the
    // picture first (and so draws all of it).
    void PlanTiles(const PixelBuffer& px);
    // Every op but the target's on a block that no target op touches.
    void RunBlock(int nThread, const CBlock& block);
    // An op that is not the target's within pieces of rows y0 .. y1 - 1:
    // strips of rows one after another, each of one piece or more side by
    // side (the same rows, left to right).
    // A strip whose tiles no run of the op touches is passed over.
    void DrawOp(size_t i, int y0, int y1, const PixelRect* pPieces, size_t nPieces);
    // A part of the picture finished: laid over the other buffer.
    void Lay(int nThread, const PixelRect& rc);
    // The target's parts with every op in order (this thread only): an op
    // drawn through the target touches one part only, the others are drawn
    // into all parts at once. Then the target's ops that draw no pixel of
    // the rectangle.
    void RunTargetParts();
    void DrawTarget(size_t i);
    // A clear or a picture within a rectangle.
    void DrawPart(size_t i, const PixelRect& rc);
    // The runs of an op's layer within pieces (as DrawOp's).
    void DrawRuns(const COp& op, const SpanLayer& layer, const CSlot::CIndex& index, int y0, int y1,
                  const PixelRect* pPieces, size_t nPieces, bool bTiles);
    // Whether the runs of a layer in rows nTop .. nBottom - 1 may touch the
    // pieces' tiles.
    bool TouchesTiles(const CSlot::CIndex& index, int nTop, int nBottom, const PixelRect* pPiece,
                      const PixelRect* pPiecesEnd) const;

    // The ops of the generation: slots 0..m_nOps, each written by this
    // thread before it is published and read by either thread after.
    std::vector<std::unique_ptr<CSlot>> m_apSlots;
    size_t m_nOps = 0;
    int m_nRecordWidth = 0, m_nRecordHeight = 0;
    PixelRect m_rcRecord;
    std::vector<PixelRect> m_aTargetParts, m_aPieces, m_aCovered;
    std::vector<PixelRect> m_aPartPieces; // the target's parts cut as the blocks' pieces, strip by strip
    std::vector<CBlock> m_aBlocks;
    std::vector<int> m_anBands, m_anCuts;
    PixelBuffer m_px, m_picture;
    PixelRect m_rc;
    CRenderTarget* m_pTarget = nullptr;
    PixelBuffer m_layOnto;
    PixelRect m_arcDrawn[2]; // by each thread
    PixelRect m_rcLaidDrawn;
    bool m_bLaid = false;
    // The tiles of this run's ops (one mask a band), and of the last run
    // that cleared and laid the picture m_tilesPx (m_bDrawnTiles).
    int m_nTileWidth = 64;
    std::vector<std::uint64_t> m_anTiles, m_anDrawnTiles;
    bool m_bClears = false, m_bClearTiles = false, m_bDrawnTiles = false;
    PixelBuffer m_tilesPx;
    std::uint32_t m_nGeneration = 0;
    std::atomic<std::uint64_t> m_nPublished{0}, m_nRecordClaim{0}; // ops handed over, and taken
    std::atomic<size_t> m_nRecorded{0};                            // items of the generation turned into runs
    std::atomic<std::uint64_t> m_nClaim{0};                        // blocks of the batch, and taken
    CLineRaster m_aRaster[2];
    std::vector<PolygonEdge> m_aEdges[2];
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

} // namespace gfx
