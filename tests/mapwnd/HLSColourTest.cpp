// Colour values in RGB and HLS form, and the double array's growth.
#include "mapwnd/DoubleArray.h"
#include "mapwnd/HLSColour.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Red goes in the low byte, green in the next byte and blue in the third, so Ref(255, 128, 0) is
// 0x0080FF.
uint32_t Ref(int r, int g, int b)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

TEST(HLSColour, ConvertsBothWaysInSinglePrecision)
{
    struct Case {
        int r, g, b;
        float fHue, fSat, fLight;
        int r2, g2, b2;
    };
    // Each case holds an RGB input, the hue, saturation and lightness it must give, and the RGB
    // expected after converting those back, which can differ from the input when a channel is
    // truncated.
    const Case cases[] = {
        {255, 0, 0, 360.f, 1.f, 0.5f, 255, 0, 0}, // red is hue 360, not 0
        {0, 255, 0, 120.f, 1.f, 0.5f, 0, 255, 0},
        {0, 0, 255, 240.f, 1.f, 0.5f, 0, 0, 255},
        {255, 255, 0, 60.f, 1.f, 0.5f, 255, 255, 0}, // green wins the tie with red
        {128, 128, 128, 0.f, 0.f, 256.f / 510.f, 128, 128, 128},
        {255, 128, 0, 30.1176f, 1.f, 0.5f, 255, 127, 0}, // channels are truncated
        {200, 100, 50, 20.f, 0.6f, 0.4902f, 200, 100, 49},
    };
    for (const Case& c : cases) {
        CHLSColour colour(Ref(c.r, c.g, c.b));
        // A colour built from RGB starts with its HLS flag at zero, before any getter has been
        // called.
        EXPECT_EQ(colour.m_bHLSValid, 0);
        EXPECT_NEAR(colour.GetHue(), c.fHue, 1e-3f) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(colour.GetSaturation(), c.fSat, 1e-4f);
        EXPECT_NEAR(colour.GetLightness(), c.fLight, 1e-4f);
        // The constructor takes hue, then lightness, then saturation, which is not the order the
        // getters are checked in.
        CHLSColour back(colour.m_fHue, colour.m_fLightness, colour.m_fSaturation);
        EXPECT_EQ(back.m_bRGBValid, 0);
        EXPECT_EQ(back.GetColorRef(), Ref(c.r2, c.g2, c.b2)) << c.r << "," << c.g << "," << c.b;
    }
    // A lightness beyond 1 gives white, not a wrapped byte.
    EXPECT_EQ(CHLSColour(0.f, 1.5f, 0.f).GetColorRef(), Ref(255, 255, 255));
}

TEST(DoubleArray, GrowsLikeTheFrameworksArrays)
{
    CDoubleArray a;
    std::vector<int> caps;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(a.Add(i * 0.5), i);
        // Only a change of capacity is recorded, so the list holds each capacity once, in the
        // order reached.
        if (caps.empty() || caps.back() != a.GetCapacity()) caps.push_back(a.GetCapacity());
    }
    // Capacity goes 1, then grows by 4 up to 41, then by steps rising from 5 to 11 as the array
    // gets larger.
    EXPECT_EQ(caps, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64, 72, 81, 91, 102}));
    EXPECT_EQ(a.GetSize(), 100);
    EXPECT_DOUBLE_EQ(a[99], 49.5);

    a.SetSize(10); // shrinking keeps the storage
    EXPECT_EQ(a.GetCapacity(), 102);
    a.SetSize(12); // regrown elements are zero
    EXPECT_DOUBLE_EQ(a[11], 0.0);
    // With an explicit step of 50, growing to 201 rounds the capacity up to 250, not 201.
    a.SetSize(200, 50); // an explicit step
    EXPECT_EQ(a.GetCapacity(), 200);
    a.SetSize(201);
    EXPECT_EQ(a.GetCapacity(), 250);
    CDoubleArray copy = a;
    EXPECT_EQ(copy.GetSize(), 201);
    EXPECT_DOUBLE_EQ(copy[5], 2.5);
    a.SetSize(0);
    // Setting the size to zero releases the storage instead of keeping it as shrinking does.
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_THROW(a.SetSize(-1), std::invalid_argument);
    EXPECT_THROW(copy.GetAt(201), std::out_of_range);
}

} // namespace
