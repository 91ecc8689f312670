package com.quiverdocs.pdf.signatures;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;

import com.quiverdocs.pdf.testing.CancelProbe;
import com.quiverdocs.pdf.testing.CertificateNames;
import com.quiverdocs.pdf.testing.SignatureServices;
import com.quiverdocs.pdf.testing.TestCertificateStore;
import com.quiverdocs.pdf.testing.TestPkiFiles;
import com.quiverdocs.pdf.testing.TestPrivateKey;
import com.quiverdocs.pdf.testing.TestTimeStampServer;
import com.quiverdocs.pdf.testing.TraceLog;
import java.nio.charset.StandardCharsets;
import java.security.Signature;
import java.util.ArrayList;
import java.util.List;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/**
 * The Java certificate store, private key and time-stamp server as the engine's verifier and
 * signer call them (through the tests' own library).
 */
public class SignatureServicesTest {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int NOT_FOUND = -998;
    private static final int BUSY = -994;
    private static final int NOT_IMPLEMENTED = -989;
    private static final int SIGNER = -986;
    private static final int TIMESTAMP = -985;

    private TestPkiFiles pki;
    private final List<TestCertificateStore> stores = new ArrayList<>();
    private final List<TestPrivateKey> keys = new ArrayList<>();
    private final List<TestTimeStampServer> servers = new ArrayList<>();
    private final List<PDFCertificate> certificates = new ArrayList<>();
    private final List<CancelProbe> signals = new ArrayList<>();

    @Before
    public void setUp() {
        pki = TestPkiFiles.get();
        assertFalse(SignatureServices.cryptoErrorsQueued());
    }

    @After
    public void destroyAll() {
        for (PDFCertificate certificate : certificates)
            certificate.destroy();
        for (TestPrivateKey key : keys)
            key.destroy();
        for (TestTimeStampServer server : servers)
            server.destroy();
        for (TestCertificateStore store : stores)
            store.destroy();
        for (CancelProbe signal : signals)
            signal.destroy();
        // Nothing a check left behind may decide a later one.
        assertFalse(SignatureServices.cryptoErrorsQueued());
    }

    private TestCertificateStore store(String... files) throws Exception {
        TestCertificateStore store = new TestCertificateStore();
        stores.add(store);
        for (String file : files)
            store.add(pki.bytes(file), CertificateNames.subject(pki.bytes(file)));
        return store;
    }

    private TestPrivateKey key(String name) throws Exception {
        TestPrivateKey key = new TestPrivateKey(pki.bytes(name + ".der"), pki.privateKey(name), -7);
        keys.add(key);
        return key;
    }

    private byte[] subject(String file) throws Exception {
        return CertificateNames.subject(pki.bytes(file));
    }

    private PDFCertificate wrap(long handle) {
        PDFCertificate certificate = new PDFCertificate(handle);
        certificates.add(certificate);
        return certificate;
    }

    private long signalHandle(CancelProbe signal) throws Exception {
        java.lang.reflect.Field field = com.quiverdocs.pdf.PDFCancellationSignal.class.getDeclaredField("_handle");
        field.setAccessible(true);
        return field.getLong(signal);
    }

    private CancelProbe signal() {
        CancelProbe signal = new CancelProbe();
        assertEquals(OK, signal.init());
        signals.add(signal);
        return signal;
    }

    // ---- certificate store ----

    @Test
    public void storeFindsTrustedCertificatesBySubject() throws Exception {
        TestCertificateStore store = store("root.der", "signer.der");
        assertEquals(BUSY, store.init());
        CancelProbe signal = signal();
        long[] found = new long[1];
        assertEquals(OK, SignatureServices.findBySubject(subject("signer.der"), signalHandle(signal), found));
        assertNotEquals(0L, found[0]);
        assertTrue(SignatureServices.isTrusted(found[0]));
        assertSame(signal, store.lastSignal);
        PDFCertificate certificate = wrap(found[0]);
        SignatureServices.releaseCertificate(found[0]);
        assertEquals("Test Signer", certificate.getSubjectName());
        assertEquals(java.util.Collections.singletonList(OK), store.setterResults);
        assertEquals(java.util.Collections.singletonList(true), store.matches);

        // A subject the store does not have: searched, not found.
        found[0] = 0;
        assertEquals(OK, SignatureServices.findBySubject(subject("tsa.der"), 0, found));
        assertEquals(0L, found[0]);
        assertNull(store.lastSignal);
        assertEquals(2, store.finds);
    }

