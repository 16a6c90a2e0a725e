// The link's framing: every message reads back as written, every prefix of
// one waits for more, and a claimed length beyond the bounds is refused as
// soon as its four bytes are in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dde/DDEWire.h"

namespace {

// One round-trip case: the fields given to the encoder and the message kind the reader is told to
// expect.
struct SCase {
    EDDEMessage eCode;
    std::string strName;
    int nFormat;
    std::string strData;
    bool bAnswer;
    EDDEMessage eAwaited; // how a reader reads it
};

// Built once on first use; the cases cover each message code in its request and answer forms, and
// an Advise at exactly the largest name and data.
const std::vector<SCase>& Cases()
{
    using E = EDDEMessage;
    static const std::vector<SCase> cases = {
        {E::Connect, "Tracking", 0, "", false, E::None},
        {E::Connect, "", 0, "", true, E::Connect},
        {E::Execute, "", 1, "run", false, E::None},
        {E::Request, "TrackingData", 1, "", false, E::None},
        {E::RequestReply, "", 0, std::string("SNISS AZ1.0\0", 12), true, E::RequestReply},
        {E::Poke, "NFW_SERVER", 1, std::string("TUNE ON\0", 8), false, E::None},
        {E::AdviseStart, "TrackingData", 0, "", false, E::None},
        {E::AdviseStart, "", 0, "", true, E::AdviseStart},
        {E::Advise, std::string(kDDEMaxNameBytes, 'i'), 1, std::string(kDDEMaxDataBytes, 'd'), false, E::None},
        {E::AdviseStop, "TrackingData", 0, "", false, E::None},
        {E::AdviseStop, "", 0, "", true, E::AdviseStop},
        {E::Fail, "", 0, "", true, E::RequestReply},
        {E::Disconnect, "", 0, "", false, E::None},
    };
    return cases;
}

} // namespace

TEST(DDEWire, EveryMessageReadsBackAndEveryPrefixWaits)
{
    for (const SCase& c : Cases()) {
        // bAnswer picks the answer form, which is read back only when the reader awaits that kind;
        // for an answer, Fail is awaited as a RequestReply.
        const std::string strBytes = EncodeDDEMessage(c.eCode, c.strName, c.nFormat, c.strData, c.bAnswer);
        const std::string strTrace = "code " + std::to_string(static_cast<int>(c.eCode));
        SDDEMessage msg;
        std::size_t nUsed = 0;
        std::string strWhy;
        // Followed by the next message: only its own bytes are taken.
        ASSERT_EQ(DecodeDDEMessage(strBytes + "\x0b", c.eAwaited, msg, nUsed, strWhy), EDDEDecode::Message)
            << strTrace << ": " << strWhy;
        // The count used must be exactly the encoded length, leaving the appended byte for the
        // next decode.
        EXPECT_EQ(nUsed, strBytes.size()) << strTrace;
        EXPECT_EQ(msg.eCode, c.eCode) << strTrace;
        EXPECT_EQ(msg.strName, c.strName) << strTrace;
        EXPECT_EQ(msg.nFormat, c.nFormat) << strTrace;
        EXPECT_EQ(msg.strData, c.strData) << strTrace;
        // Every strict prefix, from zero bytes to one short of the whole, must read as Incomplete,
        // never as Refused or as a message.
        for (std::size_t n = 0; n < strBytes.size(); ++n)
            ASSERT_EQ(DecodeDDEMessage(std::string_view(strBytes).substr(0, n), c.eAwaited, msg, nUsed, strWhy),
                      EDDEDecode::Incomplete)
                << strTrace << ", " << n << " bytes";
    }
}

TEST(DDEWire, ClaimsBeyondTheBoundsAreRefusedFromTheirLengthAlone)
{
    // Four-byte little-endian length, low byte first: 256 gives the bytes 00 01 00 00.
    auto length = [](std::uint32_t n) {
        std::string str;
        for (int i = 0; i < 4; ++i)
            str.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        return str;
    };
    // One past each bound, the smallest claim that must be refused.
    const std::uint32_t nName = kDDEMaxNameBytes + 1;
    const std::uint32_t nData = kDDEMaxDataBytes + 1;
    struct {
        std::string strBytes;
        EDDEMessage eAwaited;
        const char* pszWhy;
    } const cases[] = {
        {"\x0a" + length(256u << 20), EDDEMessage::None, "a topic of 268435456 bytes claimed (at most 255)"},
        {"\x0a" + length(nName), EDDEMessage::None, "a topic of 256 bytes"},
        {"\x02" + length(0xFFFFFFFFu), EDDEMessage::None, "an item name of 4294967295 bytes"},
        {"\x03" + length(4) + "Item" + "\x01" + length(nData), EDDEMessage::None, "data of 4097 bytes"},
        {"\x06" + length(nName), EDDEMessage::None, "an item name of 256 bytes"},
        {std::string("\x01\x01", 2) + length(nData), EDDEMessage::None, "data of 4097 bytes"},
        {"\x08" + length(256u << 20), EDDEMessage::RequestReply, "data of 268435456 bytes"},
        {"\x08", EDDEMessage::None, "unknown message code 8"}, // a reply nobody waits for
        {"\x05", EDDEMessage::None, "unknown message code 5"},
        {std::string(1, '\0'), EDDEMessage::None, "unknown message code 0"},
        {"\x0c", EDDEMessage::None, "unknown message code 12"},
    };
    // No case carries the bytes it claims, so each refusal must come from the length field alone,
    // with the case's text in the reason.
    for (const auto& c : cases) {
        SDDEMessage msg;
        std::size_t nUsed = 0;
        std::string strWhy;
        EXPECT_EQ(DecodeDDEMessage(c.strBytes, c.eAwaited, msg, nUsed, strWhy), EDDEDecode::Refused) << c.pszWhy;
        EXPECT_NE(strWhy.find(c.pszWhy), std::string::npos) << strWhy;
    }
    // The encoder keeps to the same bounds.
    const std::string strLong = EncodeDDEMessage(EDDEMessage::Poke, std::string(1000, 'n'), 1, std::string(9000, 'd'));
    EXPECT_EQ(strLong.size(), 1 + 4 + kDDEMaxNameBytes + 1 + 4 + kDDEMaxDataBytes);
}
