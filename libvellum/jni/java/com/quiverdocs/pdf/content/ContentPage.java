package com.quiverdocs.pdf.content;

import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.PDFPoint;
import com.quiverdocs.pdf.PDFRect;

/** The frame of drawn content: crop box, user unit, rotation and one root object. */
public class ContentPage {
    protected long _handle;

    public native int init(long page);
    public native void destroy();
    public native int setCropBoxNative(float x1, float y1, float x2, float y2);
    public native void getCropBox(PDFRect rect);
    public native void getCropBoxPoints(PDFPoint p1, PDFPoint p2);
    public native int setUserUnitNative(float unit);
    public native float getUserUnit();
    public native int setRotationNative(int degrees);
    public native int getRotation();
    public native int setContentNative(long content);
    public native ContentObject getContentNative();
    public native int getRotationMatrixNative(PDFMatrix out);
    public native int makeTransformMappingContentToRect(PDFMatrix out, float x, float y, float width, float height);
}
