package com.quiverdocs.pdf;

/** The private data dictionary kept with each edit state; dict arguments are dictionary handles. */
public class PDFPrivateData {
    protected long _handle;

    public native int detachNative(long dict);
    public native void destroy();
    public native void clearNative(long dict);
    public native void putInt(long dict, String key, int value);
    public native int getInt(long dict, String key);
    public native void putObjId(long dict, String key, int object, int generation);
    public native Object getObjId(long dict, String key);
}
