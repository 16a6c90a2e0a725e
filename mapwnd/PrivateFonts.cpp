/*
 * Keeps a process-wide register of font collections and the application's private collection,
 * guarded by g_csFonts. A collection is numbered when made and records its paths; its families
 * come from the platform font loader. Loading can be split in two. StartLoadingPrivateFonts lists
 * the folder and starts the background add. FinishLoadingPrivateFonts waits for it and publishes
 * the collection. GetPrivateFontCollection finishes any started load first, so a reader after a
 * start gets the finished collection.
 */
#include "mapwnd/PrivateFonts.h"

#include "platform/gfx/Text.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::mutex g_csFonts;
// Path lists of every collection made (the key is the index) and the keys.
std::vector<std::vector<std::filesystem::path>> g_aPathLists;
std::vector<uint32_t> g_anKeys;
std::shared_ptr<const CFontCollection> g_pPrivate;

// A started load of the private fonts: its collection gets its families and
// becomes the private one when the load is finished.
std::mutex g_csLoad;
std::shared_ptr<CFontCollection> g_pLoading;
std::atomic<bool> g_bLoading{false};

// A collection of these files, with the next key.
std::shared_ptr<CFontCollection> NewCollection(const std::vector<std::filesystem::path>& aPaths)
{
    auto p = std::make_shared<CFontCollection>();
    {
        std::lock_guard<std::mutex> lock(g_csFonts);
        // Keys are indices into g_aPathLists, taken under the lock so no two collections share
        // one; this file never removes entries, so keys count up from 0.
        p->m_nKey = uint32_t(g_aPathLists.size());
        g_aPathLists.push_back(aPaths);
        g_anKeys.push_back(p->m_nKey);
    }
    p->m_aPaths = aPaths;
    return p;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII letters are folded; any other byte, UTF-8 included, must match
               // exactly.
               auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

} // namespace

bool CFontCollection::HasFamily(std::string_view svFamily) const
{
    return std::any_of(m_astrFamilies.begin(), m_astrFamilies.end(),
                       [&](const std::string& s) { return SameNoCase(s, svFamily); });
}

bool CFontContext::CreateFontCollection(const std::vector<std::filesystem::path>& aPaths,
                                        std::shared_ptr<CFontCollection>& pCollection, std::string* pstrError)
{
    return CreateFolderCollection({}, aPaths, pCollection, pstrError);
}

bool CFontContext::CreateFolderCollection(const std::filesystem::path& folder,
                                          const std::vector<std::filesystem::path>& aPaths,
                                          std::shared_ptr<CFontCollection>& pCollection, std::string* pstrError)
{
    // The out-parameter is cleared first, so on failure the caller holds no collection; a failed
    // attempt still uses up a key.
    pCollection.reset();
    auto p = NewCollection(aPaths);
    // CreateFontCollection reaches here with a default-constructed folder path.
    if (!gfx::AddPrivateFontFiles(aPaths, &p->m_astrFamilies, pstrError, folder)) return false;
    pCollection = std::move(p);
    return true;
}

void SetPrivateFontCollection(std::shared_ptr<const CFontCollection> pCollection)
{
    std::lock_guard<std::mutex> lock(g_csFonts);
    g_pPrivate = std::move(pCollection);
}

std::shared_ptr<const CFontCollection> GetPrivateFontCollection()
{
    // The acquire load pairs with the release store in StartLoadingPrivateFonts, so a started load
    // is seen and finished before the collection is read.
    if (g_bLoading.load(std::memory_order_acquire)) FinishLoadingPrivateFonts();
    std::lock_guard<std::mutex> lock(g_csFonts);
    return g_pPrivate;
}

void StartLoadingPrivateFonts(const std::filesystem::path& fontsFolder)
{
    std::vector<std::filesystem::path> aPaths;
    std::error_code ec;
    // Errors end the scan without throwing, so a missing or unreadable folder yields an empty
    // list.
    for (std::filesystem::directory_iterator it(fontsFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Extensions are compared in lower case, so ".TTF" and ".Otf" files are taken too.
        if ((ext == ".ttf" || ext == ".otf") && it->is_regular_file(ec)) aPaths.push_back(it->path());
    }
    // Sorting makes the file order independent of directory order.
    std::sort(aPaths.begin(), aPaths.end());
    // A load still pending is finished first, so at most one background add is outstanding.
    if (g_bLoading.load(std::memory_order_acquire)) FinishLoadingPrivateFonts();
    std::lock_guard<std::mutex> lock(g_csLoad);
    g_pLoading = NewCollection(aPaths);
    gfx::StartAddingPrivateFontFiles(std::move(aPaths), fontsFolder);
    // The flag is set last, after g_pLoading is assigned under g_csLoad.
    g_bLoading.store(true, std::memory_order_release);
}

bool FinishLoadingPrivateFonts(std::string* pstrError, double* pfMilliseconds)
{
    std::lock_guard<std::mutex> lock(g_csLoad);
    std::vector<std::string> astrFamilies;
    std::string strError;
    // With nothing started, the platform finish alone decides the answer, and the families are
    // discarded because g_pLoading is null.
    const bool bOk = gfx::FinishAddingPrivateFontFiles(&astrFamilies, &strError, pfMilliseconds);
    if (g_pLoading) {
        g_pLoading->m_astrFamilies = std::move(astrFamilies);
        // Only a successful load replaces the private collection; after a failure the previous one
        // stays.
        if (bOk) SetPrivateFontCollection(std::move(g_pLoading));
        g_pLoading.reset();
        g_bLoading.store(false, std::memory_order_release);
    }
    // The error text is copied only on failure and only when asked for.
    if (!bOk && pstrError) *pstrError = strError;
    return bOk;
}

bool LoadPrivateFonts(const std::filesystem::path& fontsFolder, std::string* pstrError)
{
    StartLoadingPrivateFonts(fontsFolder);
    return FinishLoadingPrivateFonts(pstrError);
}
