#pragma once
// The arithmetic of the frame's rotator control, kept apart from the window:
// how heading messages from the "Rotator" worker update the heading shown
// and the poll rate, and the headings that the step, path and bearing
// commands ask for (in tenths of a degree, as the worker takes them).
#include <cstdint>

// The frame's heading state.
struct SRotatorHeading {
    int nHeading = -1;                // whole degrees; -1 while unknown
    std::int64_t nLastHeading10 = -1; // the last raw message value; -1 unknown
    int nFastPolls = 0;               // readings left at the fast poll rate
};

struct SHeadingAction {
    bool bRedraw = false; // the map should show the new heading
    int nPollMs = 0;      // restart the poll timer with this period; 0 leaves it
};

// One heading message (tenths of a degree, or -1 for a heading that could not
// be read). One unknown reading after a known one is taken for a glitch and
// ignored; a second in a row makes the heading unknown. The first reading
// after the heading was unknown is always a change, so a rotator parked at 0
// shows 0. A change of 2 degrees or more updates the heading, redraws and
// polls every 250 ms until ten readings in a row have changed less; then
// every second again.
SHeadingAction OnHeading10(SRotatorHeading& state, std::int64_t nValue);

// Step commands: the heading plus nDeltaDeg, kept within 0..360, in tenths.
int StepHeadingTenths(int nHeading, int nDeltaDeg);
// The other path: the opposite heading, in tenths.
int OppositeHeadingTenths(int nHeading);
// A bearing in degrees as tenths, rounded and kept within 0..3599.
int BearingToTenths(double dBearingDeg);
