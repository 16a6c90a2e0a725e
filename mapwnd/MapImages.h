#pragma once
// Images of the map window: map files and the built-in day map decoded into
// bitmaps, scaled copies made once, and the icons the program draws itself.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gfx/Bitmap.h"

class CLoadImageFile;

// Maps are decoded at most this wide (a 16384-wide map would need 512 MiB a
// copy); their cached copies are made from that.
constexpr uint32_t kMaxMapSide = 8192;

// A logo is decoded at most this large on its longer side (a larger one
// would cover more than any screen); pictures of the Moon panel likewise.
constexpr uint32_t kMaxLogoSide = 4096;

// The loaded image of the loader as a bitmap no larger than nMaxSide (maps
// at 2:1); empty with the loader's message on failure.
gfx::CBitmap LoadImageBitmap(CLoadImageFile& loader, bool bTwoToOne, uint32_t nMaxSide, std::string* pstrError);
// A map kept as its encoded image (a file's bytes, or the built-in map in
// the program's read-only data) and decoded straight to the width a view
// needs: the decoder's rows (DCT-scaled no further than the map's whole size)
// stream through one resampling pass, so no copy at the whole size exists
// while the map is shown smaller, and only one decoded width is kept. The
// picture equals the whole map scaled down. The whole size (at most
// kMaxMapSide wide, 2:1) stands for the map in the viewport's arithmetic and
// sizes the aurora canvas. UI thread only; movable, not copyable.
// Whether a copy nHave pixels wide serves a view that needs nNeed: the
// same, or within an eighth (drawn scaled, the difference does not show).
bool IsCloseWidth(uint32_t nHave, uint32_t nNeed);

class CMapSource {
public:
    CMapSource() = default;
    CMapSource(CMapSource&&) = default;
    CMapSource& operator=(CMapSource&&) = default;
    CMapSource(const CMapSource&) = delete;
    CMapSource& operator=(const CMapSource&) = delete;

    explicit operator bool() const { return !m_svImage.empty(); }
    void Reset() { *this = CMapSource(); }
    // Drops the decoded copy (the encoded image stays): the next GetScaled
    // decodes again.
    void ReleaseScaled()
    {
        m_scaled = {};
        m_bOpaque = false;
    }
    // Hands over the decoded copy (the encoded image stays): for a caller
    // that writes over its pixels and lets it go.
    gfx::CBitmap TakeScaled()
    {
        m_bOpaque = false;
        return std::move(m_scaled);
    }
    // The size of a whole decode, physical pixels.
    gfx::SizeU GetSize() const { return m_sizeFull; }
    // The map min(nWidth, whole width) wide, the height in proportion, at one
    // pixel per DIP; decoded again only when another width is asked for.
    // A PNG or TIFF map is decoded whole whatever the width (a JPEG is
    // reduced in the decoder), so its copy serves every width close to its
    // own (IsCloseWidth) and is drawn scaled there: a window that settles a
    // few pixels off the width its map was decoded at does not decode it
    // again. Empty (with a log line) if the image can no longer be decoded.
    const gfx::CBitmap& GetScaled(uint32_t nWidth);
    // The size GetScaled(nWidth) has, without decoding.
    gfx::SizeU GetScaledSize(uint32_t nWidth) const;
    // The copy last decoded, as it is (tests).
    const gfx::CBitmap& GetLastScaled() const { return m_scaled; }
    // Whether every pixel of the last scaled copy is opaque: the map then
    // covers whatever lies under it.
    bool IsOpaque() const { return m_bOpaque; }
    // How many decodes were made (tests).
    int GetBuilds() const { return m_nBuilds; }

    // Decodes the loader's image at no more than nWidth (0: whole) and, on
    // success, takes its encoded bytes from the loader. False with the
    // loader's message otherwise (the source is then empty). Without
    // bDecode only the encoded bytes and the size are taken: the first
    // GetScaled decodes.
    bool Load(CLoadImageFile& loader, uint32_t nWidth, std::string* pstrError, bool bDecode = true);

private:
    std::shared_ptr<const std::string> m_pOwner; // the bytes of a file; null for read-only data
    std::string_view m_svImage;
    gfx::SizeU m_sizeFull;
    gfx::CBitmap m_scaled;
    bool m_bOpaque = false;
    bool m_bDecodesWhole = false; // every decode reads the whole image
    int m_nBuilds = 0;
};

// The low-resolution family defaults ("DefaultTerravaneNE1.jpg" to "...NE3.jpg").
bool IsBuiltinDefault(const std::string& strFile);

// The icons of the map window (home 331, locator 351, full screen 367, the
// Moon 347, the Sun 348 and a satellite 341),
// drawn at the requested size.
gfx::CBitmap DrawIconBitmap(unsigned nId, int nWidth, int nHeight);
