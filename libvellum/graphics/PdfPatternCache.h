#ifndef VELLUM_GRAPHICS_PDFPATTERNCACHE_H
#define VELLUM_GRAPHICS_PDFPATTERNCACHE_H

#include "graphics/PdfNameCache.h"
#include "graphics/PdfPattern.h"

// The patterns of an executor's resources: a name selected again does not render its tile
// again. The cache holds one reference to each.
class CPdfPatternCache : public CPdfNameCache<CPdfPattern, CPdfReleasePattern> { };

#endif
