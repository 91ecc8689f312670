#include "com_quiverdocs_pdf_PDFQuadrilateral.h"

#include "jni/JniGeometry.h"

namespace {

// The y of each edge that the vertical line at px crosses strictly between its end points, in
// edge order; two crossings give their middle.
bool YProjection(const CPdfQuadrilateral& quad, float px, float* y)
{
    float crossings[2];
    int n = 0;
    for (int i = 0; i < 4 && n < 2; ++i) {
        const CPdfPoint& a = quad.p[i];
        const CPdfPoint& b = quad.p[(i + 1) % 4];
        float lo = a.x < b.x ? a.x : b.x;
        float hi = a.x < b.x ? b.x : a.x;
        if (px > lo && px < hi)
            crossings[n++] = a.y + (px - a.x) * (b.y - a.y) / (b.x - a.x);
    }
    if (n < 2)
        return false;
    *y = (crossings[0] + crossings[1]) * 0.5f;
    return true;
}

}  // namespace

JNIEXPORT jboolean JNICALL Java_com_quiverdocs_pdf_PDFQuadrilateral_getYProjection(JNIEnv* env, jobject self,
                                                                                   jobject point, jobject out)
{
    CPdfQuadrilateral quad;
    CPdfPoint p;
    float y;
    if (!GetJavaQuadrilateral(env, self, &quad) || !GetJavaPoint(env, point, &p) || !YProjection(quad, p.x, &y))
        return JNI_FALSE;
    // An output that cannot take the point is a failed projection too.
    return SetJavaPoint(env, {p.x, y}, out) ? JNI_TRUE : JNI_FALSE;
}
