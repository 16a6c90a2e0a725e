// Dialog control rules without a window: the coloured static text's colours,
// the masked edit's text, and where a dialog is put back on screen.
#include <gtest/gtest.h>

#include "core/ControlRules.h"
#include "core/MaskedText.h"

TEST(StaticColours, EnabledDisabledAndBlended)
{
    const COLORREF crBlack = MakeColorRef(0, 0, 0);
    const COLORREF crWhite = MakeColorRef(255, 255, 255);
    SStaticColours c = GetStaticColours(true, crWhite, crBlack, 0, 0);
    EXPECT_EQ(c.crText, crBlack);
    EXPECT_EQ(c.crBack, crWhite);

    c = GetStaticColours(false, crWhite, crBlack, 0, 0); // blended: (0 + 4 x 255) / 5
    EXPECT_EQ(c.crText, MakeColorRef(204, 204, 204));
    EXPECT_EQ(c.crBack, crWhite);

    c = GetStaticColours(false, MakeColorRef(10, 20, 30), MakeColorRef(255, 0, 7), 0, 0);
    EXPECT_EQ(c.crText, MakeColorRef((255 + 40) / 5, (0 + 80) / 5, (7 + 120) / 5));

    // Either disabled colour set: both disabled colours are used as they are.
    c = GetStaticColours(false, crWhite, crBlack, 0, MakeColorRef(1, 2, 3));
    EXPECT_EQ(c.crText, MakeColorRef(1, 2, 3));
    EXPECT_EQ(c.crBack, 0U);
    c = GetStaticColours(false, crWhite, crBlack, MakeColorRef(9, 9, 9), 0);
    EXPECT_EQ(c.crText, 0U);
    EXPECT_EQ(c.crBack, MakeColorRef(9, 9, 9));
}

TEST(WindowPosition, OnlyOntoMonitorsThatExist)
{
    const std::vector<CSettingsRect> arTwo = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    const std::vector<CSettingsRect> arOne = {{0, 0, 1920, 1080}};
    struct {
        const char* pszWhat;
        CSettingsRect stored;
        const std::vector<CSettingsRect>* parMonitors;
        bool bUsed;
    } const aCases[] = {
        {"on the first monitor", {100, 100, 500, 400}, &arOne, true},
        {"across two monitors", {1800, 100, 2200, 400}, &arTwo, true},
        {"on a monitor since removed", {2000, 100, 2400, 400}, &arOne, false},
        {"half off the only monitor", {1800, 100, 2200, 400}, &arOne, false},
        {"bottom-right on the monitor's corner", {100, 100, 1920, 1080}, &arOne, false},
        {"bottom-right just inside", {100, 100, 1919, 1079}, &arOne, true},
        {"top-left above the screen", {100, -1, 500, 400}, &arOne, false},
        {"empty", {0, 0, 0, 0}, &arOne, false},
        {"no monitors", {100, 100, 500, 400}, nullptr, false},
    };
    const std::vector<CSettingsRect> arNone;
    for (const auto& c : aCases) {
        const auto rect = RestoredWindowRect(c.stored, c.parMonitors ? *c.parMonitors : arNone, 10, 10);
        EXPECT_EQ(rect.has_value(), c.bUsed) << c.pszWhat;
        if (rect && c.bUsed) {
            EXPECT_EQ(*rect, c.stored) << c.pszWhat;
        }
    }
    EXPECT_EQ(WindowPositionName("CStationsDlg"), "CStationsDlg::Posn");
}

TEST(WindowPosition, NeverSmallerThanTheDialogIs)
{
    const std::vector<CSettingsRect> arOne = {{0, 0, 1920, 1080}};
    const auto rect = RestoredWindowRect({100, 200, 300, 300}, arOne, 350, 50);
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(*rect, (CSettingsRect{100, 200, 450, 300}));
}

TEST(MaskedText, LeavingTheFieldFillsBlanksAfterTheFirstDigit)
{
    EXPECT_EQ(CMaskedText::FillBlanksAfterFirstDigit(" 5_.1_______"), " 50.10000000");
    EXPECT_EQ(CMaskedText::FillBlanksAfterFirstDigit(" __.________"), " __.________");
    EXPECT_EQ(CMaskedText::FillBlanksAfterFirstDigit("__5.________"), "__5.00000000");
    EXPECT_EQ(CMaskedText::FillBlanksAfterFirstDigit(""), "");
}

