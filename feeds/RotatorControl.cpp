/*
 * Turns heading messages into redraw and poll-rate actions, and works out the tenths-of-a-degree
 * targets for the step, opposite-path and bearing commands; all of it is arithmetic on the
 * caller's state.
 */
#include "feeds/RotatorControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

SHeadingAction OnHeading10(SRotatorHeading& state, std::int64_t nValue)
{
    SHeadingAction action;
    if (nValue < 0) {
        if (state.nLastHeading10 >= 0) {
            state.nLastHeading10 = -1; // one glitch
            return action;
        }
        if (state.nHeading >= 0) {
            state.nHeading = -1;
            action.bRedraw = true;
        }
        return action;
    }
    state.nLastHeading10 = nValue;
    const int nNew = static_cast<int>(nValue / 10);
    // Degrees are truncated: with 90 shown, 925 gives 92, a change of 2, so it redraws; 919 gives
    // 91 and only counts down the fast polls.
    if (state.nHeading < 0 || std::abs(nNew - state.nHeading) >= 2) {
        state.nFastPolls = 10;
        state.nHeading = nNew;
        action.bRedraw = true;
        action.nPollMs = 250;
    } else if (state.nFastPolls > 0 && --state.nFastPolls == 0) {
        action.nPollMs = 1000;
    }
    return action;
}

int StepHeadingTenths(int nHeading, int nDeltaDeg)
{
    return std::clamp(nHeading + nDeltaDeg, 0, 360) * 10;
}

int OppositeHeadingTenths(int nHeading)
{
    return (((nHeading + 180) % 360 + 360) % 360) * 10;
}

int BearingToTenths(double dBearingDeg)
{
    if (!std::isfinite(dBearingDeg)) return 0;
    return static_cast<int>(std::clamp(std::round(dBearingDeg * 10.0), 0.0, 3599.0));
}
