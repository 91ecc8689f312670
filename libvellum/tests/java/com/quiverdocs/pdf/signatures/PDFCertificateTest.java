package com.quiverdocs.pdf.signatures;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.quiverdocs.pdf.testing.SignatureServices;
import com.quiverdocs.pdf.testing.TestPkiFiles;
import com.quiverdocs.pdf.testing.TestPrivateKey;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.text.SimpleDateFormat;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.TimeZone;
import org.junit.Before;
import org.junit.Test;

/** The certificate getters over certificates of the test PKI, checked against openssl. */
public class PDFCertificateTest extends VellumTestCase {
    private static final int BUSY = -994;
    private static final int INVALID = -999;

    private TestPkiFiles pki;

    @Before
    public void setUp() {
        pki = TestPkiFiles.get();
    }

    /** The certificate as a key's certificate shows it. */
    private PDFCertificate certificate(byte[] der) {
        TestPrivateKey key = new TestPrivateKey(der, null, 0);
        open.add(key::destroy);
        assertEquals(0, key.initStatus);
        PDFCertificate certificate = new PDFCertificate(key.getCertificateNative());
        open.add(certificate::destroy);
        return certificate;
    }

    private PDFCertificateExtension extension(PDFCertificate certificate, int index) {
        PDFCertificateExtension extension = certificate.getExtension(index);
        return extension == null ? null : kept(extension);
    }

    /** The extension peer, destroyed after the test before its certificate. */
    private <T extends PDFCertificateExtension> T kept(T extension) {
        open.add(extension::destroy);
        return extension;
    }

    private static String field(String text, String name) {
        int at = text.indexOf(name);
        if (at < 0)
            throw new AssertionError("no " + name + " in\n" + text);
        int end = text.indexOf('\n', at);
        return text.substring(at + name.length(), end < 0 ? text.length() : end).trim();
    }

    private static String hex(byte[] bytes) {
        StringBuilder out = new StringBuilder();
        for (byte b : bytes)
            out.append(String.format("%02x", b & 0xff));
        return out.toString();
    }

    /** openssl's "Jan  1 00:00:00 2021 GMT" as PDF date text. */
    private static String pdfDate(String openssl) throws Exception {
        SimpleDateFormat in = new SimpleDateFormat("MMM d HH:mm:ss yyyy zzz", Locale.US);
        SimpleDateFormat out = new SimpleDateFormat("'D:'yyyyMMddHHmmss'Z'", Locale.US);
        out.setTimeZone(TimeZone.getTimeZone("UTC"));
        return out.format(in.parse(openssl.replaceAll("\\s+", " ")));
    }

    /** The subject or issuer as openssl's compat form prints it, "/" turned into ", ". */
    private static String compatName(String printed) {
        return printed.replaceFirst("^/", "").replace("/", ", ");
    }

    /** (critical, value hex) of each extension, from openssl asn1parse in the certificate's order. */
    private List<String[]> parsedExtensions(String file) throws Exception {
        String[] lines = pki.openssl("asn1parse", "-inform", "DER", "-in", file).stdoutText().split("\n");
        List<String[]> out = new ArrayList<>();
        for (int i = 0; i < lines.length; ++i) {
            if (!lines[i].contains("prim: OBJECT"))
                continue;
            int next = i + 1;
            boolean critical = false;
            if (next < lines.length && lines[next].contains("prim: BOOLEAN")) {
                critical = !lines[next].trim().endsWith(":0");
                ++next;
            }
            if (next < lines.length && lines[next].contains("prim: OCTET STRING") && lines[next].contains("[HEX DUMP]:"))
                out.add(new String[] {lines[i].substring(lines[i].lastIndexOf(':') + 1).trim(),
                                      Boolean.toString(critical),
                                      lines[next].substring(lines[next].indexOf("[HEX DUMP]:") + 11).trim().toLowerCase()});
        }
        return out;
    }