    @Test
    public void storeAnswersThatDoNotFitAreNotFound() throws Exception {
        TestCertificateStore store = store();
        long[] found = new long[1];
        // Another subject's certificate: loaded by Java, refused by the engine.
        store.answerAlways = pki.bytes("root.der");
        assertEquals(OK, SignatureServices.findBySubject(subject("signer.der"), 0, found));
        assertEquals(0L, found[0]);
        assertEquals(OK, store.setterResults.get(0).intValue());
        assertFalse("another subject does not match", store.matches.get(0));
        // Bytes that are no certificate: the load error, not found.
        store.answerAlways = "not a certificate".getBytes(StandardCharsets.US_ASCII);
        assertEquals(OK, SignatureServices.findBySubject(subject("signer.der"), 0, found));
        assertEquals(0L, found[0]);
        assertEquals(INVALID, store.setterResults.get(1).intValue());
        assertFalse(store.matches.get(1));
    }

    @Test
    public void storeStatusesAndFailures() throws Exception {
        TestCertificateStore store = store("signer.der");
        long[] found = new long[1];
        store.mode = TestCertificateStore.Mode.STATUS;
        store.status = -5;
        assertEquals(-5, SignatureServices.findBySubject(subject("signer.der"), 0, found));
        assertEquals(0L, found[0]);
        TraceLog log = TraceLog.start();
        store.mode = TestCertificateStore.Mode.THROW;
        // The exception is cleared: this call returns normally.
        assertEquals(INVALID, SignatureServices.findBySubject(subject("signer.der"), 0, found));
        assertEquals(INVALID, SignatureServices.getCRLByUri("http://crl.example.org/x.crl", new byte[1][], new int[1]));
        assertEquals(2, log.count("WARNING: findCertificateBySubject threw java.lang.IllegalStateException")
                            + log.count("WARNING: getCRLByUri threw java.lang.IllegalStateException"));
        // A thread the VM does not know: no Java call.
        store.mode = TestCertificateStore.Mode.ANSWER;
        int finds = store.finds;
        assertEquals(INVALID, SignatureServices.findBySubjectUnattached(subject("signer.der")));
        assertEquals(finds, store.finds);
    }

    @Test
    public void storeDeliversCrls() throws Exception {
        TestCertificateStore store = store();
        byte[] crl = new byte[25];
        for (int i = 0; i < crl.length; ++i)
            crl[i] = (byte) (i * 7);
        store.crls.put("http://crl.example.org/25", crl);
        store.crls.put("http://crl.example.org/empty", new byte[0]);
        TraceLog log = TraceLog.start();
        byte[][] out = new byte[1][];
        int[] capacity = new int[1];
        assertEquals(OK, SignatureServices.getCRLByUri("http://crl.example.org/25", out, capacity));
        assertArrayEquals(crl, out[0]);
        assertEquals(30, capacity[0]);
        // Success without bytes is no CRL.
        assertEquals(NOT_FOUND, SignatureServices.getCRLByUri("http://crl.example.org/empty", out, capacity));
        assertEquals(0, out[0].length);
        assertEquals(NOT_FOUND, SignatureServices.getCRLByUri("http://crl.example.org/none", out, capacity));
        assertEquals(java.util.Arrays.asList(OK, OK), store.setterResults);
        assertEquals(java.util.Arrays.asList("http://crl.example.org/25", "http://crl.example.org/empty",
                                             "http://crl.example.org/none"), store.uris);
        assertEquals(3, log.count("Start reading CRL by URI"));
        assertEquals(3, log.count("End reading CRL by URI"));
    }

