package com.quiverdocs.pdf.annotation;

import com.quiverdocs.pdf.PDFObjectIdentifier;
import com.quiverdocs.pdf.PDFRect;

/** The peer of an engine annotation; holds one reference until destroy. */
public class Annotation {
    protected long _handle;

    public Annotation() {
    }

    public native int setRectNative(int rotation, float x1, float y1, float x2, float y2);
    public native void getBoundingBox(PDFRect rect, int rotation);
    public native int serializeNative();
    public native int reloadNative();
    public native boolean isModified();
    public native int setContentsNative(String contents);
    public native String getContents();
    public native String getModificationDate();
    public native int setColorNative(int r, int g, int b);
    public native int getColorRGB();
    public native void setBorderWidth(float width);
    public native float getBorderWidth();
    public native int getPage();
    public native boolean isVisible();
    public native void setHidden(boolean hidden);
    public native void setPrint(boolean print);
    public native void setNoView(boolean noView);
    public native void setLockedFlag(boolean locked);
    public native void setLockedContentsFlag(boolean locked);
    public native boolean isLocked();
    public native int setAppearanceContentNative(long content, int rotation, int fitMode);
    public native PDFObjectIdentifier getId();
    public native void destroy();
}
