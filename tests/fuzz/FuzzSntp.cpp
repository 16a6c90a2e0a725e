// SNTP replies: the 48 bytes a time server sends, read against a local clock
// the input also gives (anywhere within some 4,000 years of 1970), and the
// offset and delay worked out from them.
#include <cstring>

#include "feeds/NTPClient.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 48 + 8) return 0;
    // T1 (the request leaves) and T4 (the reply arrives): 47 bits each.
    std::int64_t t1 = 0, nRoundTrip = 0;
    std::memcpy(&t1, pData + 48, 6);
    std::memcpy(&nRoundTrip, pData + 54, 2);
    t1 = (t1 << 16) >> 17; // sign-extended, then halved: +-2^46 ms
    const std::int64_t t4 = t1 + nRoundTrip;
    const CNTPClient::SReply reply = CNTPClient::ReadReply(pData, t4);
    if (reply.pszRefused) return 0;
    const std::int64_t nOffset = CNTPClient::Offset(t1, reply.t2, reply.t3, t4);
    CNTPClient::Clamp32(nOffset);
    CNTPClient::Clamp32(CNTPClient::Delay(t1, reply.t2, reply.t3, t4));
    CNTPClient::IsOffsetAllowed(nOffset);
    return 0;
}