    @Test
    public void longsAreHonouredOnlyDuringTheirCall() throws Exception {
        TestCertificateStore store = store("signer.der");
        long[] found = new long[1];
        assertEquals(OK, SignatureServices.findBySubject(subject("signer.der"), 0, found));
        SignatureServices.releaseCertificate(found[0]);
        SignatureServices.getCRLByUri("http://crl.example.org/none", new byte[1][], new int[1]);
        byte[] der = pki.bytes("signer.der");
        // The call is over: the kept longs point at freed memory now.
        assertEquals(INVALID, store.setCert(der, store.keptCertificate));
        assertFalse(store.matchSubject(store.keptName, store.keptCertificate));
        assertEquals(INVALID, store.matchSubject2(store.keptName, subject("signer.der")));
        assertEquals(INVALID, store.setCRL(new byte[3], store.keptVector));
        // Made-up longs, and nulls.
        for (long forged : new long[] {0, 1, 0x7ffffff000L, -1})
            assertEquals(INVALID, store.setCert(der, forged));
        assertEquals(INVALID, store.setCert(null, 0));
    }

    @Test
    public void matchSubjectComparesDerNames() throws Exception {
        final byte[] signerSubject = subject("signer.der");
        final byte[] rootSubject = subject("root.der");
        final int[] results = new int[3];
        TestCertificateStore store = new TestCertificateStore() {
            @Override
            public int findCertificateBySubject(long name, long certificate, com.quiverdocs.pdf.PDFCancellationSignal c) {
                results[0] = matchSubject2(name, signerSubject);
                results[1] = matchSubject2(name, rootSubject);
                results[2] = matchSubject2(name, new byte[] {1, 2, 3});
                return 0;
            }
        };
        stores.add(store);
        assertEquals(OK, SignatureServices.findBySubject(signerSubject, 0, new long[1]));
        assertEquals(OK, results[0]);
        assertEquals(NOT_FOUND, results[1]);
        assertTrue("undecodable", results[2] < 0 && results[2] != NOT_FOUND);
    }

    @Test
    public void destroyingAnOlderStoreKeepsTheNewerOne() throws Exception {
        TestCertificateStore older = store("signer.der");
        TestCertificateStore newer = store("signer.der");
        long[] found = new long[1];
        older.destroy();
        assertEquals(OK, SignatureServices.findBySubject(subject("signer.der"), 0, found));
        assertNotEquals(0L, found[0]);
        SignatureServices.releaseCertificate(found[0]);
        assertEquals(0, older.finds);
        assertEquals(1, newer.finds);
        newer.destroy();
        assertEquals(INVALID, SignatureServices.findBySubject(subject("signer.der"), 0, found));
    }

    // ---- private key ----

    private static boolean verifies(byte[] der, int digest, byte[] data, byte[] value) throws Exception {
        java.security.PublicKey key = CertificateNames.parse(der).getPublicKey();
        Signature verifier = Signature.getInstance(TestPrivateKey.algorithm(digest, key.getAlgorithm()));
        verifier.initVerify(key);
        verifier.update(data);
        return verifier.verify(value);
    }