    private static final Map<String, String[]> KNOWN = new HashMap<>();
    static {
        // openssl's name -> (kind, dotted identifier)
        KNOWN.put("X509v3 Authority Key Identifier", new String[] {"1", "2.5.29.35"});
        KNOWN.put("X509v3 Subject Key Identifier", new String[] {"2", "2.5.29.14"});
        KNOWN.put("X509v3 Key Usage", new String[] {"3", "2.5.29.15"});
        KNOWN.put("X509v3 Subject Alternative Name", new String[] {"6", "2.5.29.17"});
        KNOWN.put("X509v3 Basic Constraints", new String[] {"9", "2.5.29.19"});
        KNOWN.put("X509v3 Extended Key Usage", new String[] {"12", "2.5.29.37"});
        KNOWN.put("X509v3 CRL Distribution Points", new String[] {"13", "2.5.29.31"});
    }

    private void expectLikeOpenssl(String file) throws Exception {
        byte[] der = pki.bytes(file);
        PDFCertificate c = certificate(der);
        String peer = pki.openssl("x509", "-inform", "DER", "-in", file, "-noout", "-text", "-serial", "-dates",
                                  "-fingerprint", "-sha1", "-subject", "-issuer", "-nameopt", "compat").stdoutText();
        assertEquals(file, Integer.parseInt(field(peer, "Version: ").substring(0, 1)), c.getVersion());
        String serial = field(peer, "serial=").toLowerCase();
        assertEquals(file, serial.length() % 2 == 1 ? "0" + serial : serial, hex(c.getSerialNumber()));
        assertEquals(file, compatName(field(peer, "subject=")), c.getSubject());
        assertEquals(file, compatName(field(peer, "issuer=")), c.getIssuer());
        assertEquals(file, pdfDate(field(peer, "notBefore=")), c.getValidFromNative());
        assertEquals(file, pdfDate(field(peer, "notAfter=")), c.getValidToNative());
        assertEquals(file, field(peer, "Fingerprint=").replace(":", "").toLowerCase(), hex(c.getCertificateDataHash()));
        assertArrayEquals(file, der, c.getCertificateData());
        if (c.getPublicKeyAlgorithmNative() == 1)
            assertEquals(file, c.getPublicKeySize() + " bit)", field(peer, "Public-Key: ("));
        assertEquals(0, c.getSubjectUID().length);
        assertEquals(0, c.getIssuerUID().length);
        // Nothing was verified yet.
        assertNull(c.getValidationTimeNative());
        assertNull(c.getValidationTimeStampNative());
        assertEquals(0, c.getStatusNative());
        assertEquals(0L, c.getIssuerCertNative());

        List<String[]> parsed = parsedExtensions(file);
        assertEquals(file, parsed.size(), c.getNumExtensions());
        for (int i = 0; i < parsed.size(); ++i) {
            PDFCertificateExtension e = extension(c, i);
            assertNotNull(file + " " + i, e);
            assertEquals(file + " " + i, parsed.get(i)[2], hex(e.getValue()));
            assertEquals(file + " " + i, Boolean.parseBoolean(parsed.get(i)[1]), e.isCritical());
            String[] known = KNOWN.get(parsed.get(i)[0]);
            if (known != null) {
                assertEquals(file + " " + parsed.get(i)[0], Integer.parseInt(known[0]), e.getTypeNative());
                assertEquals(file + " " + parsed.get(i)[0], known[1], e.getId());
            }
        }
        assertNull(c.getExtension(-1));
        assertNull(c.getExtension(parsed.size()));
    }

    @Test
    public void gettersAgreeWithOpensslForThePkiCertificates() throws Exception {
        for (String file : new String[] {"root.der", "inter.der", "signer.der", "tsa.der", "v1.der"})
            expectLikeOpenssl(file);
    }

