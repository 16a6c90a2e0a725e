/*
 * Asks the desktop's file manager over D-Bus to show files, and turns paths into file URIs.
 * ShowItemsInFileManager gets a connection from CPowerBus, sends ShowItems with one URI per path,
 * and hands an SCall to OnReply. OnReply runs when the answer or the timeout arrives: it frees the
 * reply or error, closes and releases the connection, then reports the outcome through fnDone.
 */
#include "platform/desktop/FileManager.h"

#include <gio/gio.h>

#include "platform/power/PowerBus.h"

namespace {

constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
// Long enough for a file manager that the bus starts first.
constexpr int kCallTimeoutMs = 25000;

// Carries the connection and the callback across the asynchronous call; it is allocated by
// ShowItemsInFileManager and deleted by OnReply.
struct SCall {
    GDBusConnection* pConnection;
    std::function<void(bool, const std::string&)> fnDone;
};

void OnReply(GObject* pSource, GAsyncResult* pResult, gpointer pUser)
{
    auto* pCall = static_cast<SCall*>(pUser);
    GError* pError = nullptr;
    GVariant* pReply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(pSource), pResult, &pError);
    std::string strError;
    if (pReply) {
        g_variant_unref(pReply);
    } else {
        strError = std::string("The file manager cannot show the file: ") + (pError ? pError->message : "no answer");
        if (pError) g_error_free(pError);
    }
    // The connection is closed and its reference dropped here whether the call succeeded or
    // failed.
    g_dbus_connection_close(pCall->pConnection, nullptr, nullptr, nullptr);
    g_object_unref(pCall->pConnection);
    // fnDone is moved out before the SCall is deleted, so nothing of pCall is touched while fnDone
    // runs.
    const auto fnDone = std::move(pCall->fnDone);
    delete pCall;
    if (fnDone) fnDone(strError.empty(), strError);
}

} // namespace

std::string FileUri(const std::filesystem::path& path)
{
    std::error_code ec;
    // On failure, absolute() gives an empty path. g_filename_to_uri refuses that path as not
    // absolute, so the URI is then empty.
    const std::filesystem::path abs = std::filesystem::absolute(path, ec).lexically_normal();
    gchar* psz = g_filename_to_uri(abs.c_str(), nullptr, nullptr);
    std::string str = psz ? psz : "";
    g_free(psz);
    return str;
}

void ShowItemsInFileManager(const std::vector<std::filesystem::path>& aFiles,
                            std::function<void(bool bShown, const std::string& strError)> fnDone)
{
    std::string strError;
    GDBusConnection* pConnection = CPowerBus::Connect(false, strError);
    if (!pConnection) {
        if (fnDone) fnDone(false, strError);
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& path : aFiles)
        g_variant_builder_add(&uris, "s", FileUri(path).c_str());
    // The arguments are the URI array and an empty startup id; the new SCall is owned by OnReply
    // from here on.
    g_dbus_connection_call(pConnection, kService, kPath, kService, "ShowItems", g_variant_new("(ass)", &uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnReply,
                           new SCall{pConnection, std::move(fnDone)});
}
