#pragma once
// Images of the map window: map files and the built-in day map decoded into
// bitmaps, scaled copies made once, and the icons the program draws itself.
#include <filesystem>
#include <string>

#include "platform/gfx/Bitmap.h"

// Decodes a map or logo file; bTwoToOne keeps a map at 2:1. An empty bitmap
// and a message in *pstrError on failure.
gfx::CBitmap LoadMapFile(const std::filesystem::path& path, bool bTwoToOne, std::string* pstrError);
// Decodes a built-in JPEG resource (the day maps 363 and 414).
gfx::CBitmap LoadMapResource(unsigned nId, bool bTwoToOne, std::string* pstrError);
// The low-resolution family defaults ("DefaultTerravaneNE1.jpg" to "...NE3.jpg").
bool IsBuiltinDefault(const std::string& strFile);

// The source scaled to nWidth x nHeight pixels with a high-quality filter
// (done once per size; never per frame).
gfx::CBitmap ScaleMapBitmap(const gfx::CBitmap& source, uint32_t nWidth, uint32_t nHeight);

// The icons of the map window (home 331, locator 351, full screen 367, the
// Moon 347 and the Sun 348),
// drawn at the requested size.
gfx::CBitmap DrawIconBitmap(unsigned nId, int nWidth, int nHeight);