    @Test
    public void keysSignWithEveryDigest() throws Exception {
        byte[] data = "the signed attributes".getBytes(StandardCharsets.US_ASCII);
        Object[][] cases = {{"signer", 1, 2048}, {"ec-signer", 8, 0}};
        for (Object[] c : cases) {
            TestPrivateKey key = key((String) c[0]);
            assertEquals(OK, key.initStatus);
            assertEquals(BUSY, key.init(pki.bytes(c[0] + ".der")));
            assertEquals(((Integer) c[1]).intValue(), key.keyAlgorithm());
            PDFCertificate certificate = wrap(key.getCertificateNative());
            assertEquals(certificate.getPublicKeyAlgorithmNative(), SignatureServices.keyAlgorithm(key.handle()));
            assertEquals(certificate.getPublicKeySize(), SignatureServices.keySize(key.handle()));
            assertEquals(key.getCertificateNative(), SignatureServices.keyCertificate(key.handle()));
            if ((Integer) c[2] != 0)
                assertEquals(((Integer) c[2]).intValue(), certificate.getPublicKeySize());
            for (int digest : new int[] {1, 2, 4, 8}) {
                CancelProbe signal = signal();
                byte[][] value = new byte[1][];
                int[] algorithms = new int[2];
                assertEquals(c[0] + " " + digest, OK,
                             SignatureServices.sign(key.handle(), data, digest, signalHandle(signal), value, algorithms));
                assertSame(signal, key.lastSignal);
                assertTrue(c[0] + " " + digest, verifies(pki.bytes(c[0] + ".der"), digest, data, value[0]));
                assertEquals(digest, algorithms[0]);
                assertEquals(((Integer) c[1]).intValue(), algorithms[1]);
            }
        }
    }

    @Test
    public void signingFailuresAreReported() throws Exception {
        byte[] data = "data".getBytes(StandardCharsets.US_ASCII);
        TestPrivateKey key = key("signer");
        byte[][] value = new byte[1][];
        Object[][] cases = {
            // mode, status, signing key, digest used, expected
            {TestPrivateKey.Mode.STATUS, NOT_IMPLEMENTED, null, 0, NOT_IMPLEMENTED},
            {TestPrivateKey.Mode.STATUS, -5, null, 0, -5},
            {TestPrivateKey.Mode.NO_VALUE, 0, null, 0, SIGNER},
            {TestPrivateKey.Mode.SIGN, 0, "ec-signer", 0, SIGNER},
            {TestPrivateKey.Mode.SIGN, 0, "signer-dp", 0, SIGNER},
            {TestPrivateKey.Mode.SIGN, 0, null, 1, SIGNER},
            {TestPrivateKey.Mode.THROW, 0, null, 0, INVALID},
        };
        for (Object[] c : cases) {
            key.mode = (TestPrivateKey.Mode) c[0];
            key.status = (Integer) c[1];
            key.key = pki.privateKey(c[2] == null ? "signer" : (String) c[2]);
            key.digestOverride = (Integer) c[3];
            value[0] = null;
            assertEquals(java.util.Arrays.toString(c), ((Integer) c[4]).intValue(),
                         SignatureServices.sign(key.handle(), data, 2, 0, value, new int[2]));
            assertEquals(java.util.Arrays.toString(c), 0, value[0].length);
        }
        // The key never signs a digest itself.
        assertEquals(NOT_IMPLEMENTED, SignatureServices.signDigest(key.handle(), new byte[32], 2));
        // After the call its long is gone.
        key.mode = TestPrivateKey.Mode.SIGN;
        key.key = pki.privateKey("signer");
        assertEquals(OK, SignatureServices.sign(key.handle(), data, 2, 0, value, new int[2]));
        assertEquals(INVALID, key.setHash(new byte[4], 2, 1, key.keptHash));
        int calls = key.calls;
        assertEquals(INVALID, SignatureServices.signUnattached(key.handle(), data, 2));
        assertEquals(calls, key.calls);
    }

    @Test
    public void aKeyWhoseCertificateDoesNotLoad() throws Exception {
        TestPrivateKey key = new TestPrivateKey("no certificate".getBytes(StandardCharsets.US_ASCII),
                                                pki.privateKey("signer"), -7);
        keys.add(key);
        assertEquals(INVALID, key.initStatus);
        assertEquals("_keyAlgorithm unwritten", -7, key.keyAlgorithm());
        assertNotEquals(0L, key.handle());
        assertEquals(0L, key.getCertificateNative());
        assertEquals(0L, SignatureServices.keyCertificate(key.handle()));
        assertEquals(0, SignatureServices.keyAlgorithm(key.handle()));
        assertEquals(0, SignatureServices.keySize(key.handle()));
        assertEquals(INVALID, SignatureServices.sign(key.handle(), new byte[3], 2, 0, new byte[1][], new int[2]));
        assertEquals(0, key.calls);
        key.destroy();
        assertEquals(0L, key.handle());
        assertEquals(0L, key.getCertificateNative());
    }

