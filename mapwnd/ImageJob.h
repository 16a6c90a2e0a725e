#pragma once
// Image files chosen by the user (the day map, the logo) are read and
// decoded on a thread of their own, so that a damaged or hostile file cannot
// hold the window: the window's thread waits for the result at most a
// bounded time. A result that comes later is dropped; its thread finishes by
// itself (the reader's size cap and the decoder's memory limit bound it) and
// the caller goes on without the image, falling back as it would for a file
// that is refused.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "mapwnd/MapImages.h"
#include "platform/gfx/Bitmap.h"

struct CDecodedImage {
    gfx::CBitmap bitmap;  // a picture; empty when refused or late
    CMapSource map;       // a map (bTwoToOne), decoded at the width asked for
    std::string strError; // the loader's message, or that the decode took too long
    bool bTimedOut = false;
};

// One image read and decoded on a thread of its own, started when made, so
// that several (the day and the night maps) decode at once; Wait takes the
// result, waiting at most nWaitMs for it.
class CImageDecodeJob {
public:
    // bDeferred: the decode waits to be run by TakeDeferred's task on a
    // thread of the caller's choosing.
    CImageDecodeJob(const std::filesystem::path& path, bool bTwoToOne, uint32_t nMaxSide, uint32_t nMapWidth = 0,
                    bool bDeferred = false);
    // A map from the program's built-in data (a resource id), likewise.
    CImageDecodeJob(unsigned nResourceId, uint32_t nMapWidth, bool bDeferred = false);
    CDecodedImage Wait(int nWaitMs);
    // Whether Wait would return at once (the result is there, or the job
    // never started), waiting at most nWaitMs for the result to come.
    bool IsReady(int nWaitMs = 0) const;
    // A deferred job's decode, to run once on any thread (it may outlive
    // the job); empty for a job that started on its own or was taken.
    std::function<void()> TakeDeferred() { return std::move(m_fnDeferred); }

private:
    std::filesystem::path m_path;
    std::future<CDecodedImage> m_future;
    std::string m_strStartError;
    std::function<void()> m_fnDeferred;

    // Starts fnDecode on a thread of its own, or keeps it (bDeferred).
    void Start(std::function<CDecodedImage()> fnDecode, bool bDeferred);
};

// Reads path through CLoadImageFile (signature first, capped reader) and
// decodes it on another thread: a picture no larger than nMaxSide into
// bitmap, a map (bTwoToOne: 2:1, at most kMaxMapSide) into map, no wider than
// nMapWidth (0: whole). Waits at most nWaitMs for it.
CDecodedImage DecodeImageFileOffThread(const std::filesystem::path& path, bool bTwoToOne, uint32_t nMaxSide,
                                       int nWaitMs, uint32_t nMapWidth = 0);
