#pragma once
// Shared libraries that only one feature needs, opened on that feature's
// first use instead of at start: a library linked to the program is loaded,
// relocated and initialised (with every library it needs in turn) before
// main, whether the feature is used or not.
//
//   static decltype(&curl_easy_init) pfnInit = nullptr;
//   static dynlib::CLibraryOnce curl("libcurl.so.4");
//   std::string strError;
//   if (!curl.Load({dynlib::Symbol("curl_easy_init", pfnInit)}, &strError))
//       ... // strError says which library or which of its functions is missing
//
// The library stays loaded for the life of the process.
#include <initializer_list>
#include <mutex>
#include <string>

namespace dynlib {

// One function to look up, and where its address goes.
struct SSymbol {
    const char* pszName;
    void* pSlot;
    void (*pfnAssign)(void* pSlot, void* pAddress);
};

template <class Fn>
SSymbol Symbol(const char* pszName, Fn*& pfn)
{
    return {pszName, &pfn,
            [](void* pSlot, void* pAddress) { *static_cast<Fn**>(pSlot) = reinterpret_cast<Fn*>(pAddress); }};
}

// Opens the library (its symbols kept to itself, all bound at once) and
// fills every slot. False, with the slots left untouched, when the library
// cannot be loaded or lacks one of the functions; the reason names both.
bool LoadSymbols(const char* pszLibrary, std::initializer_list<SSymbol> aSymbols, std::string* pstrError);

// One library loaded by the first Load (from any thread); later calls give
// the first one's outcome at once.
class CLibraryOnce {
public:
    explicit CLibraryOnce(const char* pszLibrary) : m_pszLibrary(pszLibrary) {}

    bool Load(std::initializer_list<SSymbol> aSymbols, std::string* pstrError)
    {
        std::call_once(m_once, [&] { m_bLoaded = LoadSymbols(m_pszLibrary, aSymbols, &m_strError); });
        if (!m_bLoaded && pstrError) *pstrError = m_strError;
        return m_bLoaded;
    }

private:
    const char* m_pszLibrary;
    std::once_flag m_once;
    bool m_bLoaded = false;
    std::string m_strError;
};

} // namespace dynlib
