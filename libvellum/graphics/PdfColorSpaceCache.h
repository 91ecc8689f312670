#ifndef VELLUM_GRAPHICS_PDFCOLORSPACECACHE_H
#define VELLUM_GRAPHICS_PDFCOLORSPACECACHE_H

#include "graphics/PdfColorSpace.h"
#include "graphics/PdfNameCache.h"

class CPdfDictionary;
class CPdfDocument;
struct CPdfMatrix;

// The colour spaces of one resource dictionary by resource name, so that a name used again
// is not built again. The cache owns its spaces; users take clones.
class CPdfColorSpaceCache : public CPdfNameCache<CPdfColorSpace> {
public:
    // What a graphics state gets for a colour-space name: the cached space (built and cached
    // on first use) cloned and set to its initial colour, owned by the caller.
    int CreateInitialClone(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                           const char* name, CPdfColorSpace** ppSpace);
};

#endif
