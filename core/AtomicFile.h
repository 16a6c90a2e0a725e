#pragma once
// Every file the program writes goes through WriteFileAtomic: the data goes to
// a temporary file in the same folder, is flushed to disk, and then replaces
// the target with one rename, so a reader never sees a half-written file and a
// failed write leaves the old file as it was.
#include <filesystem>
#include <string>
#include <string_view>

// Writes data to path atomically. An existing file keeps its permissions; a
// new one gets 0666 less the process's umask. On failure returns false, leaves
// any existing file untouched, removes the temporary file and, when pstrError
// is given, stores a text naming the path and the system error.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view data, std::string* pstrError = nullptr);

// A user file that failed to parse is renamed to "<name>.bad" (replacing an
// older one) so that it is not overwritten with defaults; the rename is
// logged. Returns true when the file was renamed; a folder or a device is
// never renamed.
bool KeepBadFile(const std::filesystem::path& path);

// Reads a whole file into data. Returns false (and an error text) when it
// cannot be opened or read, or when it is larger than nMaxBytes.
bool ReadFileBytes(const std::filesystem::path& path, std::string& data, std::string* pstrError = nullptr,
                   std::size_t nMaxBytes = std::size_t(1) << 30);
