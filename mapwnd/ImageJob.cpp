/*
 * Runs an image read and decode either on a detached thread or as a deferred task, handing the
 * result over through a promise that the task shares. DecodeRead turns a loader into a map, a
 * bitmap or an error, and releases the decoder each time. The job keeps only the future and
 * messages; Wait and IsReady query the future, and a timed-out or taken job forgets it while the
 * task still holds the promise.
 */
#include "mapwnd/ImageJob.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "mapwnd/LoadImageFile.h"
#include "mapwnd/MapImages.h"

namespace {

// What a loader that has (or has not) read its bytes decodes to: a map at
// nMapWidth, or a picture no larger than nMaxSide; the loader's error else.
CDecodedImage DecodeRead(CLoadImageFile& loader, bool bLoaded, bool bTwoToOne, uint32_t nMaxSide, uint32_t nMapWidth)
{
    CDecodedImage result;
    if (!bLoaded)
        result.strError = loader.GetLastError();
    else if (bTwoToOne)
        result.map.Load(loader, nMapWidth, &result.strError);
    else
        result.bitmap = LoadImageBitmap(loader, bTwoToOne, nMaxSide, &result.strError);
    // Called on every path, including a failed load.
    loader.ReleaseDecoder();
    return result;
}

} // namespace

CImageDecodeJob::CImageDecodeJob(const std::filesystem::path& path, bool bTwoToOne, uint32_t nMaxSide,
                                 uint32_t nMapWidth, bool bDeferred)
    : m_path(path)
{
    // The closure captures copies, not the job, so it can outlive the job.
    Start(
        [path, bTwoToOne, nMaxSide, nMapWidth] {
            CLoadImageFile loader;
            const bool bLoaded = loader.LoadFromFile(path);
            return DecodeRead(loader, bLoaded, bTwoToOne, nMaxSide, nMapWidth);
        },
        bDeferred);
}

// m_path is only the name used in messages for a resource.
CImageDecodeJob::CImageDecodeJob(unsigned nResourceId, uint32_t nMapWidth, bool bDeferred)
    : m_path("resource " + std::to_string(nResourceId))
{
    Start(
        [nResourceId, nMapWidth] {
            CLoadImageFile loader;
            const bool bLoaded = loader.LoadFromResource(nResourceId);
            return DecodeRead(loader, bLoaded, true, 0, nMapWidth);
        },
        bDeferred);
}

void CImageDecodeJob::Start(std::function<CDecodedImage()> fnDecode, bool bDeferred)
{
    // The promise is shared with the thread, so a late result has somewhere
    // to go after Wait returned.
    auto pPromise = std::make_shared<std::promise<CDecodedImage>>();
    m_future = pPromise->get_future();
    // A deferred job starts nothing; the stored closure fulfils the promise when TakeDeferred's
    // caller runs it.
    if (bDeferred) {
        m_fnDeferred = [pPromise, fnDecode = std::move(fnDecode)] { pPromise->set_value(fnDecode()); };
        return;
    }
    // If the thread cannot be created, the job keeps no future and Wait reports the stored
    // message.
    try {
        std::thread([pPromise, fnDecode = std::move(fnDecode)] { pPromise->set_value(fnDecode()); }).detach();
    } catch (const std::system_error& e) {
        m_future = {};
        m_strStartError = "Failed to start reading '" + m_path.string() + "' - " + e.what();
    }
}

CDecodedImage CImageDecodeJob::Wait(int nWaitMs)
{
    CDecodedImage result;
    // No future means the thread never started, or an earlier Wait already took or dropped the
    // result.
    if (!m_future.valid()) {
        result.strError =
            m_strStartError.empty() ? "Reading '" + m_path.string() + "' was already taken" : m_strStartError;
        return result;
    }
    if (m_future.wait_for(std::chrono::milliseconds(nWaitMs)) != std::future_status::ready) {
        // Dropping the future does not block: it did not come from std::async, and the thread
        // still holds the promise.
        m_future = {};
        result.bTimedOut = true;
        // Whole seconds: a wait of 2500 ms reads "2 s".
        result.strError = "Reading '" + m_path.string() + "' took longer than " + std::to_string(nWaitMs / 1000) +
                          " s; the image is not used";
        return result;
    }
    // get leaves the future invalid, so a second Wait reports the result as already taken.
    return m_future.get();
}

bool CImageDecodeJob::IsReady(int nWaitMs) const
{
    // A job without a future counts as ready because Wait returns at once; a negative wait is
    // treated as 0.
    return !m_future.valid() ||
           m_future.wait_for(std::chrono::milliseconds(std::max(nWaitMs, 0))) == std::future_status::ready;
}

CDecodedImage DecodeImageFileOffThread(const std::filesystem::path& path, bool bTwoToOne, uint32_t nMaxSide,
                                       int nWaitMs, uint32_t nMapWidth)
{
    // The temporary job may be destroyed on a timeout while its thread still runs; the thread
    // keeps the promise alive.
    return CImageDecodeJob(path, bTwoToOne, nMaxSide, nMapWidth).Wait(nWaitMs);
}
