#pragma once
// Every file the program writes goes through WriteFileAtomic: the data goes to
// a temporary file in the same folder, is flushed to disk, and then replaces
// the target with one rename, so a reader never sees a half-written file and a
// failed write leaves the old file as it was.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Writes data to path atomically. An existing file keeps its permissions; a
// new one gets 0666 less the process's umask. A symbolic link is followed and
// its target written (through a chain of links; a relative link read from its
// own folder); a link that leads to no file yet has its target made, where
// the target's folder exists. A link is never replaced. Only a regular file
// is replaced: a folder, device, pipe or socket at path (or at the end of its
// link) is refused and left as it is, and so are links that lead round in a
// loop (ELOOP).
// On failure returns false, leaves any existing file untouched, removes the
// temporary file and, when pstrError is given, stores a text naming the path
// and the system error.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data, std::string* pstrError = nullptr);
// The same for data made piece by piece (a large file that is never held
// whole): fnProduce calls its argument with each piece in order, which
// returns false once writing failed; fnProduce returns false when it could
// not make the data (the file is then not written, and the text says so).
using FileWriteFn = std::function<bool(std::string_view)>;
bool WriteFileAtomic(const std::filesystem::path& path, const std::function<bool(const FileWriteFn&)>& fnProduce,
                     std::string* pstrError = nullptr);

// Tests stand in for a read-only or full disk: while nErrno is not 0 every
// WriteFileAtomic fails with that error (0 ends it).
void SetWriteFailureForTests(int nErrno);

// A user file that failed to parse is renamed to "<name>.bad" (or
// "<name>.bad.1", ".bad.2", ... when older copies exist: a kept copy is never
// overwritten) so that it is not overwritten with defaults; the rename is
// logged once it has happened, and a notice for the user is queued (see
// TakeFileNotices). Returns true when the file was renamed, with the new
// path in pKept. A folder, device or pipe is never renamed, nor is a link
// that cannot be followed (round in a loop): it is logged, and the notice
// says that it was not read and is left as it is.
bool KeepBadFile(const std::filesystem::path& path, std::filesystem::path* pKept = nullptr);

// Copies a file that was read only in part (damaged lines were skipped) to
// the next free "<name>.bad" name, logged and noticed like KeepBadFile; the
// file itself stays. Returns true when the copy was written.
bool KeepBadCopy(const std::filesystem::path& path, std::filesystem::path* pKept = nullptr);

// Texts for the user about files set aside since the last call, oldest first
// (the frame shows them in one notice at start). Any thread may queue them.
void AddFileNotice(std::string strText);
std::vector<std::string> TakeFileNotices();

// Removes the temporary files that an interrupted WriteFileAtomic left in
// the folder (".<name>.tmp-XXXXXX"), when they are older than minAge (so a
// write in progress elsewhere is left alone). Returns how many went.
int RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                              std::chrono::seconds minAge = std::chrono::seconds(60));

// Reads a whole file into data. Returns false (and an error text) when it
// cannot be opened or read, when it is larger than nMaxBytes, or when it is
// not a regular file: a folder, device, pipe or socket is refused without
// waiting (a pipe with no writer never holds the caller).
bool ReadFileBytes(const std::filesystem::path& path, std::string& data, std::string* pstrError = nullptr,
                   std::size_t nMaxBytes = std::size_t(1) << 30);

// A whole file's bytes mapped read-only: read where they lie in the system's
// file cache, without a copy (for large files read once, such as the shipped
// outlines). The file must not shrink while it is mapped. Move-only.
class CMappedFile {
public:
    CMappedFile() = default;
    CMappedFile(CMappedFile&& other) noexcept { *this = std::move(other); }
    CMappedFile& operator=(CMappedFile&& other) noexcept;
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    ~CMappedFile() { Close(); }
    // Maps path (an empty file gives an empty view). False (and an error
    // text) when it cannot be opened or mapped, is not a regular file, or is
    // larger than nMaxBytes.
    bool Open(const std::filesystem::path& path, std::string* pstrError = nullptr,
              std::size_t nMaxBytes = std::size_t(1) << 30);
    void Close();
    std::string_view View() const { return {static_cast<const char*>(m_pData), m_nSize}; }

private:
    void* m_pData = nullptr;
    std::size_t m_nSize = 0;
};
