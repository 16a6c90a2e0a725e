#pragma once
// Plain text files read and written line by line.
//
// Reading keeps the bytes of each line as they are (a UTF-8 file gives UTF-8
// lines; call CMyStringArray::RepairUtf8 for files that may hold the old ANSI
// encoding). A UTF-8 byte-order mark is skipped and a UTF-16 file with a
// byte-order mark is converted to UTF-8. Writing goes through the atomic
// write helper: UTF-8, each line ended with CR LF, an optional byte-order mark.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/MyString.h"

class CTextFile {
public:
    // Files larger than this are not read (the reader reports it).
    static constexpr std::size_t kMaxFileBytes = std::size_t(512) << 20;

    explicit CTextFile(std::filesystem::path file, bool bBOM = false) : m_bBOM(bBOM), m_strFile(std::move(file)) {}
    virtual ~CTextFile() = default;

    // Empties lines and reads the file without the line ends (CR LF or LF).
    // True when at least one line was read; a missing or unreadable file gives
    // no lines, false and a text in m_strError.
    bool ReadLines(CStringArray& aLines);
    // The same with trailing white space removed from every line.
    bool ReadLinesTrim(CStringArray& aLines);
    // Writes the lines; false (with m_strError) when the file cannot be written.
    bool WriteLines(const CStringArray& aLines);

    // Splits a text at LF into lines; a CR before the LF is removed, a last
    // line without an ending is kept, an empty text gives no lines.
    static void SplitLines(std::string_view strText, CStringArray& aLines);
    // A file's bytes as UTF-8: the UTF-8 mark dropped, UTF-16 converted.
    static std::string DecodeText(std::string_view data);

    bool m_bBOM = false;
    std::filesystem::path m_strFile;
    std::string m_strError;
};
