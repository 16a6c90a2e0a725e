#pragma once
// The settings store: a few values kept outside the layout files (the current
// layout, dialog positions, the last space-weather values, download dates,
// the install identifier...). One file, Options.conf in the config folder,
// holding typed values by name; see platform/settings/SettingsFile.h.
//
// Any thread may use the store. Reads come from memory; writes change memory
// at once and reach the file (atomically) shortly after, coalesced, or at
// Flush() and destruction. A file that does not parse is kept as
// "Options.conf.bad", logged, and a fresh store is started. A write that
// fails keeps the changes in memory and is tried again (after 5 s, or at the
// next change); the save observer hears of every write and its result, so
// the window can tell the user. A file that is a symbolic link stays one:
// the file it leads to is read and written (made at the first save where the
// link leads to no file yet); links round in a loop are not read, and every
// save fails, told as any failed save.
//
// Value types: int, DWORD (uint32_t) and bool are 32-bit numbers; text is a
// string; 64-bit integers and doubles are 8-byte and floats 4-byte binary
// values (their little-endian bytes); rectangles are 16-byte binary values.
// A value reads back only as the type it was written as. Every read of a
// missing value returns false and leaves the target unchanged.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings/SettingsFile.h"

// A window rectangle, right and bottom exclusive.
struct CSettingsRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CSettingsRect&) const = default;
};

class CMySettingsStore {
public:
    // Writes reach the file this long after the last of a burst of changes.
    static constexpr std::chrono::milliseconds kDefaultSaveDelay{500};

    // The store in the config folder ("Options.conf").
    CMySettingsStore();
    // A store over another file; a save delay of 0 writes the file at every
    // change.
    explicit CMySettingsStore(std::filesystem::path file, std::chrono::milliseconds saveDelay = kDefaultSaveDelay);
    ~CMySettingsStore();
    CMySettingsStore(const CMySettingsStore&) = delete;
    CMySettingsStore& operator=(const CMySettingsStore&) = delete;

    // The program's store in the config folder, made on first use; the
    // application object and the workers share it.
    static CMySettingsStore& Get();

    static std::filesystem::path DefaultFile();
    // "%03d-%s": index 7 and "Station" give "007-Station".
    static std::string IndexedName(int nIndex, const std::string& strName);

    bool Write(const std::string& strName, int nValue);
    bool Write(const std::string& strName, std::uint32_t dwValue);
    bool Write(const std::string& strName, bool bValue);
    bool Write(const std::string& strName, std::int64_t nValue);
    bool Write(const std::string& strName, double dValue);
    bool Write(const std::string& strName, float fValue);
    bool Write(const std::string& strName, const std::string& strText);
    bool Write(const std::string& strName, const char* pszText);
    bool Write(const std::string& strName, const std::uint8_t* pData, std::size_t nBytes);
    bool Write(const std::string& strName, const CSettingsRect& rect);

    bool Read(const std::string& strName, int& nValue) const;
    bool Read(const std::string& strName, std::uint32_t& dwValue) const;
    bool Read(const std::string& strName, bool& bValue) const;
    bool Read(const std::string& strName, std::int64_t& nValue) const;
    // A stored NaN returns true and leaves the target unchanged.
    bool Read(const std::string& strName, double& dValue) const;
    bool Read(const std::string& strName, float& fValue) const;
    bool Read(const std::string& strName, std::string& strText) const;
    // A missing value gives false and an empty vector.
    bool Read(const std::string& strName, std::vector<std::uint8_t>& data) const;
    bool Read(const std::string& strName, CSettingsRect& rect) const;

    // The same under the indexed name "%03d-%s".
    template <typename T>
    bool Write(int nIndex, const std::string& strName, const T& value)
    {
        return Write(IndexedName(nIndex, strName), value);
    }
    bool Write(int nIndex, const std::string& strName, const std::uint8_t* pData, std::size_t nBytes)
    {
        return Write(IndexedName(nIndex, strName), pData, nBytes);
    }
    template <typename T>
    bool Read(int nIndex, const std::string& strName, T& value) const
    {
        return Read(IndexedName(nIndex, strName), value);
    }

    // The same for a value the program keeps for its own use (a download
    // date, the install identifier, the size the map was last drawn at), not
    // one the user chose: while only such values wait, a save that fails is
    // no lost change of the user's (HasUnsavedUserChanges).
    template <typename... TValue>
    bool WriteRecord(const std::string& strName, const TValue&... value)
    {
        const CRecordScope scope;
        return Write(strName, value...);
    }
    // Whether a change other than a record waits for a save.
    bool HasUnsavedUserChanges() const;

    bool DeleteValue(const std::string& strName);
    bool HasValue(const std::string& strName) const;

    // Writes pending changes now; false when the file cannot be written
    // (pstrError then names the file and the system's reason).
    bool Flush(std::string* pstrError = nullptr);

    // Called after every write of the file, from the thread that wrote it,
    // with its result (and the reason of a failure). Setting another (or
    // none) waits for a call in progress.
    using SaveObserver = std::function<void(bool bOk, const std::string& strError)>;
    void SetSaveObserver(SaveObserver fnObserver);

    const std::filesystem::path& GetFile() const { return m_file; }

    // The key the values lived under in the registry.
    std::string m_strKey = "Software\\Terravane\\Options";

private:
    // Marks the writes of this thread while it lives as records.
    struct CRecordScope {
        CRecordScope();
        ~CRecordScope();
        CRecordScope(const CRecordScope&) = delete;
        CRecordScope& operator=(const CRecordScope&) = delete;
    };

    void Load();
    bool Put(const std::string& strName, SSettingValue value);
    bool GetBinary(const std::string& strName, std::size_t nBytes, void* pOut) const;
    const SSettingValue* FindLocked(const std::string& strName, ESettingType eType) const;
    void SaverThread();

    const std::filesystem::path m_file;
    const std::chrono::milliseconds m_saveDelay;

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_cv;
    CSettingsMap m_values;
    std::uint64_t m_nChanges = 0; // bumped by every change
    std::uint64_t m_nSaved = 0;   // m_nChanges at the last successful save
    std::uint64_t m_nUserChanges = 0; // bumped by every change but a record's
    std::uint64_t m_nUserSaved = 0;   // m_nUserChanges at the last successful save
    bool m_bStop = false;
    bool m_bFailLogged = false;
    std::mutex m_mxFile; // one file write at a time
    std::mutex m_mxObserver;
    SaveObserver m_fnObserver;
    std::thread m_saver;
};