    // ---- time-stamp server ----

    private TestTimeStampServer server() {
        TestTimeStampServer server = new TestTimeStampServer(pki);
        servers.add(server);
        return server;
    }

    /** The store the authority's chain check needs: the root trusted, its CRL served. */
    private void trustRoot() throws Exception {
        TestCertificateStore store = store("root.der");
        store.crls.put("http://crl.example.org/root.crl", pki.bytes("root.crl"));
    }

    @Test
    public void timeStampsComeFromTheJavaServer() throws Exception {
        trustRoot();
        TestTimeStampServer server = server();
        assertEquals(BUSY, server.init());
        byte[] data = "time-stamped bytes".getBytes(StandardCharsets.US_ASCII);
        long[] stamp = new long[1];
        assertEquals(OK, SignatureServices.timeStamp("http://tsa.example.org/", data, 2, stamp));
        assertNotEquals(0L, stamp[0]);
        SignatureServices.releaseTimeStamp(stamp[0]);
        assertEquals(OK, server.setResult);
        assertEquals(java.util.Collections.singletonList("http://tsa.example.org/"), server.urls);
        // The request is a proper one over the data's SHA-256.
        pki.write("asked.tsq", server.requests.get(0));
        String text = pki.openssl("ts", "-query", "-in", "asked.tsq", "-text").stdoutText();
        assertTrue(text, text.contains("Version: 1"));
        assertTrue(text, text.contains("Hash Algorithm: sha256"));
        assertTrue(text, text.contains("Certificate required: yes"));
        pki.write("asked.data", data);
        String digest = pki.openssl("dgst", "-sha256", "-hex", "asked.data").stdoutText().trim();
        StringBuilder imprint = new StringBuilder();
        java.util.regex.Matcher row = java.util.regex.Pattern.compile("(?m)^\\s*[0-9a-f]{4} - (.{1,47})")
                                          .matcher(text.substring(text.indexOf("Message data:")));
        while (row.find() && imprint.length() < 64)
            imprint.append(row.group(1).replaceAll("[-\\s]", ""));
        assertTrue(digest + " / " + imprint, digest.endsWith(" " + imprint));
    }

    @Test
    public void timeStampServerFailures() throws Exception {
        TestTimeStampServer server = server();
        byte[][] response = new byte[1][];
        Object[][] cases = {
            {TestTimeStampServer.Mode.STATUS, -5, -5},
            {TestTimeStampServer.Mode.NO_RESPONSE, 0, TIMESTAMP},
            {TestTimeStampServer.Mode.THROW, 0, INVALID},
        };
        for (Object[] c : cases) {
            server.mode = (TestTimeStampServer.Mode) c[0];
            server.status = (Integer) c[1];
            assertEquals(java.util.Arrays.toString(c), ((Integer) c[2]).intValue(),
                         SignatureServices.requestTimeStamp("http://tsa.example.org/", new byte[] {1, 2}, response));
        }
        assertEquals(INVALID, server.setTsResult(new byte[3], server.keptVector));
        assertArrayEquals(new byte[] {1, 2}, server.requests.get(0));

        // Two servers: destroying the older keeps the newer one installed.
        TestTimeStampServer newer = server();
        newer.mode = TestTimeStampServer.Mode.STATUS;
        newer.status = -7;
        server.destroy();
        assertEquals(-7, SignatureServices.requestTimeStamp("http://tsa.example.org/", new byte[] {1}, response));
        newer.destroy();
        assertEquals(INVALID, SignatureServices.requestTimeStamp("http://tsa.example.org/", new byte[] {1}, response));
    }
}
