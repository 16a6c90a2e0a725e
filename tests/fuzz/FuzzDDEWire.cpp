// The tracking socket's framing as a peer sends it: each input is a stream of
// bytes read as messages, the first byte choosing the answer the reader
// waits for. No claim beyond the limits may be kept, and a client's message
// that is read encodes back to bytes that read as the same message.
#include <cstdlib>

#include "platform/dde/DDEWire.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::string_view bytes = fuzz::Bytes(pData, nSize);
    if (bytes.empty()) return 0;
    constexpr EDDEMessage kAwaited[] = {EDDEMessage::None, EDDEMessage::Connect, EDDEMessage::AdviseStart,
                                        EDDEMessage::AdviseStop, EDDEMessage::RequestReply};
    const EDDEMessage eAwaited = kAwaited[static_cast<unsigned char>(bytes.front()) % 5];
    bytes.remove_prefix(1);
    while (!bytes.empty()) {
        SDDEMessage msg;
        std::size_t nUsed = 0;
        std::string strWhy;
        const EDDEDecode e = DecodeDDEMessage(bytes, eAwaited, msg, nUsed, strWhy);
        if (e != EDDEDecode::Message) break;
        if (nUsed == 0 || nUsed > bytes.size() || msg.strName.size() > kDDEMaxNameBytes ||
            msg.strData.size() > kDDEMaxDataBytes)
            std::abort();
        if (eAwaited == EDDEMessage::None) {
            const std::string again = EncodeDDEMessage(msg.eCode, msg.strName, msg.nFormat, msg.strData);
            SDDEMessage back;
            std::size_t nBack = 0;
            if (DecodeDDEMessage(again, EDDEMessage::None, back, nBack, strWhy) != EDDEDecode::Message ||
                back.eCode != msg.eCode || back.strName != msg.strName || back.strData != msg.strData)
                std::abort();
        }
        bytes.remove_prefix(nUsed);
    }
    return 0;
}
