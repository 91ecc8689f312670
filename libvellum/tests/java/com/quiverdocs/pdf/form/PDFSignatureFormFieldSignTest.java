package com.quiverdocs.pdf.form;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeFalse;

import com.quiverdocs.pdf.signatures.PDFSigningInfo;
import com.quiverdocs.pdf.testing.CancelProbe;
import com.quiverdocs.pdf.testing.OpenedPage;
import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.SignatureServices;
import com.quiverdocs.pdf.testing.TestCertificateStore;
import com.quiverdocs.pdf.testing.TestPkiFiles;
import com.quiverdocs.pdf.testing.TestPrivateKey;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/**
 * Signature fields signed from Java: a java.security key of the test PKI and a signing info sign
 * a field into a file, which qpdf, pdfsig and openssl check; failed signings leave no output.
 */
public class PDFSignatureFormFieldSignTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int ACCESS_DENIED = -993;
    private static final String SIGNER = "signer-dp";
    private static final String REASON = "Gepr\u00fcft";
    private static final String TIME = "D:20240102030405+02'00'";
    private static final String APP = "Vellum Tests";

    private TestPkiFiles pki;
    private TestCertificateStore store;
    private TestPrivateKey key;
    private PDFSigningInfo info;

    @Before
    public void setUp() throws Exception {
        pki = TestPkiFiles.get();
        // The application's store: the root as anchor and its CRL by its distribution point.
        store = new TestCertificateStore();
        store.trustTestRoot(pki);
        key = new TestPrivateKey(pki.bytes(SIGNER + ".der"), pki.privateKey(SIGNER), 0);
        assertEquals(OK, key.initStatus);
        info = new PDFSigningInfo();
        assertEquals(OK, info.init());
        assertEquals(OK, info.setTypeNative(2));
        assertEquals(OK, info.setFilterNative(1));
        assertEquals(OK, info.setSubFilterNative(2));
        assertEquals(OK, info.setDigestAlgorithmNative(2));
        assertEquals(OK, info.setEncryptAlgorithmNative(1));
        assertEquals(OK, info.setReasonNative(REASON));
        assertEquals(OK, info.setTimeNative(TIME));
        assertEquals(OK, info.setAppBuildDataNative(APP, null, 7, false, null, false, false, null));
    }

    // Runs before the rule closes the documents, which hold neither the key nor the info.
    @After
    public void tearDown() {
        info.destroy();
        key.destroy();
        store.destroy();
        assertFalse("nothing left on the crypto error queue", SignatureServices.cryptoErrorsQueued());
    }

    // ---- fixtures and helpers ----

    /** One page with the empty signature field "Sig1" and the text field "name". */
    private File unsignedForm(String name) throws Exception {
        byte[] pdf = PdfFixture.onePage(
            "/AcroForm<</Fields[6 0 R 7 0 R]>>", "/Annots[6 0 R 7 0 R]", "", "",
            "<</FT/Sig/T(Sig1)/Type/Annot/Subtype/Widget/Rect[0 0 0 0]/F 132/P 4 0 R>>",
            "<</FT/Tx/T(name)/V(x)/Type/Annot/Subtype/Widget/Rect[10 10 60 30]/P 4 0 R>>");
        return write(name, pdf);
    }

    /** The field "Sig1" of the file, opened for editing. */
    private PDFSignatureFormField field(File file) {
        OpenedPage page = openPage(file);
        PDFForm form = new PDFForm();
        assertEquals(OK, form.init(OpenedPage.handleOf(page.document)));
        open.add(form::destroy);
        PDFFormField field = form.getField("Sig1");
        assertNotNull(field);
        open.add(field::destroy);
        assertEquals(PDFSignatureFormField.class, field.getClass());
        return (PDFSignatureFormField) field;
    }

    /** The key signing again and the root back in the store, as setUp left them. */
    private void setUpKeyAndStore() throws Exception {
        key.mode = TestPrivateKey.Mode.SIGN;
        store.certificates.clear();
        store.trustTestRoot(pki);
    }

    private int sign(PDFSignatureFormField field, File out) {
        return field.signNative(key.handle(), OpenedPage.handleOf(info), out.getPath(), 0);
    }

    /** What a folder holds apart from the edit-state files of the documents opened from it. */
    private static String[] files(File folder) {
        String[] names = folder.list((dir, name) -> !name.contains(".cache"));
        Arrays.sort(names);
        return names;
    }

    /** The integers of the file's last /ByteRange. */
    private static long[] byteRange(byte[] pdf) {
        String text = new String(pdf, StandardCharsets.ISO_8859_1);
        int at = text.lastIndexOf("/ByteRange");
        assertTrue("no /ByteRange", at >= 0);
        String array = text.substring(text.indexOf('[', at) + 1, text.indexOf(']', at));
        return Arrays.stream(array.trim().split("\\s+")).mapToLong(Long::parseLong).toArray();
    }

    /** The DER value between the /Contents brackets (its zero padding cut off by its length). */
    private static byte[] contents(byte[] pdf, long[] ranges) {
        String hex = new String(pdf, (int) ranges[1] + 1, (int) (ranges[2] - ranges[1] - 2), StandardCharsets.ISO_8859_1);
        assertEquals("30", hex.substring(0, 2));
        int lengthBytes = Integer.parseInt(hex.substring(2, 4), 16) & 0x7f;
        int length = Integer.parseInt(hex.substring(4, 4 + 2 * lengthBytes), 16) + 2 + lengthBytes;
        byte[] der = new byte[length];
        for (int i = 0; i < length; ++i)
            der[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        return der;
    }

    /** pdfsig's report, with the test root trusted in its NSS database. */
    private String pdfsig(File file) throws Exception {
        ToolRunner.assumeOnPath("pdfsig");
        ToolRunner.assumeOnPath("certutil");
        File db = new File(tmp.getRoot(), "nssdb");
        if (!db.isDirectory()) {
            assertTrue(db.mkdir());
            ToolRunner.Result made = ToolRunner.run("certutil", "-N", "-d", "sql:" + db.getPath(), "--empty-password");
            assertEquals(made.stderr, 0, made.exitCode);
            ToolRunner.Result added = ToolRunner.run("certutil", "-A", "-d", "sql:" + db.getPath(), "-n", "root", "-t",
                                                     "CT,C,C", "-i", pki.path("root.pem").toString());
            assertEquals(added.stderr, 0, added.exitCode);
        }
        return ToolRunner.output("pdfsig", "-nssdir", "sql:" + db.getPath(), file.getPath());
    }

    private static String field(String report, String label) {
        Matcher m = Pattern.compile("- " + Pattern.quote(label) + ": (.*)").matcher(report);
        assertTrue(label + " in " + report, m.find());
        return m.group(1).trim();
    }

    // ---- signing ----

    @Test
    public void aJavaKeySignsAFieldThatEveryPeerVerifies() throws Exception {
        File input = unsignedForm("form.pdf");
        byte[] before = Files.readAllBytes(input.toPath());
        PDFSignatureFormField sig = field(input);
        File out = new File(tmp.getRoot(), "signed.pdf");
        assertEquals(OK, sign(sig, out));
        assertEquals("the key signed once", 1, key.calls);
        assertEquals(OK, key.setHashResult);
        // The open document keeps none of the signing; its file is untouched.
        assertFalse(sig.isSigned());
        assertArrayEquals(before, Files.readAllBytes(input.toPath()));
        assertArrayEquals("no file left beside the output", new String[] {"form.pdf", "signed.pdf"},
                          files(tmp.getRoot()));

        byte[] signed = Files.readAllBytes(out.toPath());
        long[] ranges = byteRange(signed);
        assertEquals(4, ranges.length);
        assertEquals(0, ranges[0]);
        assertEquals(signed.length, ranges[2] + ranges[3]);

        // openssl: the value in /Contents verifies over the signed ranges, chained to the root.
        pki.write("java-signed.der", contents(signed, ranges));
        byte[] data = new byte[(int) (ranges[1] + ranges[3])];
        System.arraycopy(signed, 0, data, 0, (int) ranges[1]);
        System.arraycopy(signed, (int) ranges[2], data, (int) ranges[1], (int) ranges[3]);
        File content = pki.write("java-signed.bin", data).toFile();
        pki.openssl("cms", "-verify", "-binary", "-inform", "DER", "-in", "java-signed.der", "-content", content.getPath(),
                    "-CAfile", "root.pem", "-purpose", "any", "-out", "/dev/null");

        // The engine: the signed file's field holds a signature.
        assertTrue(field(out).isSigned());

        ToolRunner.assumeOnPath("qpdf");
        ToolRunner.Result check = ToolRunner.run("qpdf", "--check", out.getPath());
        assertEquals(check.stdoutText() + check.stderr, 0, check.exitCode);
        String json = ToolRunner.output("qpdf", "--json=2", "--json-key=qpdf", out.getPath());
        assertTrue(json, json.contains("\"/Reason\": \"u:" + REASON + "\""));
        // The time as the signing info keeps it: the offset's closing apostrophe is optional.
        assertTrue(json, json.contains("\"/M\": \"u:" + TIME.substring(0, TIME.length() - 1) + "\""));
        Matcher app = Pattern.compile("\"/App\": \\{[^}]*\"/Name\": \"/" + APP + "\"").matcher(json);
        assertTrue(json, json.contains("/Prop_Build") && app.find());

        String report = pdfsig(out);
        assertEquals(report, "Signature is Valid.", field(report, "Signature Validation"));
        assertEquals(report, "Certificate is Trusted.", field(report, "Certificate Validation"));
        assertTrue(report, report.contains("Total document signed"));
        assertEquals(report, "Test Signer DP", field(report, "Signer Certificate Common Name"));
        assertEquals(report, "Jan 02 2024 01:04:05", field(report, "Signing Time").replaceAll("\\s+", " "));
    }

    // ---- refusals and failures ----

    @Test
    public void refusalsOpenNothingAndKeepTheDocumentsFile() throws Exception {
        File input = unsignedForm("form.pdf");
        byte[] before = Files.readAllBytes(input.toPath());
        File link = new File(tmp.getRoot(), "link.pdf");
        Files.createSymbolicLink(link.toPath(), input.toPath());
        PDFSignatureFormField sig = field(input);
        // init keeps the peer when the certificate does not load.
        TestPrivateKey noCertificate = new TestPrivateKey(new byte[] {0x30, 0x03, 0x02, 0x01, 0x05}, key.key, 0);
        try {
            assertNotEquals(OK, noCertificate.initStatus);
            assertNotEquals(0, noCertificate.handle());
            long infoHandle = OpenedPage.handleOf(info);
            String out = new File(tmp.getRoot(), "out.pdf").getPath();
            Object[][] cases = {
                {"key 0", 0L, infoHandle, out},
                {"signing info 0", key.handle(), 0L, out},
                {"a key without a certificate", noCertificate.handle(), infoHandle, out},
                {"no path", key.handle(), infoHandle, null},
                {"the document's own file", key.handle(), infoHandle, input.getPath()},
                {"the document's own file through a link", key.handle(), infoHandle, link.getPath()},
            };
            for (Object[] c : cases) {
                String label = (String) c[0];
                assertEquals(label, INVALID, sig.signNative((Long) c[1], (Long) c[2], (String) c[3], 0));
                assertArrayEquals(label, before, Files.readAllBytes(input.toPath()));
                assertArrayEquals(label, new String[] {"form.pdf", "link.pdf"}, files(tmp.getRoot()));
            }
            assertEquals("the key was never asked", 0, noCertificate.calls + key.calls);
        } finally {
            noCertificate.destroy();
        }
        // A peer whose field is gone.
        PDFSignatureFormField gone = field(input);
        gone.destroy();
        assertEquals(INVALID, sign(gone, new File(tmp.getRoot(), "out.pdf")));
        assertArrayEquals(new String[] {"form.pdf", "link.pdf"}, files(tmp.getRoot()));
        // The document still signs.
        assertEquals(OK, sign(sig, new File(tmp.getRoot(), "out.pdf")));
    }

    @Test
    public void aFailedSigningLeavesAnExistingOutputAsItWas() throws Exception {
        File input = unsignedForm("form.pdf");
        PDFSignatureFormField sig = field(input);
        File out = new File(tmp.getRoot(), "existing.pdf");
        byte[] previous = "an earlier file\n".getBytes(StandardCharsets.US_ASCII);
        Files.write(out.toPath(), previous);
        CancelProbe cancel = new CancelProbe();
        assertEquals(OK, cancel.init());
        try {
            Object[][] cases = {
                // The key fails after the document was written out around the placeholder.
                {"key fails", -988, true, (Runnable) () -> {
                    key.mode = TestPrivateKey.Mode.STATUS;
                    key.status = -988;
                }},
                {"key throws", null, true, (Runnable) () -> key.mode = TestPrivateKey.Mode.THROW},
                {"cancelled", -984, false, (Runnable) () -> cancel.cancelled = true},
                // The signer's chain does not reach an anchor of the store.
                {"untrusted chain", -986, false, (Runnable) () -> store.certificates.clear()},
            };
            for (Object[] c : cases) {
                String label = (String) c[0];
                setUpKeyAndStore();
                cancel.cancelled = false;
                ((Runnable) c[3]).run();
                int calls = key.calls;
                int status = sig.signNative(key.handle(), OpenedPage.handleOf(info), out.getPath(),
                                            OpenedPage.handleOf(cancel));
                if (c[1] != null)
                    assertEquals(label, ((Integer) c[1]).intValue(), status);
                else
                    assertNotEquals(label, OK, status);
                assertArrayEquals(label, previous, Files.readAllBytes(out.toPath()));
                assertArrayEquals(label, new String[] {"existing.pdf", "form.pdf"}, files(tmp.getRoot()));
                assertFalse(label, sig.isSigned());
                assertEquals(label + ": the key asked", (Boolean) c[2], key.calls > calls);
            }
            // Once nothing fails, the same field signs over the old file.
            setUpKeyAndStore();
            cancel.cancelled = false;
            assertEquals(OK, sig.signNative(key.handle(), OpenedPage.handleOf(info), out.getPath(),
                                            OpenedPage.handleOf(cancel)));
            assertTrue(field(out).isSigned());
        } finally {
            cancel.destroy();
        }
    }

    @Test
    public void aSignedFieldIsNotSignedAgain() throws Exception {
        File signed = new File(tmp.getRoot(), "signed.pdf");
        assertEquals(OK, sign(field(unsignedForm("form.pdf")), signed));
        PDFSignatureFormField again = field(signed);
        assertTrue(again.isSigned());
        assertEquals(INVALID, sign(again, new File(tmp.getRoot(), "twice.pdf")));
        assertArrayEquals(new String[] {"form.pdf", "signed.pdf"}, files(tmp.getRoot()));
    }

    @Test
    public void anUnwritableFolderIsDenied() throws Exception {
        PDFSignatureFormField sig = field(unsignedForm("form.pdf"));
        File folder = tmp.newFolder("locked");
        assertTrue(folder.setWritable(false, false));
        try {
            assumeFalse("this user writes into any folder (root)", folder.canWrite());
            assertEquals(ACCESS_DENIED, sign(sig, new File(folder, "signed.pdf")));
            assertEquals(0, folder.list().length);
        } finally {
            assertTrue(folder.setWritable(true, false));
        }
    }
}
