package com.quiverdocs.pdf;

/** One page of a document: geometry, rendering into ARGB pixels and its annotations. */
public class PDFPage {
    protected long _handle;

    public native int init();
    public native void destroy();
    public native int open(long document, int pageIndex);
    public native int close();
    public native int cropBox(Object lowerLeft, Object upperRight);
    public native float getUserUnit();
    public native int getRotation();
    public native int getContentSize(Object size);
    public native int makeTransformMappingContentToRect(Object matrix, float r1, float r2, float r3, float r4);
    public native int getAnnotationsCount();
    public native Object getAnnotation(int index);
    public native Object getAnnotationByPt(float x, float y, float tolerance, int rotation);
    public native Object getAnnotationByIdNative(int object, int generation);
    public native Object addAnnotation(Class<?> type, float x1, float y1, float x2, float y2, int[] status);
    public native int removeAnnotationNative(Object annotation);
    public native int lockAnnotation(Object annotation);
    public native int unlockAnnotation(Object annotation);
    public native int serializeNative();
    public native int reloadNative();
    public native int embedAnnotationsNative(boolean flag, int[] ids);
    public native int export(Object targetDocument, float scale, int resolution);
    public native int loadContent(Object matrix, int[] pixels, int width, PDFText text, int flags);
    public native int loadAnnotationContent(Object annotation, Object matrix, int[] pixels, int width, int flags,
                                            PDFText text);
    public native int loadWidgetScrollableContent(Object content, Object matrix, int[] pixels, int width, float x,
                                                  float y, int background, PDFText text);

    /** Called by the engine for each rendering problem; true goes on. */
    public boolean onWarning(int status) {
        throw new UnsupportedOperationException("PDFPage.onWarning");
    }
}
