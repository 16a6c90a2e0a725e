/*
 * Keeps a masked field's text and applies keystrokes to it as string edits at positions the caller
 * gives; TypeChar, Backspace and Delete report the new caret through nCaret. With a mask, fixed
 * places never change, edits only fill or blank input places, and the length stays the template's.
 * Without one, the text is edited freely. The static helpers apply the point and fill rules to any
 * text.
 */
#include "core/MaskedText.h"

#include <algorithm>

namespace {

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}
bool IsLetter(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

} // namespace

void CMaskedText::EnableMask(const std::string& strMask, const std::string& strTemplate, char chBlank)
{
    m_strMask = strMask;
    m_strTemplate = strTemplate;
    // The template is padded with the blank or cut to the mask's length and shown through SetText,
    // so a template character that an input place rejects shows as the blank.
    m_strTemplate.resize(m_strMask.size(), chBlank);
    m_chBlank = chBlank;
    SetText(m_strTemplate);
}

void CMaskedText::SetText(const std::string& strText)
{
    if (!IsMasked()) {
        m_strText = strText;
        return;
    }
    m_strText = m_strTemplate;
    // Mask " DD DD" with template " __.__": the text " 1x.5" becomes " 1_.5_", the 'x' rejected
    // and the missing last character blank.
    for (int i = 0; i < Length(); ++i) {
        if (!IsInputPlace(i)) continue;
        const char ch = static_cast<std::size_t>(i) < strText.size() ? strText[i] : m_chBlank;
        m_strText[i] = Accepts(i, ch) ? ch : m_chBlank;
    }
}

bool CMaskedText::IsInputPlace(int nPos) const
{
    if (!IsMasked()) return nPos >= 0;
    return nPos >= 0 && nPos < Length() && m_strMask[nPos] != ' ';
}

bool CMaskedText::Accepts(int nPos, char ch) const
{
    if (!IsMasked()) return ch >= ' ';
    if (!IsInputPlace(nPos)) return false;
    switch (m_strMask[nPos]) {
    case 'D':
        return IsDigit(ch);
    case 'd':
        return IsDigit(ch) || ch == ' ';
    case 'C':
        return IsLetter(ch);
    case 'c':
        return IsLetter(ch) || ch == ' ';
    case 'A':
        return IsDigit(ch) || IsLetter(ch);
    case 'a':
        return IsDigit(ch) || IsLetter(ch) || ch == ' ';
    case '+':
        return ch == '+' || ch == '-' || ch == ' ';
    case '*':
        // Through the unsigned cast, bytes 0x80 and above count as printable here.
        return static_cast<unsigned char>(ch) >= ' ' && ch != 0x7F;
    default:
        // A mask character not listed above accepts nothing, so that place can never be filled.
        return false;
    }
}

void CMaskedText::ClearRange(int nStart, int nEnd)
{
    for (int i = std::max(nStart, 0); i < std::min(nEnd, Length()); ++i)
        if (IsInputPlace(i)) m_strText[i] = m_chBlank;
}

bool CMaskedText::TypeChar(char ch, int nSelStart, int nSelEnd, int& nCaret)
{
    if (nSelEnd < nSelStart) std::swap(nSelStart, nSelEnd);
    nSelStart = std::max(nSelStart, 0);
    if (!IsMasked()) {
        if (!Accepts(0, ch)) return false;
        nSelStart = std::min(nSelStart, Length());
        nSelEnd = std::min(nSelEnd, Length());
        m_strText.replace(nSelStart, nSelEnd - nSelStart, 1, ch);
        nCaret = nSelStart + 1;
        return true;
    }
    int nPos = nSelStart;
    // Typing "." at the point blanks the selection's input places and steps past the point without
    // writing.
    if (nPos < Length() && !IsInputPlace(nPos) && m_strTemplate[nPos] == ch) {
        ClearRange(nSelStart, nSelEnd);
        nCaret = nPos + 1;
        return true;
    }
    while (nPos < Length() && !IsInputPlace(nPos))
        ++nPos;
    // The check comes before ClearRange, so a rejected character leaves the selection untouched.
    // With " 1_.5_" and the caret at 3, '7' skips the point, overwrites position 4 and leaves the
    // caret at 5.
    if (nPos >= Length() || !Accepts(nPos, ch)) return false;
    ClearRange(nSelStart, nSelEnd);
    m_strText[nPos] = ch;
    nCaret = nPos + 1;
    return true;
}

void CMaskedText::Backspace(int nSelStart, int nSelEnd, int& nCaret)
{
    if (nSelEnd < nSelStart) std::swap(nSelStart, nSelEnd);
    if (!IsMasked()) {
        nSelStart = std::clamp(nSelStart, 0, Length());
        nSelEnd = std::clamp(nSelEnd, 0, Length());
        if (nSelEnd > nSelStart) {
            m_strText.erase(nSelStart, nSelEnd - nSelStart);
            nCaret = nSelStart;
        } else if (nSelStart > 0) {
            m_strText.erase(nSelStart - 1, 1);
            nCaret = nSelStart - 1;
        } else {
            nCaret = 0;
        }
        return;
    }
    if (nSelEnd > nSelStart) {
        ClearRange(nSelStart, nSelEnd);
        nCaret = nSelStart;
        return;
    }
    // Walks back from before the caret over fixed places; if none is found, the caret only moves,
    // clamped to the text.
    int nPos = std::min(nSelStart, Length()) - 1;
    while (nPos >= 0 && !IsInputPlace(nPos))
        --nPos;
    if (nPos < 0) {
        nCaret = std::clamp(nSelStart, 0, Length());
        return;
    }
    m_strText[nPos] = m_chBlank;
    nCaret = nPos;
}

void CMaskedText::Delete(int nSelStart, int nSelEnd, int& nCaret)
{
    if (nSelEnd < nSelStart) std::swap(nSelStart, nSelEnd);
    nSelStart = std::clamp(nSelStart, 0, Length());
    nSelEnd = std::clamp(nSelEnd, 0, Length());
    nCaret = nSelStart;
    if (!IsMasked()) {
        // Erases the selection, or the one character at the caret when nothing is selected and the
        // caret is not at the end.
        m_strText.erase(nSelStart, std::max(nSelEnd - nSelStart, nSelStart < Length() ? 1 : 0));
        return;
    }
    if (nSelEnd > nSelStart) {
        ClearRange(nSelStart, nSelEnd);
        return;
    }
    int nPos = nSelStart;
    // The caret stays at the start, only the next input place is blanked and nothing shifts.
    while (nPos < Length() && !IsInputPlace(nPos))
        ++nPos;
    if (nPos < Length()) m_strText[nPos] = m_chBlank;
}

int CMaskedText::FindPointFrom(const std::string& strText, int nFrom)
{
    const std::size_t n = strText.find('.', static_cast<std::size_t>(std::max(nFrom, 0)));
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

std::string CMaskedText::FillBlanksAfterFirstDigit(const std::string& strText, char chBlank)
{
    std::string str = strText;
    bool bDigit = false;
    for (char& ch : str) {
        // Blanks before the first digit stay, and fixed characters such as the point are
        // untouched, since only chBlank is replaced.
        if (IsDigit(ch))
            bDigit = true;
        else if (bDigit && ch == chBlank)
            ch = '0';
    }
    return str;
}
