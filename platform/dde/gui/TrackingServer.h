#pragma once
// The tracking server's two interfaces on the DDE layer: which service name
// is registered, and the push of one tracking text to every conversation
// that runs an advise loop on the interface's item.
//
// | interface | service    | topic      | item           | text buffer      |
// |-----------|------------|------------|----------------|------------------|
// | 1 Nova    | "NFW32"    | "NFW_DATA" | "NFW_SERVER"   | m_szNovaText     |
// | 2 Orbitron| "Orbitron" | "Tracking" | "TrackingData" | m_szOrbitronText |
//
// UI thread only, like the rest of the layer.
#include "platform/dde/gui/DDE.h"

constexpr const char* kNovaService = "NFW32";
constexpr const char* kNovaTopic = "NFW_DATA";
constexpr const char* kNovaItem = "NFW_SERVER";
constexpr const char* kOrbitronService = "Orbitron";
constexpr const char* kOrbitronTopic = "Tracking";
constexpr const char* kOrbitronItem = "TrackingData";

// Keeps the text (at most 255 bytes) in the buffer of interface nFormat and
// advises it, with its terminating zero, in CF_TEXT to every conversation of
// that interface's service. Any other interface: nothing is kept or sent.
void PublishTrackingText(CDDEInstance& instance, int nFormat, const char* pszText);

// Registers the service of interface nMode (0 none, 1 Nova, 2 Orbitron) on
// server, unregistering the other first; nothing when nMode equals
// nTrackerMode, which then takes the new mode.
void SwitchTrackerService(CDDEServer& server, int& nTrackerMode, int nMode);
