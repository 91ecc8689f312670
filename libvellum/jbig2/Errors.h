#ifndef VELLUM_JBIG2_ERRORS_H
#define VELLUM_JBIG2_ERRORS_H

namespace jbig2 {

// The decoder's own error codes; 0 is success.
enum : int {
    kErrNone = 0,
    kErrUnknownSegment = 1,
    kErrUnsupported = 2,
    kErrReferredCount = 3,
    kErrRegion = 4,  // a region's bitmap or its coded data is damaged, or a table is invalid
    kErrHalftone = 5,
    kErrSymbolRange = 6,
    kErrMissingSegment = 8,
    kErrEndOfData = -10,
    kErrIndex = -1,
    kErrNoMemory = -1000,
    // Bitmap states of the MMR procedure.
    kErrMMRCode = -30,
    kErrMMREndOfBlock = -31,
    kStateInvalidBitmap = 9,
};

}  // namespace jbig2

#endif
