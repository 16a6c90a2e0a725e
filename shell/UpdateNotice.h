#pragma once
// The update notice: the maker's status file names the newest version
// ("@version=...") and where to get it ("@link=..."). The frame shows its
// "Update Available" button when that version is newer than this program's.
// Headless and pure: the frame hands in the text and reads the result.
#include <string>

struct SUpdateNotice {
    std::string strVersion; // lower-cased, as the notice gives it
    std::string strLink;    // as the notice gives it (its case is kept)
    // Both a version and a link were given.
    bool IsAvailable() const { return !strVersion.empty() && !strLink.empty(); }
};

// Reads the status file's text: lines split at line feeds, trailing white
// space removed; the test for "@version=" and "@link=" ignores case; the
// value is the text after the first "=". Each line is logged ("Update: %s"),
// then "-". A later line of the same kind replaces an earlier one.
SUpdateNotice ParseUpdateNotice(const std::string& strText);

// Versions "a.b.c[.d]" compared part by part as decimal numbers (a missing
// part is 0, a part that is not a number counts as the number its leading
// digits form): -1, 0 or 1. Only the first four parts count.
int CompareVersions(const std::string& strA, const std::string& strB);

// The notice is for a version newer than strProgramVersion.
bool IsNewerVersion(const SUpdateNotice& notice, const std::string& strProgramVersion);

// The link may be handed to the desktop: an absolute http or https address
// (any case in the scheme) with a host, and without control characters or
// blanks.
bool IsWebLink(const std::string& strLink);
