package com.quiverdocs.pdf.testing;

import static org.junit.Assert.fail;

import com.quiverdocs.pdf.PDFError;

/** The status a native throws. */
public final class PdfErrors {
    private PdfErrors() {
    }

    /** The code of the PDFError the call throws; the test fails when it throws none. */
    public static int codeOf(Runnable call) {
        try {
            call.run();
        } catch (PDFError e) {
            return e.getCode();
        }
        fail("no PDFError");
        return 0;
    }
}
