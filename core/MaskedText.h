#pragma once
// The text of a masked edit for fixed-point numbers (core/gui/MyControls.h),
// kept apart from the window: a mask and a template of the same length. A
// blank in the mask is a fixed place that always shows the template's
// character there (the point of " __.________"); any other mask character is
// an input place that shows the blank character ('_') while empty and takes:
//   D digit          d digit or space
//   C letter         c letter or space
//   A letter/digit   a letter, digit or space
//   + '+', '-' or space
//   * any printable character
// Without a mask every character is accepted. The text always has the
// template's length; positions and lengths count characters of ASCII text
// (masks and templates are ASCII).
//
// The program's own rules on top of typing:
// - typing "." first moves the caret to the first "." at or after the start
//   of the selection, so the integer places end where the user typed;
// - on leaving the field, every blank that comes after the first digit
//   becomes "0" ([ 5_.1_______] becomes [ 50.10000000]; a text with no digit
//   stays as it is).
#include <string>

class CMaskedText {
public:
    // An empty mask switches masking off.
    void EnableMask(const std::string& strMask, const std::string& strTemplate, char chBlank = '_');
    void DisableMask() { EnableMask("", ""); }
    bool IsMasked() const { return !m_strMask.empty(); }

    const std::string& GetText() const { return m_strText; }
    // Sets the whole text: fixed places take the template's characters, an
    // input place keeps a character it accepts and else shows the blank; a
    // text shorter than the template leaves the rest blank.
    void SetText(const std::string& strText);

    bool IsInputPlace(int nPos) const;
    bool Accepts(int nPos, char ch) const;

    // Typing ch with the selection [nSelStart, nSelEnd): the selection's input
    // places are cleared, then ch goes to the first input place at or after
    // the start (a fixed place equal to ch is stepped over instead). Returns
    // false (nothing changed) when ch is not accepted there. nCaret receives
    // the new caret position.
    bool TypeChar(char ch, int nSelStart, int nSelEnd, int& nCaret);
    // Backspace: clears the selection, or the input place before the caret.
    void Backspace(int nSelStart, int nSelEnd, int& nCaret);
    // Delete: clears the selection, or the input place at or after the caret.
    void Delete(int nSelStart, int nSelEnd, int& nCaret);

    // The program's rules (see above).
    static int FindPointFrom(const std::string& strText, int nFrom); // -1 when none
    static std::string FillBlanksAfterFirstDigit(const std::string& strText, char chBlank = '_');

    char GetBlank() const { return m_chBlank; }

private:
    void ClearRange(int nStart, int nEnd);
    int Length() const { return static_cast<int>(m_strText.size()); }

    std::string m_strMask;
    std::string m_strTemplate;
    char m_chBlank = '_';
    std::string m_strText;
};
