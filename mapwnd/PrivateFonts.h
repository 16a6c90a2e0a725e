#pragma once
// The program's private fonts: the TrueType files of the program folder's
// "Fonts" sub-folder (the DSEG segment-display families), added to fontconfig
// for this process only. A collection knows its files and the families they
// hold; CreateTextFormat takes "DSEG..." families from the application's
// private collection only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CFontCollection {
public:
    uint32_t m_nKey = 0;                         // index of its path list
    std::vector<std::filesystem::path> m_aPaths; // its files
    std::vector<std::string> m_astrFamilies;     // family names found in them

    // Compared without regard to case.
    bool HasFamily(std::string_view svFamily) const;
};

class CFontContext {
public:
    // Makes a collection of exactly these files: keys count up from 0 in
    // the order collections are made. An empty list gives a collection
    // without families. False (and no collection) when a file is not a
    // readable font; the message says which.
    bool CreateFontCollection(const std::vector<std::filesystem::path>& aPaths,
                              std::shared_ptr<CFontCollection>& pCollection, std::string* pstrError = nullptr);
    // The same for every font file of one folder (aPaths): fontconfig adds
    // them from its cache of the folder, reading no file after the first start.
    bool CreateFolderCollection(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& aPaths,
                                std::shared_ptr<CFontCollection>& pCollection, std::string* pstrError = nullptr);
};

// The application's private collection (null until set).
void SetPrivateFontCollection(std::shared_ptr<const CFontCollection> pCollection);
std::shared_ptr<const CFontCollection> GetPrivateFontCollection();

// Start-up: the ".ttf" and ".otf" files of the folder (sorted by name) become
// the private collection. A missing folder gives an empty collection.
bool LoadPrivateFonts(const std::filesystem::path& fontsFolder, std::string* pstrError = nullptr);
// The same in two halves (see gfx::StartAddingPrivateFontFiles): the start
// lists the files and leaves fontconfig's set-up and the files to a thread of
// their own; the finish waits for it, makes the collection the private one
// and the calling thread's Pango see the fonts, and answers as LoadPrivateFonts
// (again at each call; pfMilliseconds: the thread's time).
// GetPrivateFontCollection finishes a started load first.
void StartLoadingPrivateFonts(const std::filesystem::path& fontsFolder);
bool FinishLoadingPrivateFonts(std::string* pstrError = nullptr, double* pfMilliseconds = nullptr);
