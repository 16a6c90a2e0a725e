#pragma once
// The zoom steps shared by the ribbon's zoom slider, the view's slider
// handler and the map window's wheel zoom: 104 percentages of the rectangular
// map (100 .. 8000) and 22 ranges of the azimuthal map (100 .. 1000).
#include <span>

std::span<const int> GetZoomPercentSteps();
std::span<const int> GetRangePercentSteps();

// The index of the step equal to nPercent; 0 when none is equal.
int FindZoomStep(std::span<const int> anSteps, int nPercent);
// The index of the step nearest to nPercent (the lower one of two as near).
int NearestZoomStep(std::span<const int> anSteps, int nPercent);
// The percentage nSteps steps away from nPercent's nearest step, kept in the
// table.
int StepZoomPercent(std::span<const int> anSteps, int nPercent, int nSteps);
