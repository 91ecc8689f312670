package com.quiverdocs.pdf.testing;

/** A class whose _handle is no long: it cannot carry a peer. */
public class IntHandleHolder {
    public int _handle = 5;
}
