package com.quiverdocs.pdf;

/** An indirect object's number and generation. */
public class PDFObjectIdentifier {
    public final int object;
    public final int generation;

    public PDFObjectIdentifier(int object, int generation) {
        this.object = object;
        this.generation = generation;
    }

    @Override
    public boolean equals(Object other) {
        if (!(other instanceof PDFObjectIdentifier))
            return false;
        PDFObjectIdentifier id = (PDFObjectIdentifier) other;
        return id.object == object && id.generation == generation;
    }

    @Override
    public int hashCode() {
        return object * 31 + generation;
    }

    @Override
    public String toString() {
        return object + " " + generation + " R";
    }
}
