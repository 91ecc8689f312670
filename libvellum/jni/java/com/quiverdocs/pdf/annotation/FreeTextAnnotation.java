package com.quiverdocs.pdf.annotation;

/** Text drawn straight on the page. */
public class FreeTextAnnotation extends MarkupAnnotation {
    public FreeTextAnnotation() {
    }

    public native int getTextDimensionsNative(float[] out);
    public native void getDiffsNative(float[] out);
    public native int setFontSizeNative(int size);
    public native long getFontSizeNative();
    public native int setFontColorNative(int r, int g, int b);
    public native int getFontColorRGB();
    public native int startEditingNative();
    public native int setFontTypefaceNative(String name);
    public native String getFontTypeface();
}
