#pragma once
// Encoding of bitmaps as JPEG files (libjpeg-turbo).
#include "platform/gfx/Bitmap.h"

#include <string>

namespace gfx {

// Encodes the bitmap's pixels as a baseline JPEG image into strOut; alpha is
// ignored (a screen capture is opaque). nQuality 1..100, 0 means 90. Returns
// false, with a message, for an empty bitmap or an encoder error.
bool EncodeJpeg(const CBitmap& bitmap, int nQuality, std::string& strOut, std::string* pstrError = nullptr);

} // namespace gfx
