/*
 * Keeps named, typed settings in memory and mirrors them to one file. The constructor loads the
 * file and, for a non-zero delay, starts a saver thread. Put and DeleteValue change the map under
 * m_mutex, bump the change counters and wake the saver, which waits out the delay and then calls
 * Flush. Flush serialises a snapshot under the lock, writes it outside the lock, and records the
 * saved count only on success, so a failed write stays pending for a retry. The typed Write/Read
 * overloads map ints, bools, text, binary data and rectangles onto three stored types.
 */
#include "core/SettingsStore.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/AtomicFile.h"

// Numbers are stored as their raw in-memory bytes, so this check is what makes those bytes
// little-endian in the file.
static_assert(std::endian::native == std::endian::little, "binary values are stored little-endian");

namespace {
constexpr const char* kTitle = "Terravane settings";
// Whether this thread's writes are records (WriteRecord).
thread_local bool t_bRecord = false;
} // namespace

CMySettingsStore::CRecordScope::CRecordScope()
{
    // While this is set, Put counts a change in m_nChanges but not in m_nUserChanges. Because the
    // flag is thread_local, writes from other threads during the scope still count as user
    // changes.
    t_bRecord = true;
}

CMySettingsStore::CRecordScope::~CRecordScope()
{
    t_bRecord = false;
}

std::filesystem::path CMySettingsStore::DefaultFile()
{
    return CAppFolders::GetConfigFolder() / "Options.conf";
}

std::string CMySettingsStore::IndexedName(int nIndex, const std::string& strName)
{
    // %03d sets only a minimum width: index 1234 gives "1234-Station" and index -5 gives
    // "-05-Station".
    return Format("%03d-%s", nIndex, strName.c_str());
}

CMySettingsStore::CMySettingsStore() : CMySettingsStore(DefaultFile())
{
}

CMySettingsStore& CMySettingsStore::Get()
{
    // Built on the first call and destroyed at program exit, and its destructor writes out any
    // pending changes.
    static CMySettingsStore store;
    return store;
}

CMySettingsStore::CMySettingsStore(std::filesystem::path file, std::chrono::milliseconds saveDelay)
    : m_file(std::move(file)), m_saveDelay(saveDelay)
{
    CAppLog::Get(); // made first, so the log outlives a store that logs while it closes
    // Loading finishes before the saver thread exists, so nothing else reads m_values while it is
    // being filled.
    Load();
    // With a delay of 0 there is no thread, and Put writes the file itself.
    if (m_saveDelay.count() > 0) m_saver = std::thread(&CMySettingsStore::SaverThread, this);
}

CMySettingsStore::~CMySettingsStore()
{
    {
        std::lock_guard lock(m_mutex);
        // m_bStop is set under the lock so the saver cannot check its predicate and then miss this
        // notification.
        m_bStop = true;
    }
    m_cv.notify_all();
    if (m_saver.joinable()) m_saver.join();
    // The final Flush writes whatever the saver had not yet written, including changes still
    // inside the save delay.
    Flush();
}

void CMySettingsStore::Load()
{
    std::string data;
    std::string strError;
    if (!ReadFileBytes(m_file, data, &strError, std::size_t(64) << 20)) {
        // A missing file (or a link to where none is yet: the first save
        // makes it there) starts a fresh store; one that is there but cannot
        // be read, or a link that leads round in a loop, is told and kept.
        std::error_code ec;
        if (std::filesystem::exists(m_file, ec) || ec) {
            AppLog("Settings: %s", strError.c_str());
            KeepBadFile(m_file);
        } else if (std::filesystem::is_symlink(m_file, ec)) {
            AppLog("Settings: %s is a link to %s, where no file is yet; the first save makes it", m_file.c_str(),
                   std::filesystem::read_symlink(m_file, ec).c_str());
        }
        // The store starts empty. The counters both stay at 0, so Flush writes nothing, and an
        // unreadable file is not replaced until something changes.
        return;
    }
    // A damaged line costs that value only: the rest is kept, and so is a
    // copy of the file as it was. A file cut short keeps what came before
    // the cut.
    CSettingsMap values;
    // Both checks run even when the first fails, so both problems are logged.
    const bool bLinesOk = CSettingsFile::Parse(data, values, &strError);
    const bool bComplete = CSettingsFile::IsComplete(data);
    if (!bLinesOk) AppLog("Settings: %s has damaged lines, skipped (%s)", m_file.c_str(), strError.c_str());
    if (!bComplete)
        AppLog("Settings: %s was cut short; the %zu values before the cut are used", m_file.c_str(), values.size());
    // The damaged file stays in place, with a copy kept aside, and the next save replaces it with
    // only the values that parsed.
    if (!bLinesOk || !bComplete) KeepBadCopy(m_file);
    std::lock_guard lock(m_mutex);
    m_values = std::move(values);
}

