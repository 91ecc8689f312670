package com.quiverdocs.pdf.annotation;

import android.graphics.Bitmap;
import com.quiverdocs.pdf.PDFMatrix;

/** Free-hand ink paths. */
public class InkAnnotation extends MarkupAnnotation {
    public InkAnnotation() {
    }

    public native int moveToNative(float x, float y);
    public native int addPointNative(float x, float y);
    public native int drawPointsBackwardsNativeAPI7(PDFMatrix matrix, int[] pixels, int width, int segments, int skip);
    public native int drawPointsBackwardsNative(PDFMatrix matrix, Bitmap bitmap, int segments, int skip, int color);
}
