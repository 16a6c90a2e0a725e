#pragma once
// Images of the map window: map files and the built-in day map decoded into
// bitmaps, scaled copies made once, and the icons the program draws itself.
#include <filesystem>
#include <string>

#include "platform/gfx/Bitmap.h"

class CLoadImageFile;

// Maps are decoded at most this wide (a 16384-wide map would need 512 MiB a
// copy); their cached copies are made from that.
constexpr uint32_t kMaxMapSide = 8192;

// The loaded image of the loader as a bitmap no larger than nMaxSide (maps
// at 2:1); empty with the loader's message on failure.
gfx::CBitmap LoadImageBitmap(CLoadImageFile& loader, bool bTwoToOne, uint32_t nMaxSide, std::string* pstrError);
// The low-resolution family defaults ("DefaultTerravaneNE1.jpg" to "...NE3.jpg").
bool IsBuiltinDefault(const std::string& strFile);

// The icons of the map window (home 331, locator 351, full screen 367, the
// Moon 347, the Sun 348 and a satellite 341),
// drawn at the requested size.
gfx::CBitmap DrawIconBitmap(unsigned nId, int nWidth, int nHeight);
