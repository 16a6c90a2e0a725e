/*
 * Opens a shared library and resolves a list of its functions. No slot is written until every
 * address has been found, so a failure leaves each slot as it was.
 */
#include "platform/dynlib/SharedLibrary.h"

#include <dlfcn.h>

#include <vector>

namespace dynlib {

bool LoadSymbols(const char* pszLibrary, std::initializer_list<SSymbol> aSymbols, std::string* pstrError)
{
    void* hLibrary = dlopen(pszLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!hLibrary) {
        const char* pszWhy = dlerror();
        if (pstrError)
            *pstrError =
                std::string("The library ") + pszLibrary + " cannot be loaded: " + (pszWhy ? pszWhy : "unknown");
        return false;
    }
    // The addresses are gathered in the order of aSymbols and assigned in a second pass over that
    // same order; the index i pairs them up.
    std::vector<void*> apAddress;
    apAddress.reserve(aSymbols.size());
    for (const SSymbol& symbol : aSymbols) {
        void* pAddress = dlsym(hLibrary, symbol.pszName);
        if (!pAddress) {
            if (pstrError) *pstrError = std::string("The library ") + pszLibrary + " has no function " + symbol.pszName;
            // No address of the library will be handed out, so it is closed again.
            dlclose(hLibrary);
            return false;
        }
        apAddress.push_back(pAddress);
    }
    // Kept open: the addresses are used until the process ends.
    size_t i = 0;
    for (const SSymbol& symbol : aSymbols)
        symbol.pfnAssign(symbol.pSlot, apAddress[i++]);
    return true;
}

} // namespace dynlib
