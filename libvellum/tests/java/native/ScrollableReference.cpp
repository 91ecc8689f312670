// Test-only native of com.quiverdocs.pdf.testing.ScrollableReference, in the tests' own library:
// a widget's scrolling view drawn by the engine straight into a bitmap of its own, for the page
// native's pictures to be compared with.

#include "com_quiverdocs_pdf_testing_ScrollableReference.h"

#include "annotations/PdfAnnotation.h"
#include "core/PdfErrors.h"
#include "core/PdfGeometry.h"
#include "core/PdfPage.h"
#include "jni/PeerHandle.h"
#include "raster/PdfBitmap.h"

#include <stdint.h>

#include <vector>

JNIEXPORT jint JNICALL Java_com_quiverdocs_pdf_testing_ScrollableReference_draw(JNIEnv* env, jclass, jlong page,
                                                                               jlong widget, jfloatArray matrix,
                                                                               jintArray pixels, jint nWidth,
                                                                               jfloat x, jfloat y, jint nBackground)
{
    CPdfPage* pPage = HandleFromJava<CPdfPage>(page);
    CPdfAnnotation* pWidget = HandleFromJava<CPdfAnnotation>(widget);
    // The null tests come first because GetArrayLength needs a real array. Exactly six values are
    // copied below, and a width of at least 1 keeps the division for the height defined.
    if (!pPage || !pWidget || !matrix || !pixels || nWidth < 1 || env->GetArrayLength(matrix) != 6)
        return PDF_ERR_INVALID;
    const jsize nLength = env->GetArrayLength(pixels);
    float values[6];
    env->GetFloatArrayRegion(matrix, 0, 6, values);
    const CPdfMatrix m = {values[0], values[1], values[2], values[3], values[4], values[5]};
    std::vector<uint32_t> data(static_cast<size_t>(nLength));
    // The height is the number of whole rows that fit: 100 pixels at width 30 make 3 rows, and the
    // last 10 stay zero.
    CPdfBitmap bitmap = {data.data(), nWidth, nLength / nWidth};
    const CPdfPoint origin = {x, y};
    int status = pPage->LoadWidgetScrollableContent(pWidget, m, &bitmap, static_cast<uint32_t>(nBackground), &origin,
                                                    nullptr);
    // The pixels are copied back whatever the status is, so after a failure the array holds what
    // was drawn so far, or zeros, in place of its earlier contents.
    env->SetIntArrayRegion(pixels, 0, nLength, reinterpret_cast<const jint*>(data.data()));
    return status;
}
