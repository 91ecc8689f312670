package com.quiverdocs.pdf.signatures;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.quiverdocs.pdf.testing.PdfFixture;
import com.quiverdocs.pdf.testing.SignatureServices;
import com.quiverdocs.pdf.testing.SignedRevisions;
import com.quiverdocs.pdf.testing.TestCertificateStore;
import com.quiverdocs.pdf.testing.TestDocument;
import com.quiverdocs.pdf.testing.TestPkiFiles;
import com.quiverdocs.pdf.testing.ToolRunner;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/**
 * The signatures of open documents read from Java: files signed revision by revision with the
 * openssl command, verified through the Java certificate store, and read back against qpdf and
 * pdfsig.
 */
public class PDFSignatureTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int BUSY = -994;
    // Signature statuses, signature-value statuses and modification statuses.
    private static final int VALID = 2;
    private static final int SIG_INVALID = 3;
    private static final int VALUE_VALID = 1;
    private static final int VALUE_NOT_SUPPORTED = 2;
    private static final int MD_OK = 1;
    private static final int MD_NOT_PERMITTED = 2;
    private static final int CERT_REVOKED = 6;
    private static final String ROOT_CRL = "http://crl.example.org/root.crl";
    private static final String DOC_MDP = " /Reference [<< /Type /SigRef /TransformMethod /DocMDP"
                                          + " /TransformParams << /Type /TransformParams /P %d /V /1.2 >> >>%s]";

    private TestPkiFiles pki;
    private TestCertificateStore store;
    private final List<Runnable> cleanups = new ArrayList<>();

    @Before
    public void setUp() throws Exception {
        pki = TestPkiFiles.get();
        // The application's store: the root as anchor and its CRL by its distribution point.
        store = new TestCertificateStore();
        cleanups.add(store::destroy);
        store.trustTestRoot(pki);
    }

    // Not the Closer: it runs after @After, and the error queue is checked once all is destroyed.
    @After
    public void cleanUp() {
        for (int i = cleanups.size() - 1; i >= 0; --i)
            cleanups.get(i).run();
        assertFalse("nothing left on the crypto error queue", SignatureServices.cryptoErrorsQueued());
    }

    private SignedRevisions file() {
        SignedRevisions file = new SignedRevisions();
        cleanups.add(file::close);
        return file;
    }

    private File write(SignedRevisions file, String name) throws Exception {
        return file.write(new File(tmp.getRoot(), name));
    }

    private TestDocument document(File file) {
        TestDocument document = new TestDocument(cacheFor(file));
        cleanups.add(document::destroy);
        assertEquals(OK, document.init(file.getPath(), false, 0, 0));
        return document;
    }

    private TestDocument verified(File file) {
        TestDocument document = document(file);
        assertTrue(document.hasSignatures());
        assertEquals(OK, document.verifyAllSignaturesNative(true, 0, 0));
        return document;
    }

    private PDFSignatureCache cache(TestDocument document) {
        PDFSignatureCache cache = new PDFSignatureCache(document.handle());
        cleanups.add(cache::destroy);
        return cache;
    }

    private <T> T kept(T peer, Runnable destroy) {
        cleanups.add(destroy);
        return peer;
    }

    private PDFSignature signature(long handle) {
        PDFSignature signature = new PDFSignature(handle);
        return kept(signature, signature::destroy);
    }

    // Oldest first, through findNextNative.
    private List<PDFSignature> inOrder(PDFSignatureCache cache) {
        List<PDFSignature> out = new ArrayList<>();
        for (long h = cache.findNextNative(0); h != 0; h = cache.findNextNative(h))
            out.add(signature(h));
        return out;
    }

    private static void assumeTool(String tool) {
        ToolRunner.assumeOnPath(tool);
    }

    private static String run(String... command) throws Exception {
        return ToolRunner.output(command);
    }

    // qpdf's view of one object of the file's last revision, as its JSON.
    private static String qpdfObject(File file, int number) throws Exception {
        assumeTool("qpdf");
        String json = run("qpdf", "--json=2", "--json-key=qpdf", file.getPath());
        int at = json.indexOf("\"obj:" + number + " 0 R\"");
        assertTrue("qpdf shows object " + number, at >= 0);
        int end = json.indexOf("\"obj:", at + 1);
        return json.substring(at, end < 0 ? json.length() : end);
    }

    private static String jsonEntry(String object, String key) {
        Matcher m = Pattern.compile("\"/" + key + "\": (\"[^\"]*\"|\\d+|\\[[^\\]]*\\])").matcher(object);
        return m.find() ? m.group(1) : null;
    }

    // A text string as qpdf decodes it.
    private static String jsonText(String object, String key) {
        String value = jsonEntry(object, key);
        assertNotNull(key + " in " + object, value);
        assertTrue(value, value.startsWith("\"u:"));
        return value.substring(3, value.length() - 1);
    }

    private static long[] jsonIntegers(String object, String key) {
        String value = jsonEntry(object, key);
        assertNotNull(key, value);
        String[] parts = value.replaceAll("[\\[\\],]", " ").trim().split("\\s+");
        long[] out = new long[parts.length];
        for (int i = 0; i < parts.length; ++i)
            out[i] = Long.parseLong(parts[i]);
        return out;
    }

    private static long byteRangeEnd(String object) {
        long[] ranges = jsonIntegers(object, "ByteRange");
        return ranges[ranges.length - 2] + ranges[ranges.length - 1];
    }

    // pdfsig's report of every signature, without certificate checks (its own store is empty).
    private String pdfsig(File file) throws Exception {
        assumeTool("pdfsig");
        assumeTool("certutil");
        File db = new File(tmp.getRoot(), "nssdb");
        if (!db.isDirectory()) {
            assertTrue(db.mkdir());
            run("certutil", "-N", "-d", "sql:" + db.getPath(), "--empty-password");
        }
        return run("pdfsig", "-nssdir", "sql:" + db.getPath(), "-nocert", file.getPath());
    }

    private static String pdfsigField(String output, int signature, String label) {
        int at = output.indexOf("Signature #" + signature + ":");
        assertTrue(output, at >= 0);
        int end = output.indexOf("Signature #" + (signature + 1) + ":", at);
        Matcher m = Pattern.compile("- " + Pattern.quote(label) + ": (.*)").matcher(
            output.substring(at, end < 0 ? output.length() : end));
        assertTrue(label + " in " + output, m.find());
        return m.group(1).trim();
    }

    // The DER value in /Contents (the placeholder's zero padding cut off by its length).
    private static byte[] contents(byte[] pdf, int signatureNumber) {
        String text = new String(pdf, StandardCharsets.ISO_8859_1);
        int at = text.indexOf("/Contents <", text.lastIndexOf("\n" + signatureNumber + " 0 obj\n")) + 11;
        int n = Integer.parseInt(text.substring(at + 4, at + 8), 16) + 4;
        byte[] der = new byte[n];
        for (int i = 0; i < n; ++i)
            der[i] = (byte) Integer.parseInt(text.substring(at + 2 * i, at + 2 * i + 2), 16);
        return der;
    }

    @Test
    public void supportedAlgorithmTables() {
        SignatureServices.load();
        assertEquals("certification, approval and document time stamp", 11, PDFSignature.getSupportedSigTypesNative());
        // type -> Filter mask, SubFilter mask
        int[][] types = {{1, 1, 2}, {2, 1, 2}, {4, 0, 0}, {8, 1, 16}, {3, 0, 0}, {0, 0, 0}, {16, 0, 0}};
        for (int[] row : types) {
            assertEquals("filters of " + row[0], row[1], PDFSignature.getSupportedFiltersNative(row[0]));
            assertEquals("subfilters of " + row[0], row[2], PDFSignature.getSupportedSubFiltersNative(row[0]));
        }
        // SubFilter -> digest mask, encryption mask
        int[][] subFilters = {{1, 1, 1}, {2, 31, 3}, {4, 1, 3}, {8, 31, 3}, {16, 31, 3}, {3, 0, 0}, {32, 0, 0}};
        for (int[] row : subFilters) {
            assertEquals("digests of " + row[0], row[1], PDFSignature.getSupportedDigestAlgorithmsNative(row[0]));
            assertEquals("keys of " + row[0], row[2], PDFSignature.getSupportedEncryptAlgorithmsNative(row[0]));
        }
    }

    @Test
    public void oneSignatureReadsAsQpdfAndPdfsigShowIt() throws Exception {
        SignedRevisions signed = file();
        // /Name in UTF-16 with a letter outside Latin-1.
        signed.sign("Sig1", "signer-dp", " /Name <FEFF0041006C0069010D0065> /Reason (Approved) /Location (Berlin)"
                                              + " /ContactInfo (alice@example.org)");
        File file = write(signed, "one.pdf");
        TestDocument document = verified(file);
        PDFSignatureCache cache = cache(document);
        List<PDFSignature> all = inOrder(cache);
        assertEquals(1, all.size());
        assertEquals("one signature: first and last are the same", cache.findNextNative(0), cache.findPrevNative(0));
        PDFSignature sig = all.get(0);

        String dictionary = qpdfObject(file, signed.lastSignature());
        assertEquals(jsonText(dictionary, "Name"), sig.getSignerName());
        assertEquals("Ali\u010De", sig.getSignerName());
        assertEquals(jsonText(dictionary, "Reason"), sig.getSigningReason());
        assertEquals(jsonText(dictionary, "Location"), sig.getSigningLocation());
        assertEquals(jsonText(dictionary, "ContactInfo"), sig.getSignerContactInfo());
        assertEquals(jsonText(dictionary, "M"), sig.getSigningTimeNative());
        assertEquals(byteRangeEnd(dictionary), sig.getSignedContentSize());
        assertEquals(file.length(), sig.getSignedContentSize());

        String report = pdfsig(file);
        assertEquals("Signature is Valid.", pdfsigField(report, 1, "Signature Validation"));
        assertEquals("SHA-256", pdfsigField(report, 1, "Signing Hash Algorithm"));
        assertEquals("adbe.pkcs7.detached", pdfsigField(report, 1, "Signature Type"));
        String ranges = pdfsigField(report, 1, "Signed Ranges");
        assertTrue(ranges, ranges.endsWith(" - " + sig.getSignedContentSize() + "]"));

        assertEquals(2, sig.getTypeNative());
        assertEquals(VALID, sig.getStatusNative());
        assertEquals(VALUE_VALID, sig.getSigningStatusNative());
        assertEquals(MD_OK, sig.getModStatusNative());
        assertEquals("SHA-256", 2, sig.getContentDigestAlgorithmNative());
        assertEquals("SHA-256", 2, sig.getSigningDigestAlgorithmNative());
        assertEquals("RSA", 1, sig.getSigningEncryptAlgorithmNative());
        assertEquals("no time stamp", 0, sig.getSigningTimeStampNative());
        assertEquals("the chain's CRL came through the Java store", Arrays.asList(ROOT_CRL), store.uris);

        PDFCertificate signer = new PDFCertificate(sig.getSigningCertificateNative());
        kept(signer, signer::destroy);
        assertEquals(pdfsigField(report, 1, "Signer Certificate Common Name"), signer.getSubjectName());
        assertArrayEquals(pki.bytes("signer-dp.der"), signer.getCertificateData());

        // The stored digest is the SHA-1 of the value's DER; it finds its signature.
        byte[] hash = sig.getSignatureDataHash();
        byte[] der = contents(signed.bytes(), signed.lastSignature());
        assertArrayEquals(MessageDigest.getInstance("SHA-1").digest(der), hash);
        assertEquals(cache.findNextNative(0), cache.findNative(hash));
        byte[] other = hash.clone();
        other[0] ^= 1;
        assertEquals(0, cache.findNative(other));
        assertEquals(0, cache.findNative(Arrays.copyOf(hash, hash.length - 1)));
        assertEquals(0, cache.findNative(new byte[0]));
        assertEquals(0, cache.findNative(null));

        // The field holds the signature while the document is open; the peer outlives both.
        assertNotEquals(0, sig.getParentFormFieldNative());
        document.destroy();
        assertEquals("the field went with its document", 0, sig.getParentFormFieldNative());
        assertEquals("Ali\u010De", sig.getSignerName());
        assertArrayEquals(hash, sig.getSignatureDataHash());
        assertEquals(all.get(0).getSignedContentSize(), signature(cache.findPrevNative(0)).getSignedContentSize());
    }

    @Test
    public void revisionsInTheOrderTheyWereSigned() throws Exception {
        SignedRevisions signed = file();
        List<Integer> numbers = new ArrayList<>();
        for (String name : new String[] {"First", "Second", "Third"}) {
            signed.sign("Sig" + name, "signer-dp", " /Name (" + name + ")");
            numbers.add(signed.lastSignature());
        }
        File file = write(signed, "three.pdf");
        PDFSignatureCache cache = cache(verified(file));
        List<PDFSignature> all = inOrder(cache);
        assertEquals(3, all.size());
        String report = pdfsig(file);
        for (int i = 0; i < 3; ++i) {
            PDFSignature sig = all.get(i);
            String dictionary = qpdfObject(file, numbers.get(i));
            assertEquals(jsonText(dictionary, "Name"), sig.getSignerName());
            assertEquals(byteRangeEnd(dictionary), sig.getSignedContentSize());
            // pdfsig lists the fields in form order, which is the signing order here.
            String ranges = pdfsigField(report, i + 1, "Signed Ranges");
            assertTrue(ranges, ranges.endsWith(" - " + sig.getSignedContentSize() + "]"));
            assertEquals("Signature is Valid.", pdfsigField(report, i + 1, "Signature Validation"));
            assertEquals(VALID, sig.getStatusNative());
            // Adding a signature field and signing it is a permitted change for an approval.
            assertEquals(MD_OK, sig.getModStatusNative());
        }
        assertTrue(all.get(0).getSignedContentSize() < all.get(1).getSignedContentSize());
        assertTrue(all.get(1).getSignedContentSize() < all.get(2).getSignedContentSize());
        assertEquals(file.length(), all.get(2).getSignedContentSize());

        long first = cache.findNextNative(0), last = cache.findPrevNative(0);
        assertEquals("Third", signature(last).getSignerName());
        assertEquals("First", signature(first).getSignerName());
        assertEquals(0, cache.findNextNative(last));
        assertEquals(0, cache.findPrevNative(first));
        long middle = cache.findPrevNative(last);
        assertEquals("Second", signature(middle).getSignerName());
        assertEquals(first, cache.findPrevNative(middle));
        // Longs that are no signature of this cache are not followed.
        assertEquals(0, cache.findNextNative(cache.findNextNative(0) + 8));
        PDFSignatureCache otherCache = cache(verified(write(file().sign("Sig1", "signer-dp", ""), "other.pdf")));
        assertEquals(0, otherCache.findNextNative(middle));
        // Every signature has its own digest.
        for (PDFSignature sig : all)
            assertEquals(sig.getSignerName(), sig.getSignedContentSize(),
                         signature(cache.findNative(sig.getSignatureDataHash())).getSignedContentSize());
    }

    @Test
    public void referencesAndModificationsAfterACertification() throws Exception {
        final String fieldMDP = " << /Type /SigRef /TransformMethod /FieldMDP /TransformParams << /Type /TransformParams"
                                + " /Action /%s%s /V /1.2 >> >>";
        // (FieldMDP action, its /Fields, action code, lock fields, modification status, result status)
        Object[][] cases = {
            {"Include", " /Fields [(Text1) (Other)]", 2, new String[] {"Other", "Text1"}, MD_NOT_PERMITTED, 3},
            {"Exclude", " /Fields [(Text1)]", 3, new String[] {"Text1"}, MD_OK, 2},
            {"All", "", 1, new String[0], MD_NOT_PERMITTED, 3},
        };
        for (Object[] c : cases) {
            String what = (String) c[0];
            SignedRevisions signed = file();
            signed.sign("Sig1", "adbe.pkcs7.detached", "signer-dp", "",
                        String.format(DOC_MDP, 2, String.format(fieldMDP, c[0], c[1])), true);
            int number = signed.lastSignature();
            // A form fill after the certification.
            signed.revise(SignedRevisions.TEXT_FIELD, "<< /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 10 110 30]"
                                                      + " /P 3 0 R /T (Text1) /V (new) /DA (/Helv 10 Tf 0 g) >>");
            File file = write(signed, what + ".pdf");
            PDFSignature sig = inOrder(cache(verified(file))).get(0);
            String dictionary = qpdfObject(file, number);
            assertEquals(what, 1, sig.getTypeNative());
            assertEquals(what, 2, sig.getNumSigRefs());
            assertNull(sig.getSigRef(-1));
            assertNull(sig.getSigRef(2));

            PDFSignatureReference first = sig.getSigRef(0);
            kept(first, first::destroy);
            assertTrue(what, first instanceof PDFDocMDPSignatureReference);
            assertEquals(what, jsonIntegers(dictionary, "P")[0],
                         ((PDFDocMDPSignatureReference) first).getMDPPermissionsNative());
            PDFSignatureReference second = sig.getSigRef(1);
            kept(second, second::destroy);
            assertTrue(what, second instanceof PDFFieldMDPSignatureReference);
            PDFFieldMDPSignatureReference lock = (PDFFieldMDPSignatureReference) second;
            assertEquals(what, "\"/" + what + "\"", jsonEntry(dictionary, "Action"));
            assertEquals(what, c[2], lock.getFieldLockActionNative());
            assertArrayEquals(what, (String[]) c[3], lock.getLockFields());
            // qpdf's /Fields, in ascending order as the engine keeps them.
            List<String> names = new ArrayList<>();
            Matcher name = Pattern.compile("\"u:([^\"]*)\"").matcher(String.valueOf(jsonEntry(dictionary, "Fields")));
            while (name.find())
                names.add(name.group(1));
            names.sort(null);
            assertEquals(what, names, Arrays.asList(lock.getLockFields()));

            // The natives of one kind over a reference of the other read nothing.
            PDFFieldMDPSignatureReference wrongKind = new PDFFieldMDPSignatureReference(HandleOf.reference(first));
            kept(wrongKind, wrongKind::destroy);
            assertEquals(0, wrongKind.getFieldLockActionNative());
            assertEquals(0, wrongKind.getMDPPermissionsNative());
            assertNull(wrongKind.getLockFields());
            PDFDocMDPSignatureReference wrongDocMDP = new PDFDocMDPSignatureReference(HandleOf.reference(second));
            kept(wrongDocMDP, wrongDocMDP::destroy);
            assertEquals(0, wrongDocMDP.getMDPPermissionsNative());

            // The fill changed Text1's value: locked unless excluded.
            assertEquals(what, c[4], sig.getModStatusNative());
            assertTrue(what, sig.getNumMDResults() >= 1);
            assertNull(sig.getMDResult(-1));
            assertNull(sig.getMDResult(sig.getNumMDResults()));
            PDFMDResult fill = null;
            for (int i = 0; i < sig.getNumMDResults(); ++i) {
                PDFMDResult result = sig.getMDResult(i);
                if (result.first == 23)
                    fill = result;
            }
            assertNotNull(what + ": the field value change is listed", fill);
            assertEquals(what, c[5], fill.status);
            assertEquals("Text1", fill.text);
            assertEquals("on the only page", 0, fill.third);
            assertEquals(what, (int) c[5], sig.getMDStatusNative());
        }
    }

    @Test
    public void aRevokedSignerThroughTheStoresCrl() throws Exception {
        final String uri = "http://crl.example.org/revoked-root.crl";
        byte[] leaf = SignatureServices.pkiIssue(
            "revoked-dp", "/C=DE/O=Example/CN=Test Revoked DP", "root",
            new String[] {"basicConstraints = CA:FALSE", "keyUsage = critical,digitalSignature,nonRepudiation",
                          "extendedKeyUsage = emailProtection", "crlDistributionPoints = URI:" + uri});
        assertNotNull(leaf);
        pki.openssl("ca", "-config", "openssl.cnf", "-name", "root_ca", "-revoke", "revoked-dp.pem");
        pki.openssl("ca", "-config", "openssl.cnf", "-name", "root_ca", "-gencrl", "-out", "revoked-root.crl.pem");
        pki.openssl("crl", "-in", "revoked-root.crl.pem", "-outform", "DER", "-out", "revoked-root.crl");
        // The peer's view of the same chain and CRL.
        ToolRunner.Result peer = ToolRunner.run("openssl", "verify", "-crl_check", "-CAfile",
                                                pki.path("root.pem").toString(), "-CRLfile",
                                                pki.path("revoked-root.crl.pem").toString(),
                                                pki.path("revoked-dp.pem").toString());
        assertNotEquals(0, peer.exitCode);
        assertTrue(peer.stdoutText() + peer.stderr, (peer.stdoutText() + peer.stderr).contains("revoked"));
        store.crls.put(uri, pki.bytes("revoked-root.crl"));

        File file = write(file().sign("Sig1", "revoked-dp", " /Name (Revoked)"), "revoked.pdf");
        PDFSignature sig = inOrder(cache(verified(file))).get(0);
        assertEquals("the value itself holds", VALUE_VALID, sig.getSigningStatusNative());
        assertEquals("Signature is Valid.", pdfsigField(pdfsig(file), 1, "Signature Validation"));
        assertEquals("a revoked signer voids the signature", SIG_INVALID, sig.getStatusNative());
        assertTrue(store.uris.toString(), store.uris.contains(uri));
        PDFCertificate signer = new PDFCertificate(sig.getSigningCertificateNative());
        kept(signer, signer::destroy);
        assertArrayEquals(leaf, signer.getCertificateData());
        assertEquals(CERT_REVOKED, signer.getChainStatusNative());
    }

    @Test
    public void aCadesValueIsNotSupported() throws Exception {
        File file = write(file().sign("Sig1", "ETSI.CAdES.detached", "signer-dp", "-cades", "", false), "cades.pdf");
        PDFSignature sig = inOrder(cache(verified(file))).get(0);
        assertEquals(VALUE_NOT_SUPPORTED, sig.getSigningStatusNative());
        assertEquals(SIG_INVALID, sig.getStatusNative());
        // An unsupported value is not decoded: no digest, signer or algorithms.
        assertEquals(0, sig.getSignatureDataHash().length);
        assertEquals(0, sig.getSigningCertificateNative());
        assertEquals(0, sig.getSigningDigestAlgorithmNative());
        assertEquals("SubFilter ETSI.CAdES.detached", 2, sig.getTypeNative());
    }

    @Test
    public void aDocumentTimeStamp() throws Exception {
        SignedRevisions signed = file();
        signed.sign("Sig1", "signer-dp", "");
        signed.sign("Stamp", "ETSI.RFC3161", "tsa_full", "", "", false);
        PDFSignatureCache cache = cache(verified(write(signed, "stamped.pdf")));
        PDFSignature stamp = signature(cache.findPrevNative(0));
        assertEquals(8, stamp.getTypeNative());
        PDFTimeStamp token = new PDFTimeStamp(stamp.getSigningTimeStampNative());
        kept(token, token::destroy);
        assertEquals("1.5001 s", 1500100, token.getSigningTimeAccuracy());
        assertEquals(0, signature(cache.findNextNative(0)).getSigningTimeStampNative());
    }

    @Test
    public void peersWithoutAnEngineObject() throws Exception {
        SignedRevisions signed = file();
        signed.sign("Sig1", "adbe.pkcs7.detached", "signer-dp", "", String.format(DOC_MDP, 1, ""), true);
        TestDocument document = verified(write(signed, "peers.pdf"));
        PDFSignatureCache cache = cache(document);
        long handle = cache.findNextNative(0);
        PDFSignature sig = signature(handle);
        assertEquals(BUSY, sig.init(handle));
        PDFSignatureReference reference = sig.getSigRef(0);
        assertEquals(BUSY, reference.init(HandleOf.reference(reference)));
        assertEquals(BUSY, cache.init(document.handle()));

        sig.destroy();
        sig.destroy();
        assertEquals("modification detection without a peer", 1, sig.getMDStatusNative());
        int[] numbers = {sig.getTypeNative(), sig.getStatusNative(), sig.getModStatusNative(),
                         sig.getSigningStatusNative(), sig.getContentDigestAlgorithmNative(),
                         sig.getSigningDigestAlgorithmNative(), sig.getSigningEncryptAlgorithmNative(),
                         sig.getNumMDResults(), sig.getNumSigRefs()};
        assertArrayEquals(new int[numbers.length], numbers);
        long[] longs = {sig.getParentFormFieldNative(), sig.getSigningCertificateNative(),
                        sig.getSigningTimeStampNative(), sig.getSignedContentSize()};
        assertArrayEquals(new long[longs.length], longs);
        Object[] objects = {sig.getSignerName(), sig.getSignerContactInfo(), sig.getSigningLocation(),
                            sig.getSigningReason(), sig.getSigningTimeNative(), sig.getSignatureDataHash(),
                            sig.getMDResult(0), sig.getSigRef(0)};
        assertArrayEquals(new Object[objects.length], objects);
        assertEquals(INVALID, sig.init(0));

        reference.destroy();
        assertEquals(0, ((PDFDocMDPSignatureReference) reference).getMDPPermissionsNative());
        assertEquals(INVALID, reference.init(0));

        cache.destroy();
        assertEquals(0, cache.findNextNative(0));
        assertEquals(0, cache.findPrevNative(0));
        assertEquals(0, cache.findNative(new byte[20]));
        assertEquals(INVALID, cache.init(0));
        cache.destroy();
        // A cache made again reads the same signatures.
        assertEquals(OK, cache.init(document.handle()));
        assertEquals(handle, cache.findNextNative(0));
    }

    @Test
    public void referenceClassesFollowTheTransformMethod() throws Exception {
        String extra = " /Reference [<< /Type /SigRef /TransformMethod /UR3 /TransformParams << /Type /TransformParams"
                       + " /V /2.2 >> >> << /Type /SigRef /TransformMethod /FieldMDP /TransformParams"
                       + " << /Type /TransformParams /Action /All /V /1.2 >> >>]";
        PDFSignature sig = inOrder(cache(verified(write(file().sign("Sig1", "signer-dp", extra), "ur.pdf")))).get(0);
        assertEquals(2, sig.getNumSigRefs());
        Class<?>[] classes = {PDFURSignatureReference.class, PDFFieldMDPSignatureReference.class};
        for (int i = 0; i < classes.length; ++i) {
            PDFSignatureReference reference = sig.getSigRef(i);
            kept(reference, reference::destroy);
            assertEquals(classes[i], reference.getClass());
        }
        PDFFieldMDPSignatureReference all = (PDFFieldMDPSignatureReference) sig.getSigRef(1);
        kept(all, all::destroy);
        assertEquals(1, all.getFieldLockActionNative());
        assertArrayEquals("no /Fields: no names", new String[0], all.getLockFields());
    }

    @Test
    public void aSignatureWithoutSigningTime() throws Exception {
        SignedRevisions signed = file();
        signed.sign("Sig1", "signer-dp", "");
        // The builder always writes /M: rename it after signing, which also breaks the digest.
        String text = new String(signed.bytes(), StandardCharsets.ISO_8859_1).replace("/M (D:", "/X (D:");
        File file = write("no-time.pdf", text.getBytes(StandardCharsets.ISO_8859_1));
        assertNull("qpdf sees no /M", jsonEntry(qpdfObject(file, signed.lastSignature()), "M"));
        PDFSignature sig = inOrder(cache(verified(file))).get(0);
        assertNull(sig.getSigningTimeNative());
        assertEquals(SIG_INVALID, sig.getStatusNative());
        assertEquals("Digest Mismatch.", pdfsigField(pdfsig(file), 1, "Signature Validation"));
        assertEquals("the digest does not match", 4, sig.getSigningStatusNative());
    }

    // An NSS database holding the key and chain of "signer-dp" as "signer", for pdfsig's signing.
    private File signingDatabase() throws Exception {
        assumeTool("pdfsig");
        assumeTool("certutil");
        assumeTool("pk12util");
        pki.openssl("pkcs12", "-export", "-in", "signer-dp.pem", "-inkey", "signer-dp.key", "-certfile", "root.pem",
                    "-name", "signer", "-passout", "pass:", "-out", "signer-nss.p12");
        File db = new File(tmp.getRoot(), "nss-signer");
        assertTrue(db.mkdir());
        for (String[] command : new String[][] {
                 {"certutil", "-N", "-d", "sql:" + db.getPath(), "--empty-password"},
                 {"pk12util", "-d", "sql:" + db.getPath(), "-i", pki.path("signer-nss.p12").toString(), "-W", ""}}) {
            ToolRunner.Result result = ToolRunner.run(command);
            assertEquals(String.join(" ", command) + ": " + result.stderr, 0, result.exitCode);
        }
        return db;
    }

    @Test
    public void filesSignedByPdfsig() throws Exception {
        File db = signingDatabase();
        File file = write("pdfsig-0.pdf", PdfFixture.pages(1));
        String[] reasons = {"First", "Second", "Third"};
        for (int i = 0; i < reasons.length; ++i) {
            File signed = new File(tmp.getRoot(), "pdfsig-" + (i + 1) + ".pdf");
            ToolRunner.Result result = ToolRunner.run(
                Arrays.asList("pdfsig", "-nssdir", "sql:" + db.getPath(), "-add-signature", "-nick", "signer", "-digest",
                              "SHA256", "-reason", reasons[i], "-new-signature-field-name", "Field" + i, file.getPath(),
                              signed.getPath()),
                120);
            assertEquals(result.stdoutText() + result.stderr, 0, result.exitCode);
            file = signed;
        }
        String report = pdfsig(file);
        List<PDFSignature> all = inOrder(cache(verified(file)));
        assertEquals(reasons.length, all.size());
        for (int i = 0; i < reasons.length; ++i) {
            PDFSignature sig = all.get(i);
            assertEquals(reasons[i], sig.getSigningReason());
            String ranges = pdfsigField(report, i + 1, "Signed Ranges");
            assertTrue(ranges, ranges.endsWith(" - " + sig.getSignedContentSize() + "]"));
            assertEquals("Signature is Valid.", pdfsigField(report, i + 1, "Signature Validation"));
            assertEquals(reasons[i], VALID, sig.getStatusNative());
            assertEquals(reasons[i], MD_OK, sig.getModStatusNative());
            assertEquals(2, sig.getTypeNative());
            assertEquals("SHA-256", 2, sig.getContentDigestAlgorithmNative());
            PDFCertificate signer = new PDFCertificate(sig.getSigningCertificateNative());
            kept(signer, signer::destroy);
            assertEquals(pdfsigField(report, i + 1, "Signer Certificate Common Name"), signer.getSubjectName());
            assertNotNull("pdfsig writes /M", sig.getSigningTimeNative());
        }
        assertEquals(file.length(), all.get(2).getSignedContentSize());
    }
}
