package com.quiverdocs.pdf.js;

/** A script result literal. */
public class JSValue {
    protected long _handle;

    public native int init(String literal);
    @Override
    public native String toString();
    public native void destroy();
}