void CMySettingsStore::SetSaveObserver(SaveObserver fnObserver)
{
    std::lock_guard lock(m_mxObserver);
    m_fnObserver = std::move(fnObserver);
}

bool CMySettingsStore::Flush(std::string* pstrError)
{
    // Whole flushes take turns, so an older snapshot can never be written after a newer one.
    std::lock_guard fileLock(m_mxFile);
    std::string data;
    std::uint64_t nChanges = 0, nUserChanges = 0;
    {
        std::lock_guard lock(m_mutex);
        // Nothing has changed since the last successful save, so there is no write and the
        // observer is not called.
        if (m_nSaved == m_nChanges) return true;
        nChanges = m_nChanges;
        nUserChanges = m_nUserChanges;
        // The text is serialised under the same lock as the captured counters, so it matches
        // nChanges exactly.
        data = CSettingsFile::Serialize(m_values, kTitle);
    }
    std::string strError;
    // The disk write happens outside m_mutex, so reads and Puts are not held up by it.
    const bool bOk = WriteFileAtomic(m_file, data, &strError);
    {
        std::lock_guard lock(m_mutex);
        if (bOk) {
            // Changes made during the write keep the store dirty. For example, a snapshot taken at
            // count 5 followed by two Puts gives m_nChanges 7; m_nSaved becomes 5, and the saver
            // writes again.
            m_nSaved = nChanges;
            m_nUserSaved = nUserChanges;
            m_bFailLogged = false;
        } else if (!m_bFailLogged) {
            // Only the first failure in a run of failures is logged; a success re-arms the log.
            m_bFailLogged = true;
            AppLog("Settings: %s", strError.c_str());
        }
    }
    if (pstrError) *pstrError = strError;
    std::lock_guard lock(m_mxObserver);
    // The observer runs on the flushing thread after m_mutex has been released, so it may read the
    // store.
    if (m_fnObserver) m_fnObserver(bOk, strError);
    return bOk;
}

void CMySettingsStore::SaverThread()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The predicate covers spurious wake-ups and changes made before the wait began.
        m_cv.wait(lock, [this] { return m_bStop || m_nChanges != m_nSaved; });
        if (m_bStop) return;
        // Gather the changes of the next moment into one write.
        m_cv.wait_for(lock, m_saveDelay, [this] { return m_bStop; });
        if (m_bStop) return;
        // Flush takes m_mutex itself, and std::mutex is not recursive.
        lock.unlock();
        const bool bOk = Flush();
        lock.lock();
        if (!bOk) {
            // Try again after a pause, or when something changes.
            const std::uint64_t nFailed = m_nChanges;
            m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_bStop || m_nChanges != nFailed; });
        }
    }
}

bool CMySettingsStore::Put(const std::string& strName, SSettingValue value)
{
    // An empty name is refused and nothing is stored.
    if (strName.empty()) return false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(strName);
        // Rewriting the same type and value counts no change and triggers no save.
        if (it != m_values.end() && it->second == value) return true;
        m_values[strName] = std::move(value);
        ++m_nChanges;
        if (!t_bRecord) ++m_nUserChanges;
    }
    // With no saver thread, the write happens in this call and its result is returned.
    if (m_saveDelay.count() == 0) return Flush();
    m_cv.notify_all();
    return true;
}

bool CMySettingsStore::DeleteValue(const std::string& strName)
{
    {
        std::lock_guard lock(m_mutex);
        // An absent name gives false without a save. A deletion always counts as a user change,
        // even inside a record scope.
        if (m_values.erase(strName) == 0) return false;
        ++m_nChanges;
        ++m_nUserChanges;
    }
    if (m_saveDelay.count() == 0) return Flush();
    m_cv.notify_all();
    return true;
}

bool CMySettingsStore::HasUnsavedUserChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_nUserChanges != m_nUserSaved;
}

bool CMySettingsStore::HasValue(const std::string& strName) const
{
    std::lock_guard lock(m_mutex);
    return m_values.count(strName) != 0;
}

bool CMySettingsStore::Write(const std::string& strName, std::uint32_t dwValue)
{
    SSettingValue v;
    v.eType = ESettingType::Dword;
    v.dwValue = dwValue;
    return Put(strName, std::move(v));
}

bool CMySettingsStore::Write(const std::string& strName, int nValue)
{
    // The bit pattern is kept: -1 is stored as 0xFFFFFFFF, and Read(int) casts it back to -1.
    return Write(strName, static_cast<std::uint32_t>(nValue));
}

bool CMySettingsStore::Write(const std::string& strName, bool bValue)
{
    // Read(bool) treats any non-zero value as true.
    return Write(strName, static_cast<std::uint32_t>(bValue ? 1 : 0));
}

