// The update notice from the maker's status server.
#include "shell/UpdateNotice.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::QuietLog();
    const SUpdateNotice notice = ParseUpdateNotice(std::string(fuzz::Bytes(pData, nSize)));
    IsNewerVersion(notice, "1.6.2");
    IsWebLink(notice.strLink);
    CompareVersions(notice.strVersion, "1.6.2.1");
    return 0;
}
