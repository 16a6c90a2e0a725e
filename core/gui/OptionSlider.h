#pragma once
// A dialog slider over a numeric option: its range and steps are the ones on
// the option's key row, so a dialog never states a range of its own.
#include <wx/slider.h>

// A slider standing at nValue (brought into the range), and the option's
// value at the slider's position.
wxSlider* NewOptionSlider(wxWindow* pParent, int nId, const char* pszKey, int nValue,
                          const wxSize& size = wxDefaultSize);
int OptionSliderValue(const wxSlider& slider, const char* pszKey);
