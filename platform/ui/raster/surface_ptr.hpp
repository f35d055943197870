#pragma once
// An owned cairo surface, without pulling cairo's header into every user.
#include <memory>

struct _cairo_surface;

namespace varn_ui::raster {

struct SurfaceDeleter {
  void operator()(_cairo_surface* surface) const;
};
using SurfacePtr = std::unique_ptr<_cairo_surface, SurfaceDeleter>;

}  // namespace varn_ui::raster