bool CMySettingsStore::Write(const std::string& strName, const std::string& strText)
{
    SSettingValue v;
    v.eType = ESettingType::String;
    v.strData = strText;
    return Put(strName, std::move(v));
}

bool CMySettingsStore::Write(const std::string& strName, const char* pszText)
{
    return Write(strName, std::string(pszText ? pszText : ""));
}

bool CMySettingsStore::Write(const std::string& strName, const std::uint8_t* pData, std::size_t nBytes)
{
    SSettingValue v;
    v.eType = ESettingType::Binary;
    // Null data or zero bytes stores an empty binary value, which GetBinary refuses for any
    // non-zero length.
    if (pData && nBytes > 0) v.strData.assign(reinterpret_cast<const char*>(pData), nBytes);
    return Put(strName, std::move(v));
}

bool CMySettingsStore::Write(const std::string& strName, std::int64_t nValue)
{
    // Stored as the value's 8 raw bytes, so it reads back only through the 8-byte GetBinary.
    return Write(strName, reinterpret_cast<const std::uint8_t*>(&nValue), sizeof nValue);
}

bool CMySettingsStore::Write(const std::string& strName, double dValue)
{
    return Write(strName, reinterpret_cast<const std::uint8_t*>(&dValue), sizeof dValue);
}

bool CMySettingsStore::Write(const std::string& strName, float fValue)
{
    return Write(strName, reinterpret_cast<const std::uint8_t*>(&fValue), sizeof fValue);
}

bool CMySettingsStore::Write(const std::string& strName, const CSettingsRect& rect)
{
    // Sixteen bytes in the order left, top, right, bottom; Read unpacks the same order.
    const std::int32_t a[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return Write(strName, reinterpret_cast<const std::uint8_t*>(a), sizeof a);
}

const SSettingValue* CMySettingsStore::FindLocked(const std::string& strName, ESettingType eType) const
{
    auto it = m_values.find(strName);
    // The caller must hold m_mutex. A value of another type counts as missing, so reading a string
    // as a Dword returns false.
    return it == m_values.end() || it->second.eType != eType ? nullptr : &it->second;
}

bool CMySettingsStore::Read(const std::string& strName, std::uint32_t& dwValue) const
{
    std::lock_guard lock(m_mutex);
    const SSettingValue* p = FindLocked(strName, ESettingType::Dword);
    if (p) dwValue = p->dwValue;
    return p != nullptr;
}

bool CMySettingsStore::Read(const std::string& strName, int& nValue) const
{
    std::uint32_t dw = 0;
    if (!Read(strName, dw)) return false;
    nValue = static_cast<int>(dw);
    return true;
}

bool CMySettingsStore::Read(const std::string& strName, bool& bValue) const
{
    std::uint32_t dw = 0;
    if (!Read(strName, dw)) return false;
    bValue = dw != 0;
    return true;
}

bool CMySettingsStore::Read(const std::string& strName, std::string& strText) const
{
    std::lock_guard lock(m_mutex);
    const SSettingValue* p = FindLocked(strName, ESettingType::String);
    if (p) strText = p->strData;
    return p != nullptr;
}

bool CMySettingsStore::Read(const std::string& strName, std::vector<std::uint8_t>& data) const
{
    // Cleared before the lookup, so a missing or mistyped value leaves the vector empty.
    data.clear();
    std::lock_guard lock(m_mutex);
    const SSettingValue* p = FindLocked(strName, ESettingType::Binary);
    if (p) data.assign(p->strData.begin(), p->strData.end());
    return p != nullptr;
}

// A binary value of exactly nBytes; any other length is refused.
bool CMySettingsStore::GetBinary(const std::string& strName, std::size_t nBytes, void* pOut) const
{
    std::lock_guard lock(m_mutex);
    const SSettingValue* p = FindLocked(strName, ESettingType::Binary);
    // The length must match exactly, so a 4-byte float value is not read as a double.
    if (!p || p->strData.size() != nBytes) return false;
    std::memcpy(pOut, p->strData.data(), nBytes);
    return true;
}

bool CMySettingsStore::Read(const std::string& strName, std::int64_t& nValue) const
{
    return GetBinary(strName, sizeof nValue, &nValue);
}

bool CMySettingsStore::Read(const std::string& strName, double& dValue) const
{
    double d = 0;
    if (!GetBinary(strName, sizeof d, &d)) return false;
    // The length matched, so a stored NaN still returns true, but the target keeps its old value.
    if (!std::isnan(d)) dValue = d;
    return true;
}

bool CMySettingsStore::Read(const std::string& strName, float& fValue) const
{
    return GetBinary(strName, sizeof fValue, &fValue);
}

bool CMySettingsStore::Read(const std::string& strName, CSettingsRect& rect) const
{
    std::int32_t a[4];
    if (!GetBinary(strName, sizeof a, a)) return false;
    rect = {a[0], a[1], a[2], a[3]};
    return true;
}
