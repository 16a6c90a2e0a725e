#pragma once
// CLoadImageFile: turns an image (one of the program's embedded "JPG"
// resources, or a JPEG, PNG or TIFF file) into a bitmap for a render target, sized
// to what the target can hold, or hands out its pixels as a plain buffer.
//
// Nothing here shows a message: a failing call answers false and leaves the
// text in GetLastError() (caption GetErrorCaption()), for the caller to show
// later, outside painting. The map loaders keep one per image kind.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RenderTarget.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The bitmap size for an image of nWidth x nHeight on a target whose largest
// bitmap side is nMax. A map (bTwoToOne) becomes nMax x nMax/2 when it is
// wider than nMax or higher than nMax/2, else its width rounded down to even
// by half that width when it is not exactly 2:1. Any other image keeps its
// aspect and is only shrunk when a side exceeds nMax.
struct ImageBitmapSize {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    bool bScaled = false;
};
ImageBitmapSize CalcImageBitmapSize(uint32_t nWidth, uint32_t nHeight, uint32_t nMax, bool bTwoToOne);
// The size narrowed to at most nMaxWidth (0: as it is), the height in
// proportion (rounded, at least 1): the scaled copies of a map.
gfx::SizeU NarrowedSize(gfx::SizeU size, uint32_t nMaxWidth);
// The size at nWidth (0: as it is), the height in proportion (rounded, at
// least 1).
gfx::SizeU SizeAtWidth(gfx::SizeU size, uint32_t nWidth);

class CLoadImageFile {
public:
    static constexpr const char* kCaption = "Load Image File";

    // One of the program's built-in "JPG" resources (res/Resources.h).
    bool LoadFromResource(unsigned nResourceId);
    // Loading the file that is already loaded (and not released) does nothing.
    bool LoadFromFile(const std::filesystem::path& path);
    // A bitmap of the loaded image for the target (see CalcImageBitmapSize);
    // with nMaxWidth that size is narrowed (height in proportion) to at most
    // nMaxWidth, decoded straight to it.
    bool CreateBitmap(const gfx::CRenderTarget& target, gfx::CBitmap& bitmap, bool bTwoToOne, uint32_t nMaxWidth = 0);
    // The image scaled (nearest neighbour) to nWidth x nHeight as premultiplied
    // BGRA words; empty on failure.
    std::vector<uint32_t> CopyPixels(uint32_t nWidth, uint32_t nHeight);
    // Forgets the loaded image (a later load of the same file reads it again).
    void ReleaseDecoder();
    // Hands the loaded image's encoded bytes out and releases them here: a
    // file's contents move into the shared string; a built-in resource stays
    // in the program's read-only data (no owner). Empty when nothing is loaded.
    struct CEncoded {
        std::shared_ptr<const std::string> pOwner;
        std::string_view svImage;
    };
    CEncoded TakeEncoded();

    const std::string& GetLastError() const { return m_strLastError; }
    static const char* GetErrorCaption() { return kCaption; }
    bool IsLoaded() const { return m_bLoaded; }
    // How many times an image was actually read (for tests and the log).
    unsigned GetLoadCount() const { return m_nLoads; }

    std::filesystem::path m_strFileName; // the last file load; empty after a resource load
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;

private:
    bool Fail(int nStep, std::string strMessage);
    std::string m_strBytes;     // a file's contents
    std::string_view m_svImage; // the loaded image (file contents or resource)
    bool m_bLoaded = false;
    bool m_bLastOk = false;
    unsigned m_nLoads = 0;
    std::string m_strLastError;
};
