#include "mapwnd/ImageJob.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "mapwnd/LoadImageFile.h"
#include "mapwnd/MapImages.h"

CDecodedImage DecodeImageFileOffThread(const std::filesystem::path& path, bool bTwoToOne, uint32_t nMaxSide,
                                       int nWaitMs, uint32_t nMapWidth)
{
    // The promise is shared with the thread, so a late result has somewhere
    // to go after this call returned.
    auto pPromise = std::make_shared<std::promise<CDecodedImage>>();
    std::future<CDecodedImage> future = pPromise->get_future();
    try {
        std::thread([pPromise, path, bTwoToOne, nMaxSide, nMapWidth] {
            CDecodedImage result;
            CLoadImageFile loader;
            if (!loader.LoadFromFile(path))
                result.strError = loader.GetLastError();
            else if (bTwoToOne)
                result.map.Load(loader, nMapWidth, &result.strError);
            else
                result.bitmap = LoadImageBitmap(loader, bTwoToOne, nMaxSide, &result.strError);
            loader.ReleaseDecoder();
            pPromise->set_value(std::move(result));
        }).detach();
    } catch (const std::system_error& e) {
        CDecodedImage result;
        result.strError = std::string("Failed to start reading '") + path.string() + "' - " + e.what();
        return result;
    }
    if (future.wait_for(std::chrono::milliseconds(nWaitMs)) != std::future_status::ready) {
        CDecodedImage result;
        result.bTimedOut = true;
        result.strError = "Reading '" + path.string() + "' took longer than " + std::to_string(nWaitMs / 1000) +
                          " s; the image is not used";
        return result;
    }
    return future.get();
}
