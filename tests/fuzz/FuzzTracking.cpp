// Requests on the tracking socket, as the transport hands them to the DDE
// layer: each input is a run of transactions (connect, confirm, advise start
// and stop, request, poke, disconnect) with the service, topic, item and data
// texts they carry, between which the tracking texts are published.
#include "platform/dde/gui/DDE.h"
#include "platform/dde/gui/TrackingServer.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Texts and numbers taken from the front of the input.
class CReader {
public:
    explicit CReader(std::string_view sv) : m_sv(sv) {}
    bool AtEnd() const { return m_sv.empty(); }
    unsigned char Byte()
    {
        if (m_sv.empty()) return 0;
        const unsigned char c = static_cast<unsigned char>(m_sv.front());
        m_sv.remove_prefix(1);
        return c;
    }
    // A text up to the next zero byte (or the end).
    std::string Text()
    {
        const size_t n = std::min(m_sv.find('\0'), m_sv.size());
        std::string str(m_sv.substr(0, n));
        m_sv.remove_prefix(std::min(n + 1, m_sv.size()));
        return str;
    }

private:
    std::string_view m_sv;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CDDEInstance instance;
    instance.m_fnLog = [](const std::string&) {};
    // Both interfaces' services, as if registered (no socket is opened).
    CDDEServer nova(instance), orbitron(instance);
    nova.m_strName = kNovaService;
    orbitron.m_strName = kOrbitronService;
    CReader in(fuzz::Bytes(pData, nSize));
    HCONV hNext = 1;
    while (!in.AtEnd()) {
        const unsigned char nOp = in.Byte();
        switch (nOp % 8) {
        case 0: {
            const std::string strService = in.Text();
            IsValidDDEServiceName(strService);
            instance.OnConnect(strService, in.Text());
            break;
        }
        case 1:
            instance.OnConnectConfirm(hNext++);
            break;
        case 2: {
            const std::string strTopic = in.Text();
            instance.OnAdviseStart(in.Byte() % (hNext + 1), strTopic, in.Text());
            break;
        }
        case 3: {
            const HCONV hConv = in.Byte() % (hNext + 1);
            instance.OnAdviseStop(hConv, in.Text());
            break;
        }
        case 4: {
            const std::string strTopic = in.Text();
            std::string strData;
            instance.OnRequest(strTopic, in.Text(), &strData);
            break;
        }
        case 5: {
            const std::string strTopic = in.Text();
            const std::string strItem = in.Text();
            const std::string strData = in.Text();
            instance.OnPoke(strTopic, strItem, strData.data(), strData.size());
            break;
        }
        case 6:
            instance.OnDisconnect(in.Byte() % (hNext + 1));
            break;
        default:
            PublishTrackingText(instance, 1 + nOp / 8 % 2, in.Text().c_str());
            break;
        }
    }
    return 0;
}
