/*
 * Builds sliders over an option's range from COptions and reads them back through the same range,
 * so both directions share one mapping.
 */
#include "core/gui/OptionSlider.h"

#include "core/Options.h"

wxSlider* NewOptionSlider(wxWindow* pParent, int nId, const char* pszKey, int nValue, const wxSize& size)
{
    const SOptionRange& range = COptions::Range(pszKey);
    // The value is clamped first, so a stored value outside the range shows at the nearest end.
    return new wxSlider(pParent, nId, range.ToSlider(range.Clamp(nValue)), range.SliderMin(), range.SliderMax(),
                        wxDefaultPosition, size);
}

int OptionSliderValue(const wxSlider& slider, const char* pszKey)
{
    return COptions::Range(pszKey).FromSlider(slider.GetValue());
}
