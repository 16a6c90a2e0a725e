#pragma once
// Showing a file in the desktop's file manager with the file selected,
// through the file managers' common D-Bus interface: ShowItems(uris,
// startup id) of org.freedesktop.FileManager1 at /org/freedesktop/FileManager1
// on the session bus. The bus is found as CPowerBus finds it (never started);
// a file manager that the bus can start on demand is started by the bus.
//
// Threads: the caller's thread, whose default main context must run (the
// GUI loop in the program): the answer arrives there.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// fnDone(true, "") once the file manager took the files; fnDone(false, why)
// when there is no session bus, no file manager offers the interface, or it
// failed. Without a session bus fnDone runs before the call returns;
// otherwise always later, from the main context.
void ShowItemsInFileManager(const std::vector<std::filesystem::path>& aFiles,
                            std::function<void(bool bShown, const std::string& strError)> fnDone);

// "file:///..." of an absolute path (characters escaped as URIs need).
std::string FileUri(const std::filesystem::path& path);
