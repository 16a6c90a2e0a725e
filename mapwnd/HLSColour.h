#pragma once
// CHLSColour: a colour held as red, green and blue bytes and as hue (degrees),
// lightness and saturation (0..1), converting lazily between the two forms in
// single precision. The hue of a colour whose red is the largest channel and
// whose green equals its blue is 360, not 0; bytes are truncated, not rounded.
#include <cstdint>

class CHLSColour {
public:
    CHLSColour() = default;
    // From a colour value 0x00BBGGRR: the RGB form is valid.
    explicit CHLSColour(uint32_t nColorRef);
    // From hue, lightness and saturation: the HLS form is valid.
    CHLSColour(float fHue, float fLightness, float fSaturation);

    // Computes hue, saturation and lightness unless they are valid already.
    void FromRGB();
    // Computes the bytes unless they are valid already.
    void ToRGB();

    float GetHue()
    {
        FromRGB();
        return m_fHue;
    }
    float GetLightness()
    {
        FromRGB();
        return m_fLightness;
    }
    float GetSaturation()
    {
        FromRGB();
        return m_fSaturation;
    }
    // The colour value 0x00BBGGRR.
    uint32_t GetColorRef();
    void SetColorRef(uint32_t nColorRef);
    void SetHLS(float fHue, float fLightness, float fSaturation);

    // Laid out like the low three bytes of a colour value.
    uint8_t m_nRed = 0;
    uint8_t m_nGreen = 0;
    uint8_t m_nBlue = 0;
    float m_fHue = 0.f;
    float m_fSaturation = 0.f;
    float m_fLightness = 0.f;
    uint8_t m_bRGBValid = 1;
    uint8_t m_bHLSValid = 0;
};
