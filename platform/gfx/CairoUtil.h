#pragma once
// Internal helpers of the drawing layer shared by its source files.
#include "platform/gfx/GfxTypes.h"

#include <cairo.h>

namespace gfx {
cairo_filter_t CairoFilter(Interpolation i);
cairo_operator_t CairoOperator(CompositeMode m);
} // namespace gfx
