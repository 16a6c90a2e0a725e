#pragma once
// The rotator side of the GUI tests: a GS-232B controller's answers for a
// scripted controller on a socat pseudo-terminal (support/SerialPeer.h), and
// the frame's connection made through its ribbon boxes.
#include <wx/combobox.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "shell/MainFrame.h"
#include "shell/RibbonTable.h"
#include "support/SerialPeer.h"
#include "tests/gui/GuiTestSupport.h"

namespace guitest {

// A GS-232B controller: "C" reads "AZ=hhh", "Mhhh" turns at once.
struct SGS232B {
    std::atomic<int> nHeading{123};
    std::string Answer(const std::string& strCommand)
    {
        int n = 0;
        if (strCommand == "C\r") {
            char sz[32];
            std::snprintf(sz, sizeof sz, "AZ=%03d\r\n", nHeading.load());
            return sz;
        }
        if (std::sscanf(strCommand.c_str(), "M%d", &n) == 1) nHeading = n;
        return {};
    }
};

// Selects a text of a combo box, added first when the box lacks it.
inline void SelectText(wxComboBox* pCombo, const std::string& str)
{
    int n = pCombo->FindString(wxString::FromUTF8(str), true);
    if (n == wxNOT_FOUND) n = pCombo->Append(wxString::FromUTF8(str));
    pCombo->SetSelection(n);
}

// Chooses the port, 9600 and GS-232B in the frame's boxes and connects, with
// the test's wait for each reply byte (SerialPeer.h); true once the frame is
// connected and has read a heading.
inline bool ConnectRotator(CMainFrame& frame, const std::string& strPort)
{
    SelectText(frame.GetCombo(ID_COMBO_PORT), strPort);
    SelectText(frame.GetCombo(ID_COMBO_SPEED), "9600");
    SelectText(frame.GetCombo(ID_COMBO_PROTOCOL), "GS-232B");
    frame.m_nSerialPorts = std::max(frame.m_nSerialPorts, 1);
    frame.m_threadComms.SetReplyByteTimeoutForTests(tvtest::kSilenceReplyByteWaitMs, tvtest::kMustComeMs);
    return frame.ExecuteCommand(ID_CONNECT) &&
           RunUntil([&] { return frame.IsRotatorConnected() && frame.GetRotatorHeading() >= 0; });
}

} // namespace guitest
