package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.testing.CancelProbe;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.ProgressProbe;
import com.quiverdocs.pdf.testing.SignedFixture;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import org.junit.Test;

// The signatures of an open document verified from Java. This VM has no certificate store, so a
// signature's chain cannot be checked here; the trusted case is the native test's.
public class PDFDocumentSignaturesTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int CANCELLED = -984;
    // The combined signature status.
    private static final int NOT_VERIFIED = 0;

    private File signedFixture(String name) throws Exception {
        assumeTrue("openssl is not installed", ToolRunner.onPath("openssl"));
        return SignedFixture.write(tmp.getRoot(), name);
    }

    private ProgressProbe progress() {
        ProgressProbe progress = new ProgressProbe();
        assertEquals(OK, progress.init());
        open.add(progress::destroy);
        return progress;
    }

    private CancelProbe cancel() {
        CancelProbe cancel = new CancelProbe();
        assertEquals(OK, cancel.init());
        open.add(cancel::destroy);
        return cancel;
    }

    @Test
    public void anUnsignedDocumentHasNothingToVerify() throws Exception {
        TestDocument document = openDocument(write("plain.pdf", PdfFixture.pages(1)));
        ProgressProbe progress = progress();
        assertFalse(document.hasSignatures());
        assertEquals(OK, document.verifyAllSignaturesNative(true, 0, progress._handle));
        assertEquals(NOT_VERIFIED, document.getSignaturesStatusNative());
        assertEquals("no progress for no signatures", 0, progress.updates);
    }

    @Test
    public void withoutACertificateStoreNothingVerifies() throws Exception {
        TestDocument document = openDocument(signedFixture("signed.pdf"));
        assertTrue(document.hasSignatures());
        ProgressProbe progress = progress();
        // No chain can be checked before the application's store is installed.
        assertEquals(INVALID, document.verifyAllSignaturesNative(false, 0, progress._handle));
        assertEquals(NOT_VERIFIED, document.getSignaturesStatusNative());
        assertEquals("one signature", 1, progress.max);
        assertEquals(INVALID, document.verifyAllSignaturesNative(true, 0, 0));
        assertEquals(NOT_VERIFIED, document.getSignaturesStatusNative());
    }

    @Test
    public void aCancelledVerificationLeavesTheSignatureUnverified() throws Exception {
        TestDocument document = openDocument(signedFixture("cancelled.pdf"));
        CancelProbe cancel = cancel();
        cancel.cancelAt = 1;
        ProgressProbe progress = progress();
        assertEquals(CANCELLED, document.verifyAllSignaturesNative(false, cancel._handle, progress._handle));
        assertTrue("the signal was asked", cancel.polls > 0);
        assertEquals(NOT_VERIFIED, document.getSignaturesStatusNative());
        assertEquals("cancelled before the first one finished", 0, progress.updates);
    }

    @Test
    public void aThrowingSignalStopsTheVerification() throws Exception {
        TestDocument document = openDocument(signedFixture("throwing.pdf"));
        CancelProbe cancel = cancel();
        cancel.throwing = true;
        try {
            document.verifyAllSignaturesNative(false, cancel._handle, 0);
            fail("the poll's exception reaches Java");
        } catch (IllegalStateException e) {
            assertEquals("poll fails", e.getMessage());
        }
        assertEquals(NOT_VERIFIED, document.getSignaturesStatusNative());
    }

    @Test
    public void nativesWithoutAHandle() {
        PDFDocument none = new TestDocument(null);
        assertEquals(INVALID, none.verifyAllSignaturesNative(true, 0, 0));
        try {
            none.getSignaturesStatusNative();
            fail("no handle, no status");
        } catch (PDFError e) {
            assertEquals(INVALID, e.getCode());
        }
        none.destroy();
    }
}
