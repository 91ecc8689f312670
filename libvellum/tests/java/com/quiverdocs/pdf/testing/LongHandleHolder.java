package com.quiverdocs.pdf.testing;

/** A class that can carry a peer but has none of the callbacks a peer needs. */
public class LongHandleHolder {
    public long _handle;
}
