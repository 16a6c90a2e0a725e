#pragma once
// Rotator command sets over a serial port: GS-232A, GS-232B and DCU-1, for two
// controller families: the ERC V4 class (also used for plain GS-232A, GS-232B
// and DCU-1 controllers) and the ERC Mini, which reports its own command set
// and a block of parameters when the port is opened.
//
// Threading: a protocol object belongs to the "Rotator" worker's thread.
// Errors: nothing throws; a heading that cannot be read (no reply, a closed
// port, a reply without a number) is kHeadingUnknown, never 0 (north).
#include <string>
#include <string_view>

#include "platform/serial/SerialPort.h"

// A heading that could not be read.
constexpr int kHeadingUnknown = -1;

class CProtocolBase : public CSerialPort {
public:
    enum : int { GS232A = 0, GS232B = 1, DCU1 = 2, ERC_MINI = 3, ERC_V4 = 4 };
    static constexpr std::size_t kMaxReply = 255;

    explicit CProtocolBase(int nProtocol) : m_nProtocol(nProtocol) {}
    ~CProtocolBase() override = default;

    // After a successful open.
    virtual void Initialise() = 0;
    virtual bool RotateCW() = 0;
    virtual bool RotateCCW() = 0;
    virtual bool Stop() = 0;
    // The heading in whole degrees, or kHeadingUnknown.
    virtual int GetAzimuth() = 0;
    // Turns to whole degrees 0..359.
    virtual bool SetAzimuth(int nDegrees) = 0;

    void SetProtocol(int nProtocol) { m_nProtocol = nProtocol; }
    int GetProtocol() const { return m_nProtocol; }
    // "GS232A", "GS232B", "DCU-1", "ERC Mini", "ERC V4"; "Unknown" for any other.
    static const char* GetProtocolName(int nProtocol);

    // Reply parsers, pure. GS-232A: the 4 characters after the first '+';
    // GS-232B: the 3 characters after the first '='; either way the whole
    // reply when the marker is missing; the leading decimal number of that
    // text (blanks and a sign before it allowed). Another protocol number
    // takes whichever marker the reply has.
    static int ParseGS232Azimuth(int nProtocol, std::string_view strReply);
    // DCU-1: the first ';'-separated piece that is exactly three digits.
    // pstrPiece receives that piece.
    static int ParseDCU1Azimuth(std::string_view strReply, std::string* pstrPiece = nullptr);

protected:
    bool UsesDCU1() const { return m_nProtocol == DCU1; }
    // One exchange whose reply is optional (a move or a stop), read until
    // silence.
    bool Command(const char* pszLabel, const std::string& strCommand);
    // "C" + CR, the reply read up to a line feed, parsed for the protocol.
    int GetAzimuthGS232();
    // "AI1;", the reply read until silence, parsed for a three-digit piece.
    int GetAzimuthDCU1();

private:
    int m_nProtocol;
};

// The ERC V4 class and plain GS-232A, GS-232B and DCU-1 controllers.
class CProtocolERCV4 : public CProtocolBase {
public:
    CProtocolERCV4() : CProtocolBase(GS232B) {}
    void Initialise() override;
    bool RotateCW() override;
    bool RotateCCW() override;
    bool Stop() override;
    int GetAzimuth() override;
    bool SetAzimuth(int nDegrees) override;
};

// The ERC Mini: asks the controller for its parameters and its command set.
class CProtocolERCMini : public CProtocolBase {
public:
    CProtocolERCMini() : CProtocolBase(GS232A) {}
    void Initialise() override;
    bool RotateCW() override;
    bool RotateCCW() override;
    bool Stop() override;
    int GetAzimuth() override;
    bool SetAzimuth(int nDegrees) override;
};