    @Test
    public void madeCertificatesAgreeWithOpenssl() throws Exception {
        String[][] cases = {
            {"ku.der", "keyUsage=critical,digitalSignature,nonRepudiation", "/CN=Usage"},
            {"eku.der", "extendedKeyUsage=timeStamping,1.2.3.4.5", "/CN=Purposes"},
            {"serial.der", "basicConstraints=critical,CA:TRUE", "/CN=Serial"},
        };
        for (String[] c : cases) {
            byte[] der = SignatureServices.pkiSelfSigned(new String[] {c[1]}, c[2],
                                                         c[0].equals("serial.der") ? "-set_serial 0x8F01" : "");
            assertNotNull(c[0], der);
            pki.write(c[0], der);
            expectLikeOpenssl(c[0]);
        }
        // The serial's top bit is set: two bytes, no sign byte.
        PDFCertificate serial = certificate(pki.bytes("serial.der"));
        assertEquals("8f01", hex(serial.getSerialNumber()));
    }

    @Test
    public void namesFallBackToTheEmailAddress() {
        String[][] cases = {
            {"/O=Example/CN=Common/emailAddress=both@example.org", "Common"},
            {"/O=Example/emailAddress=only@example.org", "only@example.org"},
            {"/O=Example/OU=Nobody", ""},
        };
        for (String[] c : cases) {
            PDFCertificate certificate = certificate(SignatureServices.pkiSelfSigned(new String[0], c[0], ""));
            assertEquals(c[0], c[1], certificate.getSubjectName());
            // Self-signed: the issuer is the same name.
            assertEquals(c[0], c[1], certificate.getIssuerName());
        }
        assertEquals("Test Signer", certificate(bytes("signer.der")).getSubjectName());
        assertEquals("Test Intermediate", certificate(bytes("signer.der")).getIssuerName());
    }

    private byte[] bytes(String file) {
        try {
            return pki.bytes(file);
        } catch (java.io.IOException e) {
            throw new AssertionError(e);
        }
    }

    private PDFCertificate withExtension(String extension) {
        byte[] der = SignatureServices.pkiSelfSigned(new String[] {extension}, "/CN=Extension", "");
        assertNotNull(extension, der);
        return certificate(der);
    }

    @Test
    public void keyUsageMasks() {
        Object[][] cases = {
            {"keyUsage=critical,digitalSignature,nonRepudiation", 3},
            {"keyUsage=keyAgreement,decipherOnly", 0x110},
            {"keyUsage=keyCertSign,cRLSign", 0x60},
        };
        for (Object[] c : cases) {
            PDFCertificate certificate = withExtension((String) c[0]);
            PDFCertificateKeyUsage usage = kept(new PDFCertificateKeyUsage(certificate.getKeyUsageNative()));
            assertEquals((String) c[0], ((Integer) c[1]).intValue(), usage.getKeyUsagesNative());
            assertEquals(3, usage.getTypeNative());
            assertEquals(0L, certificate.getBasicConstraintsNative());
            assertEquals(0L, certificate.getExtendedKeyUsageNative());
            // getExtension makes the subclass by kind.
            PDFCertificateExtension made = extension(certificate, 0);
            assertTrue(made instanceof PDFCertificateKeyUsage);
            assertEquals(((Integer) c[1]).intValue(), ((PDFCertificateKeyUsage) made).getKeyUsagesNative());
        }
    }

    @Test
    public void extendedKeyUsageWithAnUnknownPurpose() {
        PDFCertificate certificate = withExtension("extendedKeyUsage=timeStamping,1.2.3.4.5");
        PDFCertificateExtension made = extension(certificate, 0);
        assertTrue(made instanceof PDFCertificateExtendedKeyUsage);
        PDFCertificateExtendedKeyUsage usage = (PDFCertificateExtendedKeyUsage) made;
        assertEquals(0x40, usage.getXKeyUsagesNative());
        assertEquals(1, usage.getNumUnknownXKeyUsages());
        assertEquals("1.2.3.4.5", usage.getUnknownXKeyUsage(0));
        assertNull(usage.getUnknownXKeyUsage(-1));
        assertNull(usage.getUnknownXKeyUsage(1));
        assertEquals(HandleOf.extension(usage), certificate.getExtendedKeyUsageNative());
    }

