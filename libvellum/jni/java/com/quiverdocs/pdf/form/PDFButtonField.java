package com.quiverdocs.pdf.form;

import com.quiverdocs.pdf.PDFObjectIdentifier;
import com.quiverdocs.pdf.PDFPage;
import java.util.ArrayList;

/** Push buttons, check boxes and radio buttons. */
public class PDFButtonField extends PDFFormField {
    public PDFButtonField(long handle) {
        super(handle);
    }

    public native int toggleNative(PDFPage page, int object, int generation, ArrayList<PDFObjectIdentifier> changed);
    public native String getValue();
}
