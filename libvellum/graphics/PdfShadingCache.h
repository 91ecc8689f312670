#ifndef VELLUM_GRAPHICS_PDFSHADINGCACHE_H
#define VELLUM_GRAPHICS_PDFSHADINGCACHE_H

#include "graphics/PdfNameCache.h"
#include "graphics/PdfShading.h"

// The shadings of an executor's resources: a second sh of a name paints the shading built
// for the first.
class CPdfShadingCache : public CPdfNameCache<CPdfShading> { };

#endif
