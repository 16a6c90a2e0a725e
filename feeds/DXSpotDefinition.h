#pragma once
// One DX-spot filter: band, mode, and for the sender (Tx, the spotted
// station) and the receiver (Rx, the reporting station) a call sign, a
// Maidenhead square and a DXCC entity, each switched on or off. A definition
// travels and is stored only as its MQTT topic filter:
//
//   pskr/filter/v2/<band>/<mode>/<tx call>/<rx call>/<tx square>/<rx square>/<tx dxcc>/<rx dxcc>
//
// with "+" (any) for a level that is off or empty, "." for "/" in call signs.
// A plain value class; not shared between threads.
#include <string>

#include "core/MyString.h"

class CDXSpotDefinition {
public:
    CDXSpotDefinition() = default;
    CDXSpotDefinition(const CDXSpotDefinition& other) { *this = other; }
    // Copies the flags, codes and texts; not the validation result.
    CDXSpotDefinition& operator=(const CDXSpotDefinition& other);

    // The topic filter of the definition.
    std::string GetTopic() const;
    // Fills the definition from a topic; false (and the definition cleared)
    // unless the topic has exactly eleven MQTT levels.
    bool SetTopic(const std::string& strTopic);
    // The definition in words: "20m FT8 Rx=call, square Tx=country".
    // bAllBands: "All Bands" rather than "*" for no band; bOmitBand: leave the
    // band out (the ribbon's favourites already sit under their band).
    std::string GetDescription(bool bAllBands, bool bOmitBand) const;
    // List order: longer wavelength first, then fewer fields, then the texts.
    int Compare(const CDXSpotDefinition& other) const;
    // Sets m_bInvalid and m_strError. Refuses a definition that would ask for
    // (nearly) the whole feed, an invalid square, and any level holding an
    // MQTT wildcard ("+", "#"), a "/" outside a call sign or a control
    // character, so that no typed text can widen the subscription.
    void Validate();
    // Clears every flag, code and text.
    void Clear();

    bool m_bBand = false;
    bool m_bMode = false;
    bool m_bTxCall = false;
    bool m_bTxSquare = false;
    bool m_bTxCountry = false;
    bool m_bRxCall = false;
    bool m_bRxSquare = false;
    bool m_bRxCountry = false;
    int m_nTxCountry = 0; // ADIF DXCC entity codes; 0 = none
    int m_nRxCountry = 0;
    std::string m_strBand;
    std::string m_strMode;
    std::string m_strTxCall;
    std::string m_strTxSquare;
    std::string m_strTxCountry; // entity names
    std::string m_strRxCall;
    std::string m_strRxSquare;
    std::string m_strRxCountry;

    bool m_bInvalid = false;
    std::string m_strError;
};

// The level splitter of SetTopic: the field grammar of SplitFields with "/".
int SplitTopic(const std::string& strTopic, CStringArray& aFields);

// The first three levels of every topic filter.
inline constexpr const char* kDXSpotTopicPrefix = "pskr/filter/v2";
