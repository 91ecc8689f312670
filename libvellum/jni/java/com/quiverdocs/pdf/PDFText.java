package com.quiverdocs.pdf;

/** The text of a page, filled while rendering; offsets count UTF-16 units. */
public class PDFText {
    protected long _handle;

    public native int init();
    public native void destroy();
    public native int length();
    public native String extractText(int start, int end);
    public native int indexOf(String text, int from);
    public native void setCursor(int offset, boolean extend);
    public native int getSelectionStart();
    public native int getSelectionEnd();
    public native int quadrilaterals();
    public native Object getQuadrilateral(int index);
    public native void getCursorPoints(PDFPoint first, PDFPoint second);
    public native boolean getAltCursorPoints(PDFPoint first, PDFPoint second);
    public native long getOffsetNative(float x, float y, boolean flag, boolean withCount);
    public native int getTextOffset(float x, float y, boolean flag);
    public native boolean getWordNative(int offset, int[] result);
    public native int getNextWordBorder(int offset, boolean flag);
    public native Object getLineQuadrilateral(int line);
    public native int getLineStart(int line);
    public native int getLineEnd(int line);
    public native int getLineIndex(int offset);
}