TEST(MaskedText, FixedPlacesAndInputPlaces)
{
    CMaskedText text;
    text.EnableMask(" dd dddddddd", " __.________");
    EXPECT_EQ(text.GetText(), " __.________");
    EXPECT_FALSE(text.IsInputPlace(0));
    EXPECT_TRUE(text.IsInputPlace(1));
    EXPECT_FALSE(text.IsInputPlace(3));
    EXPECT_TRUE(text.Accepts(1, '7'));
    EXPECT_TRUE(text.Accepts(1, ' '));
    EXPECT_FALSE(text.Accepts(1, 'x'));
    EXPECT_FALSE(text.Accepts(3, '.'));

    // Writing a value as the station dialog does: the template's leading
    // characters in front of the formatted magnitude.
    text.SetText(" _5.50000000");
    EXPECT_EQ(text.GetText(), " _5.50000000");
    text.SetText("x12,3456"); // fixed places keep their characters; short texts end blank
    EXPECT_EQ(text.GetText(), " 12.3456____");
    text.SetText(" 1a.b2"); // characters an input place refuses show as blanks
    EXPECT_EQ(text.GetText(), " 1_._2______");

    CMaskedText other;
    other.EnableMask("DCcAa+*", "_______");
    const struct {
        int nPos;
        char ch;
        bool bOk;
    } aCases[] = {{0, '5', true},  {0, ' ', false}, {1, 'q', true}, {1, '1', false}, {2, ' ', true}, {3, '9', true},
                  {3, ' ', false}, {4, ' ', true},  {5, '-', true}, {5, '1', false}, {6, '#', true}, {6, '\t', false}};
    for (const auto& c : aCases)
        EXPECT_EQ(other.Accepts(c.nPos, c.ch), c.bOk) << c.nPos << " '" << c.ch << "'";
}

TEST(MaskedText, TypingDeletingAndThePoint)
{
    CMaskedText text;
    text.EnableMask("ddd dddddddd", "___.________");
    int nCaret = -1;
    EXPECT_TRUE(text.TypeChar('1', 0, 0, nCaret));
    EXPECT_EQ(nCaret, 1);
    EXPECT_TRUE(text.TypeChar('2', 1, 1, nCaret));
    EXPECT_FALSE(text.TypeChar('x', 2, 2, nCaret));
    EXPECT_EQ(text.GetText(), "12_.________");

    // The point: the caret goes to the first "." at or after the selection,
    // then the typed point steps over the fixed one.
    const int nPoint = CMaskedText::FindPointFrom(text.GetText(), 2);
    EXPECT_EQ(nPoint, 3);
    EXPECT_TRUE(text.TypeChar('.', nPoint, nPoint, nCaret));
    EXPECT_EQ(nCaret, 4);
    EXPECT_TRUE(text.TypeChar('5', nCaret, nCaret, nCaret));
    EXPECT_EQ(text.GetText(), "12_.5_______");
    EXPECT_EQ(CMaskedText::FindPointFrom(text.GetText(), 4), -1);

    // Typing on a fixed place that differs goes to the next input place.
    EXPECT_TRUE(text.TypeChar('9', 3, 3, nCaret));
    EXPECT_EQ(text.GetText(), "12_.9_______");
    EXPECT_EQ(nCaret, 5);

    text.Backspace(4, 4, nCaret); // before the caret, over the fixed point
    EXPECT_EQ(nCaret, 2);
    EXPECT_EQ(text.GetText(), "12_.9_______"); // place 2 was blank already
    text.Backspace(4, 4, nCaret);
    text.Backspace(nCaret, nCaret, nCaret);
    EXPECT_EQ(text.GetText(), "1__.9_______");
    text.Delete(3, 3, nCaret); // the input place after the fixed point
    EXPECT_EQ(text.GetText(), "1__.________");
    EXPECT_TRUE(text.TypeChar('7', 0, 5, nCaret)); // a selection is cleared first
    EXPECT_EQ(text.GetText(), "7__.________");
    EXPECT_FALSE(text.TypeChar('7', 12, 12, nCaret)); // no place left
}

TEST(MaskedText, WithoutAMaskItIsAPlainText)
{
    CMaskedText text;
    text.SetText("ab");
    int nCaret = 0;
    EXPECT_TRUE(text.TypeChar('c', 1, 1, nCaret));
    EXPECT_EQ(text.GetText(), "acb");
    text.Backspace(3, 3, nCaret);
    EXPECT_EQ(text.GetText(), "ac");
    text.Delete(0, 0, nCaret);
    EXPECT_EQ(text.GetText(), "c");
}
