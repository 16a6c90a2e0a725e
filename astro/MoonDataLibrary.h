#pragma once
// The binding of Quorand ("libquorand.so"), the Moon ephemeris library: it is
// loaded from the program folder with dlopen at start-up and its export
// MoonNovasInfo is bound by name. Callers ask through MoonInfo, which answers
// 0 without calling anything when the library or the export was not found,
// so a missing library reads exactly like a library that has no answer.
//
// Load, Unload and MoonInfo run on the UI thread only: the library keeps
// global state and its calls must not overlap.
#include <cstdint>
#include <filesystem>

class CMoonDataLibrary {
public:
    // The export's signature: UTC time (seconds since 1970), latitude,
    // longitude (degrees), height (metres); declination (degrees), distance
    // (AU) and right ascension (hours) out; 1 with them written, else 0.
    using MoonNovasInfoFn = int (*)(std::int64_t, double, double, double, double*, double*, double*);

    static constexpr const char* kLibraryName = "libquorand.so";

    CMoonDataLibrary() = default;
    ~CMoonDataLibrary() { Unload(); }
    CMoonDataLibrary(const CMoonDataLibrary&) = delete;
    CMoonDataLibrary& operator=(const CMoonDataLibrary&) = delete;

    // Loads the library from the program folder (or the given folder) and
    // binds the export. True when both were found; false otherwise, with the
    // library kept loaded when only the export is missing (Unload frees it).
    // Never throws.
    bool Load();
    bool Load(const std::filesystem::path& folder);
    void Unload();

    // Binds a function in this process in place of the library's export
    // (null unbinds); for tests of the callers.
    void Bind(MoonNovasInfoFn pfn) { m_pfnMoonNovasInfo = pfn; }

    bool IsLoaded() const { return m_hModule != nullptr; }
    MoonNovasInfoFn GetMoonNovasInfo() const { return m_pfnMoonNovasInfo; }

    // The calling rule: the bound export's answer, or 0 when it is not bound.
    int MoonInfo(std::int64_t tUtc, double dLatDeg, double dLonDeg, double dHeightM, double* pdDecDeg,
                 double* pdDistanceAu, double* pdRaHours) const;

private:
    void* m_hModule = nullptr;
    MoonNovasInfoFn m_pfnMoonNovasInfo = nullptr;
};

// The program's one binding (the application object loads it at start-up
// and frees it at exit); the Moon panel and footprint ask through it.
CMoonDataLibrary& TheMoonDataLibrary();
