#include "mapwnd/PrivateFonts.h"

#include "platform/gfx/Text.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_csFonts;
// Path lists of every collection made (the key is the index) and the keys.
std::vector<std::vector<std::filesystem::path>> g_aPathLists;
std::vector<uint32_t> g_anKeys;
std::shared_ptr<const CFontCollection> g_pPrivate;

bool SameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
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
    pCollection.reset();
    auto p = std::make_shared<CFontCollection>();
    {
        std::lock_guard<std::mutex> lock(g_csFonts);
        p->m_nKey = uint32_t(g_aPathLists.size());
        g_aPathLists.push_back(aPaths);
        g_anKeys.push_back(p->m_nKey);
    }
    p->m_aPaths = aPaths;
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
    std::lock_guard<std::mutex> lock(g_csFonts);
    return g_pPrivate;
}

bool LoadPrivateFonts(const std::filesystem::path& fontsFolder, std::string* pstrError)
{
    std::vector<std::filesystem::path> aPaths;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(fontsFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if ((ext == ".ttf" || ext == ".otf") && it->is_regular_file(ec)) aPaths.push_back(it->path());
    }
    std::sort(aPaths.begin(), aPaths.end());
    std::shared_ptr<CFontCollection> p;
    CFontContext context;
    if (!context.CreateFolderCollection(fontsFolder, aPaths, p, pstrError)) return false;
    SetPrivateFontCollection(std::move(p));
    return true;
}
