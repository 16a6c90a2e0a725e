#pragma once
// The sources of the data and pictures the program ships whose licences ask
// to be named, as the About box credits them (the full texts travel in the
// program folder's "Licences" sub-folder).
#include <span>

struct SCredit {
    const char* pszWhat;    // what the program shows from it
    const char* pszSource;  // who made it
    const char* pszLicence; // under which terms
};

std::span<const SCredit> GetShippedCredits();
