package com.quiverdocs.pdf.content;

import com.quiverdocs.pdf.PDFMatrix;
import com.quiverdocs.pdf.PDFPoint;
import com.quiverdocs.pdf.PDFRect;

/** An editable content object; a peer made by the engine owns the reference taken for it. */
public class ContentObject {
    protected long _handle;

    public ContentObject() {
    }

    /** The engine's constructor: the reference was taken for this peer already. */
    protected ContentObject(long handle) {
        _handle = handle;
    }

    public native int init(long object);
    public native void destroy();
    public native boolean isEditing();
    public native int startEditingNative();
    public native int stopEditingNative();
    public native void getBoundingBox(PDFRect rect);
    public native void getBoundingBoxPoints(PDFPoint p1, PDFPoint p2);
    public native void getMatrixNative(PDFMatrix out);
    public native int getOpacity();
    public native float getLineWidth();
    public native int getStrokeColorRGB();
    public native int setOpacityNative(int opacity);
    public native int setLineWidthNative(float width);
    public native int setStrokeColorRGBNative(int rgb);
    public native int setBoundingBoxNative(float x1, float y1, float x2, float y2);
    public native int setMatrixNative(float a, float b, float c, float d, float e, float f);
}
