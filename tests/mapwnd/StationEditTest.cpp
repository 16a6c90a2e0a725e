// The station dialog's rules without a window: masked coordinate texts both
// ways, the validation table, and the list's coordinate columns.
#include <gtest/gtest.h>

#include "mapwnd/StationEdit.h"
#include "tests/support/TestSupport.h"

TEST(StationEdit, MaskedTextsBothWays)
{
    // The German locale uses a comma as its decimal separator, yet every expected text below keeps
    // a point, so formatting and parsing must not follow the process locale.
    tvtest::ScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(MaskedValueText(5.5, kLatitudeTemplate), "  5.50000000");
    // The sign is dropped and the magnitude is right-aligned to the template's width with eight
    // decimals: -51.477806 becomes " 51.47780600", twelve characters like "  5.50000000".
    EXPECT_EQ(MaskedValueText(-51.477806, kLatitudeTemplate), " 51.47780600");
    EXPECT_EQ(MaskedValueText(0.1278, kLongitudeTemplate), "  0.12780000");
    EXPECT_EQ(MaskedValueText(-179.99999999, kLongitudeTemplate), "179.99999999");
    EXPECT_EQ(MaskedValueText(0.0, kLatitudeTemplate), "  0.00000000");

    // Underscores are unfilled mask places: leading ones and trailing ones (next line) are
    // ignored.
    EXPECT_DOUBLE_EQ(MaskedTextValue(" _5.50000000"), 5.5);
    EXPECT_DOUBLE_EQ(MaskedTextValue(" _5.5_______"), 5.5);
    EXPECT_DOUBLE_EQ(MaskedTextValue("__0.12780000"), 0.1278);
    EXPECT_DOUBLE_EQ(MaskedTextValue("  0.00147200"), 0.001472);
    // A blank between digits counts as a zero, so "1_2.5" reads as 102.5.
    EXPECT_DOUBLE_EQ(MaskedTextValue("1_2.5"), 102.5);
    // A mask with no digits, or text that is not a number, yields 0 rather than failing.
    EXPECT_DOUBLE_EQ(MaskedTextValue(" __.________"), 0.0);
    EXPECT_DOUBLE_EQ(MaskedTextValue("abc"), 0.0);
}

TEST(StationEdit, ValidationTable)
{
    struct Row {
        double dLat;
        double dLon;
        const char* pszTitle;
        const char* pszSquare;
        const char* pszMessage;
    };
    // Latitude and longitude must lie strictly inside ±90 and ±180, since 90, -90 and 180 are
    // rejected. A title of spaces counts as missing, and the locator is checked last, accepting
    // four or six characters here.
    const Row aRows[] = {
        {51.5, -0.1, "London", "IO91wm", ""},
        {89.99999999, 179.99999999, "Edge", "RR99", ""},
        {90.0, 0.0, "Pole", "JR00", "Invalid latitude"},
        {-90.0, 0.0, "Pole", "JR00", "Invalid latitude"},
        {0.0, 180.0, "Line", "AA00", "Invalid longitude"},
        {95.0, 200.0, "", "", "Invalid latitude"}, // the first that applies
        {0.0, 0.0, "", "JJ00", "Title is required"},
        {0.0, 0.0, "   ", "JJ00", "Title is required"},
        {0.0, 0.0, "Null Island", "", "Invalid locator"},
        {0.0, 0.0, "Null Island", "ZZ99", "Invalid locator"},
        {0.0, 0.0, "Null Island", "JJ00aa", ""},
    };
    // Streaming the row's inputs names which row failed.
    for (const Row& r : aRows)
        EXPECT_EQ(StationValidationMessage(r.dLat, r.dLon, r.pszTitle, r.pszSquare), r.pszMessage)
            << r.dLat << " " << r.dLon << " '" << r.pszTitle << "' " << r.pszSquare;
}

TEST(StationEdit, CoordinateColumns)
{
    // Values are rounded to two decimals after a hemisphere letter; -0.0015 shows "W 0.00", so the
    // letter comes from the sign before rounding, and zero counts as east.
    EXPECT_EQ(LatitudeColumnText(51.4778), "N 51.48");
    EXPECT_EQ(LatitudeColumnText(-33.8688), "S 33.87");
    EXPECT_EQ(LongitudeColumnText(-0.0015), "W 0.00");
    EXPECT_EQ(LongitudeColumnText(0.0), "E 0.00");
}
