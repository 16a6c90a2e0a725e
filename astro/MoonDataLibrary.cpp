/*
 * Loads the Moon ephemeris shared library with dlopen, binds its MoonNovasInfo export with dlsym,
 * and forwards MoonInfo calls through the bound pointer, which answers 0 while nothing is bound.
 */
#include "astro/MoonDataLibrary.h"

#include <dlfcn.h>

#include "core/AppFolders.h"

CMoonDataLibrary& TheMoonDataLibrary()
{
    // A function-local static, built on the first call; its destructor runs at exit and calls
    // Unload.
    static CMoonDataLibrary library;
    return library;
}

bool CMoonDataLibrary::Load()
{
    return Load(CAppFolders::GetProgramFolder());
}

bool CMoonDataLibrary::Load(const std::filesystem::path& folder)
{
    // Unloading first means a second Load drops the earlier handle and pointer. RTLD_NOW resolves
    // every symbol at open, so a library with missing dependencies fails here.
    Unload();
    const std::filesystem::path path = folder / kLibraryName;
    m_hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_hModule) return false;
    m_pfnMoonNovasInfo = reinterpret_cast<MoonNovasInfoFn>(dlsym(m_hModule, "MoonNovasInfo"));
    return m_pfnMoonNovasInfo != nullptr;
}

void CMoonDataLibrary::Unload()
{
    m_pfnMoonNovasInfo = nullptr;
    if (m_hModule) dlclose(m_hModule);
    m_hModule = nullptr;
}

int CMoonDataLibrary::MoonInfo(std::int64_t tUtc, double dLatDeg, double dLonDeg, double dHeightM, double* pdDecDeg,
                               double* pdDistanceAu, double* pdRaHours) const
{
    if (!m_pfnMoonNovasInfo) return 0;
    return m_pfnMoonNovasInfo(tUtc, dLatDeg, dLonDeg, dHeightM, pdDecDeg, pdDistanceAu, pdRaHours);
}
