package com.quiverdocs.pdf.content;

import android.graphics.Bitmap;
import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.PDFPoint;
import java.util.ArrayList;

/** Free-hand strokes: lists of points. */
public class ContentPath extends ContentObject {
    public ContentPath() {
    }

    protected ContentPath(long handle) {
        super(handle);
    }

    public native int moveToNative(float x, float y);
    public native int addPointNative(float x, float y);
    public native int finishPathsNative();
    public native boolean hasValidPaths();
    public native boolean getPath(int index, ArrayList<PDFPoint> out);
    public native int drawPointsBackwardsNative(PDFMatrix matrix, Bitmap bitmap, int segments, int skip);
    public native int drawPointsBackwardsInPixelsNative(PDFMatrix matrix, int[] pixels, int width, int height,
                                                        int segments, int skip);
}
