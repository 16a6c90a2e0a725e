#pragma once
// CreateTextFormat: the one routine through which the map, its panels and the
// child windows get a text format from a comma-separated family list.
//
// The first family of the list that really exists wins (fontconfig would
// otherwise substitute silently). A list that begins with "DSEG" looks its
// families up in the private font collection only; any other list looks in
// the system fonts, where the DSEG families do not count. When no name is
// accepted the format names the first family of the list and falls back to a
// generic family ("monospace" for lists of fixed-pitch families, else
// "sans-serif") so the text still comes out in a sensible face.
#include "platform/gfx/Text.h"

#include <memory>
#include <string_view>

std::unique_ptr<gfx::CTextFormat> CreateTextFormat(std::string_view svFamilies, float fSize, int nWeight = 400,
                                                   gfx::FontStyle style = gfx::FontStyle::Normal, int nStretch = 5);

// The generic family that stands behind a list.
const char* GenericFamilyFor(std::string_view svFamilies);
