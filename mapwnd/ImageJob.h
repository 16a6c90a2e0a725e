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
    CImageDecodeJob(const std::filesystem::path& path, bool bTwoToOne, uint32_t nMaxSide, uint32_t nMapWidth = 0);
    // A map from the program's built-in data (a resource id), likewise.
    CImageDecodeJob(unsigned nResourceId, uint32_t nMapWidth);
    CDecodedImage Wait(int nWaitMs);
    // Whether Wait would return at once (the result is there, or the job
    // never started).
    bool IsReady() const;

private:
    std::filesystem::path m_path;
    std::future<CDecodedImage> m_future;
    std::string m_strStartError;

    // Starts fnDecode on a thread of its own.
    void Start(std::function<CDecodedImage()> fnDecode);
};

// Reads path through CLoadImageFile (signature first, capped reader) and
// decodes it on another thread: a picture no larger than nMaxSide into
// bitmap, a map (bTwoToOne: 2:1, at most kMaxMapSide) into map, no wider than
// nMapWidth (0: whole). Waits at most nWaitMs for it.
CDecodedImage DecodeImageFileOffThread(const std::filesystem::path& path, bool bTwoToOne, uint32_t nMaxSide,
                                       int nWaitMs, uint32_t nMapWidth = 0);