    @Test
    public void basicConstraintsPathLengths() {
        Object[][] cases = {
            {"basicConstraints=critical,CA:TRUE", true, -1},
            {"basicConstraints=critical,CA:TRUE,pathlen:0", true, 0},
            {"basicConstraints=critical,CA:TRUE,pathlen:3", true, 3},
            {"basicConstraints=CA:FALSE", false, -1},
        };
        for (Object[] c : cases) {
            PDFCertificate certificate = withExtension((String) c[0]);
            PDFCertificateBasicConstraints constraints =
                kept(new PDFCertificateBasicConstraints(certificate.getBasicConstraintsNative()));
            assertEquals((String) c[0], c[1], constraints.isCA());
            assertEquals((String) c[0], ((Integer) c[2]).intValue(), constraints.getPathLen());
            assertTrue(extension(certificate, 0) instanceof PDFCertificateBasicConstraints);
        }
    }

    @Test
    public void subclassesOverAnotherKindGiveTheirNeutralValues() {
        PDFCertificate certificate = withExtension("keyUsage=digitalSignature");
        long keyUsage = certificate.getKeyUsageNative();
        PDFCertificateBasicConstraints constraints = kept(new PDFCertificateBasicConstraints(keyUsage));
        PDFCertificateExtendedKeyUsage purposes = kept(new PDFCertificateExtendedKeyUsage(keyUsage));
        assertFalse(constraints.isCA());
        assertEquals(-1, constraints.getPathLen());
        assertEquals(-1, purposes.getXKeyUsagesNative());
        assertEquals(-1, purposes.getNumUnknownXKeyUsages());
        assertNull(purposes.getUnknownXKeyUsage(0));
        // The base getters still read the extension itself.
        assertEquals(3, constraints.getTypeNative());
        assertEquals("2.5.29.15", purposes.getId());

        PDFCertificate other = withExtension("basicConstraints=critical,CA:TRUE");
        PDFCertificateKeyUsage usage = kept(new PDFCertificateKeyUsage(other.getBasicConstraintsNative()));
        assertEquals(-1, usage.getKeyUsagesNative());
    }

    @Test
    public void peersTakeOneHandleAndGiveNeutralValuesWithoutOne() {
        PDFCertificate certificate = certificate(bytes("signer.der"));
        long handle = HandleOf.certificate(certificate);
        assertEquals(BUSY, certificate.init(handle));
        PDFCertificate second = new PDFCertificate(handle);
        second.destroy();
        second.destroy();
        assertEquals(INVALID, second.init(0));
        assertEquals(0, second.getVersion());
        assertNull(second.getSubject());
        assertNull(second.getSubjectName());
        assertNull(second.getSerialNumber());
        assertNull(second.getCertificateData());
        assertNull(second.getValidFromNative());
        assertNull(second.getChainExpirationTimeNative());
        assertNull(second.getExtension(0));
        assertEquals(0, second.getNumExtensions());
        assertEquals(0L, second.getKeyUsageNative());
        assertFalse(second.isLTVEnabled());
        // The first peer still holds its own reference.
        assertEquals("Test Signer", certificate.getSubjectName());

        PDFCertificateKeyUsage usage = new PDFCertificateKeyUsage(withExtension("keyUsage=digitalSignature")
                                                                      .getKeyUsageNative());
        usage.destroy();
        assertEquals(-1, usage.getKeyUsagesNative());
        assertEquals(0, usage.getTypeNative());
        assertNull(usage.getId());
        assertNull(usage.getValue());
        assertFalse(usage.isCritical());
        PDFCertificateBasicConstraints constraints = new PDFCertificateBasicConstraints(
            withExtension("basicConstraints=CA:TRUE").getBasicConstraintsNative());
        constraints.destroy();
        assertEquals(-1, constraints.getPathLen());
    }

    @Test
    public void chainExpirationOfAnUnverifiedCertificateIsItsOwnEnd() {
        PDFCertificate certificate = certificate(bytes("signer.der"));
        assertEquals(certificate.getValidToNative(), certificate.getChainExpirationTimeNative());
        assertNotEquals(certificate.getValidFromNative(), certificate.getValidToNative());
        assertEquals("D:20210101000000Z", certificate.getValidFromNative());
        assertEquals("D:20410101000000Z", certificate.getValidToNative());
    }
}
