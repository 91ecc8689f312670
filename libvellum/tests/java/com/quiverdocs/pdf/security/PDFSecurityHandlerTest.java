package com.quiverdocs.pdf.security;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.quiverdocs.pdf.PDFDocument;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.io.IOException;
import org.junit.Test;

public class PDFSecurityHandlerTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int WRONG_TYPE = -996;
    private static final int BUSY = -994;
    private static final int NOT_IMPLEMENTED = -989;
    private static final int PLAIN = 1;
    private static final int STANDARD = 2;
    // Nothing allowed: only the bits that must be set at revisions 3 and above.
    private static final int NOTHING_ALLOWED = -3904;

    private int files;

    private File newFile(String name) {
        return new File(tmp.getRoot(), ++files + "-" + name);
    }

    private TestDocument open(File file, String password) {
        TestDocument document = openDocument(file, newFile("update.cache").getPath());
        if (password != null)
            assertEquals(OK, document.setPassword(password));
        assertEquals(OK, document.loadPageCount());
        return document;
    }

    private TestDocument openFixture() throws IOException {
        return open(PdfFixture.write(newFile("plain.pdf"), PdfFixture.pages(2)), null);
    }

    private <T extends PDFSecurityHandler> T track(T handler) {
        open.add(handler::destroy);
        return handler;
    }

    private PDFStandardSecurityHandler newStandard(PDFDocument document) {
        PDFStandardSecurityHandler handler = track(new PDFStandardSecurityHandler());
        assertEquals(OK, handler.create(STANDARD, OpenedPage.handleOf(document)));
        return handler;
    }

    private static void assumeQpdf() {
        assumeTrue("qpdf is not installed", ToolRunner.onPath("qpdf"));
    }

    private static String showEncryption(File file, String password) throws Exception {
        ToolRunner.Result shown = ToolRunner.run("qpdf", "--show-encryption", "--password=" + password, file.getPath());
        assertEquals(shown.stderr, 0, shown.exitCode);
        return shown.stdoutText();
    }

    /** qpdf decrypts the file with the password into a sound file of the fixture's two pages. */
    private void assertQpdfDecrypts(File file, String password) throws Exception {
        File plain = newFile("decrypted.pdf");
        ToolRunner.Result decrypt =
            ToolRunner.run("qpdf", "--password=" + password, "--decrypt", file.getPath(), plain.getPath());
        assertEquals(password + ": " + decrypt.stderr, 0, decrypt.exitCode);
        ToolRunner.Result pages = ToolRunner.run("qpdf", "--show-npages", plain.getPath());
        assertEquals("2", pages.stdoutText().trim());
    }

    /** The document saved into a new file with the handler as its output handler. */
    private File saveWith(PDFDocument document, PDFSecurityHandler handler) {
        File out = newFile("saved.pdf");
        assertEquals(OK, document.setOutputSecurityHandlerNative(OpenedPage.handleOf(handler)));
        assertEquals(OK, document.saveToPath(out.getPath(), 0, 0));
        return out;
    }

    // Crypt method and key length: setNative's status, the revision, and qpdf's name of the method.
    // A 40-bit key under a crypt filter is read back by us only: qpdf refuses both passwords of
    // such a file and poppler and mupdf its owner password, so the peers are not asked about it.
    private static final Object[][] SETTINGS = {
        {2, 40, OK, 4, null},
        {2, 128, OK, 4, "RC4"},
        {2, 136, WRONG_TYPE, 0, null},
        {3, 128, OK, 4, "AESv2"},
        {4, 128, WRONG_TYPE, 0, null},
        {4, 256, OK, 6, "AESv3"},
        {1, 0, WRONG_TYPE, 0, null},
    };

    @Test
    public void settingsBecomeTheSavedFilesEncryption() throws Exception {
        assumeQpdf();
        for (Object[] row : SETTINGS) {
            int method = (Integer) row[0], bits = (Integer) row[1];
            String label = "method " + method + ", " + bits + " bits";
            TestDocument document = openFixture();
            PDFStandardSecurityHandler handler = newStandard(document);
            assertEquals(label, (int) (Integer) row[2],
                         handler.setNative("user", "owner", NOTHING_ALLOWED, true, method, bits));
            if ((Integer) row[2] != OK)
                continue;
            assertEquals(label, (int) (Integer) row[3], handler.revision());
            assertTrue(label, handler.isEncrypted());
            assertEquals(label, method, handler.cryptMethod());
            assertEquals(label, bits, handler.keylenInBits());
            assertTrue(label, handler.userPasswordExists());
            assertTrue(label, handler.ownerPasswordExists());
            assertEquals(label, NOTHING_ALLOWED, handler.pdfPermissions());

            File saved = saveWith(document, handler);
            if (row[4] != null) {
                String shown = showEncryption(saved, "user");
                assertTrue(label + ": " + shown, shown.contains("Supplied password is user password"));
                assertTrue(label + ": " + shown, shown.contains("R = " + row[3] + "\n"));
                assertTrue(label + ": " + shown, shown.contains("P = " + NOTHING_ALLOWED + "\n"));
                assertTrue(label + ": " + shown, shown.contains("stream encryption method: " + row[4] + "\n"));
                assertTrue(label + ": " + shown, shown.contains("modify anything: not allowed"));
                String asOwner = showEncryption(saved, "owner");
                assertTrue(label + ": " + asOwner, asOwner.contains("Supplied password is owner password"));
                assertQpdfDecrypts(saved, "user");
                assertQpdfDecrypts(saved, "owner");
            }
            // And we read our own file back with either password.
            for (String password : new String[] {"user", "owner"}) {
                TestDocument reopened = open(saved, password);
                PDFSecurityHandler read = track((PDFSecurityHandler) reopened.getSecurityHandler());
                assertTrue(label, read instanceof PDFStandardSecurityHandler);
                assertEquals(label, (int) (Integer) row[3], ((PDFStandardSecurityHandler) read).revision());
                assertEquals(label, method, read.cryptMethod());
                assertEquals(label, bits, read.keylenInBits());
            }
        }
    }

    @Test
    public void passwordsAreRealUtf8() throws Exception {
        assumeQpdf();
        // An accent, and a character beyond U+FFFF, which modified UTF-8 would write differently.
        String user = "caf\u00e9", owner = "\ud83d\udd11 key";
        TestDocument document = openFixture();
        PDFStandardSecurityHandler handler = newStandard(document);
        assertEquals(OK, handler.setNative(user, owner, -4, true, 4, 256));
        File saved = saveWith(document, handler);
        assertTrue(showEncryption(saved, user).contains("Supplied password is user password"));
        assertTrue(showEncryption(saved, owner).contains("Supplied password is owner password"));
        assertQpdfDecrypts(saved, owner);

        // Half a character is no password; null is the empty one.
        PDFStandardSecurityHandler other = newStandard(openFixture());
        assertEquals(INVALID, other.setNative("\ud83d", "owner", -4, true, 4, 256));
        assertEquals(INVALID, other.setNative("user", "x\udd11", -4, true, 4, 256));
        TestDocument second = openFixture();
        PDFStandardSecurityHandler open = newStandard(second);
        assertEquals(OK, open.setNative(null, "owner", -4, false, 4, 256));
        assertFalse(open.userPasswordExists());
        assertFalse(open.encryptMetadata());
        File opened = saveWith(second, open);
        String shown = showEncryption(opened, "");
        assertTrue(shown, shown.contains("R = 6\n"));
        assertTrue(shown, shown.contains("Supplied password is user password"));
    }

    @Test
    public void handlersOfOpenDocumentsReportTheirKind() throws Exception {
        assumeQpdf();
        PDFSecurityHandler plain = track((PDFSecurityHandler) openFixture().getSecurityHandler());
        assertFalse(plain instanceof PDFStandardSecurityHandler);
        assertFalse(plain.isEncrypted());

        File source = PdfFixture.write(newFile("source.pdf"), PdfFixture.pages(2));
        File encrypted = newFile("encrypted.pdf");
        ToolRunner.Result qpdf = ToolRunner.run("qpdf", "--encrypt", "u", "o", "256", "--", source.getPath(),
                                                encrypted.getPath());
        assertEquals(qpdf.stderr, 0, qpdf.exitCode);
        PDFSecurityHandler standard = track((PDFSecurityHandler) open(encrypted, "u").getSecurityHandler());
        assertTrue(standard instanceof PDFStandardSecurityHandler);
        assertTrue(standard.isEncrypted());
        assertTrue(standard.encryptMetadata());
        assertEquals(4, standard.cryptMethod());
        assertEquals(256, standard.keylenInBits());
        PDFStandardSecurityHandler typed = (PDFStandardSecurityHandler) standard;
        assertEquals(6, typed.revision());
        assertEquals(-4, typed.pdfPermissions());
        assertTrue(typed.userPasswordExists());
    }

    @Test
    public void peersRefuseWhatTheyCannotHold() throws Exception {
        TestDocument document = openFixture();
        long handle = OpenedPage.handleOf(document);

        PDFSecurityHandler unknown = track(new PDFSecurityHandler());
        assertEquals(NOT_IMPLEMENTED, unknown.create(3, handle));
        assertEquals(0, OpenedPage.handleOf(unknown));
        assertEquals(INVALID, unknown.create(STANDARD, 0));
        assertEquals(INVALID, unknown.init(0));

        // An empty peer answers the neutral values.
        PDFStandardSecurityHandler empty = track(new PDFStandardSecurityHandler());
        assertEquals(INVALID, empty.setNative("u", "o", -4, true, 4, 256));
        assertFalse(empty.isEncrypted());
        assertFalse(empty.userPasswordExists());
        assertEquals(0, empty.cryptMethod());
        assertEquals(0, empty.revision());

        // A standard peer over the plain handler does not treat it as a standard one.
        PDFStandardSecurityHandler overPlain = track(new PDFStandardSecurityHandler());
        assertEquals(OK, overPlain.create(PLAIN, handle));
        assertEquals(WRONG_TYPE, overPlain.setNative("u", "o", -4, true, 4, 256));
        assertFalse(overPlain.ownerPasswordExists());
        assertEquals(0, overPlain.pdfPermissions());
        assertEquals(0, overPlain.revision());
        assertEquals(BUSY, overPlain.create(STANDARD, handle));

        // init takes a reference of its own: the handler outlives the peer that made it.
        PDFStandardSecurityHandler made = newStandard(document);
        assertEquals(OK, made.setNative("u", "o", -4, true, 3, 128));
        PDFStandardSecurityHandler second = track(new PDFStandardSecurityHandler(OpenedPage.handleOf(made)));
        assertEquals(BUSY, second.init(OpenedPage.handleOf(made)));
        made.destroy();
        made.destroy();
        assertEquals(0, OpenedPage.handleOf(made));
        assertEquals(4, second.revision());
        assertTrue(second.isEncrypted());
    }
}
