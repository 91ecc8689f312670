package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFCancellationSignal;
import com.quiverdocs.pdf.signatures.PDFCertificateStoreImpl;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * A certificate store of DER certificates found by their DER subject, and CRLs by URI. What
 * it answers can be changed for a test; every call and what the setters gave are recorded.
 */
public class TestCertificateStore extends PDFCertificateStoreImpl {
    public enum Mode { ANSWER, THROW, STATUS }

    public final Map<String, byte[]> certificates = new HashMap<>();
    public final Map<String, byte[]> crls = new HashMap<>();
    /** When set, loaded for every subject instead of the matching certificate. */
    public byte[] answerAlways;
    public Mode mode = Mode.ANSWER;
    public int status;
    public int finds;
    public int crlRequests;
    public final List<Integer> setterResults = new ArrayList<>();
    public final List<Boolean> matches = new ArrayList<>();
    public final List<String> uris = new ArrayList<>();
    public PDFCancellationSignal lastSignal;
    /** The longs of the last call, kept past its end. */
    public long keptName;
    public long keptCertificate;
    public long keptVector;

    public TestCertificateStore() {
        int result = init();
        if (result != 0)
            throw new IllegalStateException("PDFCertificateStoreImpl.init: " + result);
    }

    /** The test PKI's root as anchor, and its CRL at its distribution point. */
    public void trustTestRoot(TestPkiFiles pki) throws java.io.IOException {
        add(pki.bytes("root.der"), CertificateNames.subject(pki.bytes("root.der")));
        crls.put("http://crl.example.org/root.crl", pki.bytes("root.crl"));
    }

    public void add(byte[] derCertificate, byte[] derSubject) {
        certificates.put(java.util.Arrays.toString(derSubject), derCertificate);
    }

    private int answer() {
        if (mode == Mode.THROW)
            throw new IllegalStateException("store fails");
        return mode == Mode.STATUS ? status : 0;
    }

    @Override
    public int findCertificateBySubject(long name, long certificate, PDFCancellationSignal cancel) {
        ++finds;
        keptName = name;
        keptCertificate = certificate;
        lastSignal = cancel;
        if (mode != Mode.ANSWER)
            return answer();
        byte[] der = answerAlways;
        if (der == null) {
            for (Map.Entry<String, byte[]> entry : certificates.entrySet()) {
                if (matchSubject2(name, CertificateNames.subject(entry.getValue())) == 0)
                    der = entry.getValue();
            }
        }
        if (der != null) {
            setterResults.add(setCert(der, certificate));
            matches.add(matchSubject(name, certificate));
        }
        return 0;
    }

    @Override
    public int getCRLByUri(String uri, long vector, PDFCancellationSignal cancel) {
        ++crlRequests;
        uris.add(uri);
        keptVector = vector;
        lastSignal = cancel;
        if (mode != Mode.ANSWER)
            return answer();
        byte[] der = crls.get(uri);
        if (der != null)
            setterResults.add(setCRL(der, vector));
        return 0;
    }
}
