package com.quiverdocs.pdf.signatures;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;

import com.quiverdocs.pdf.testing.SignatureServices;
import com.quiverdocs.pdf.testing.TestCertificateStore;
import com.quiverdocs.pdf.testing.TestPkiFiles;
import com.quiverdocs.pdf.testing.TestTimeStampServer;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.nio.charset.StandardCharsets;
import java.text.SimpleDateFormat;
import java.util.Locale;
import java.util.TimeZone;
import org.junit.Before;
import org.junit.Test;

/** Time stamps the signer obtains through the Java server, read back against openssl's view of the reply. */
public class PDFTimeStampTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int BUSY = -994;

    private TestPkiFiles pki;
    private TestCertificateStore store;
    private TestTimeStampServer server;
    private PDFSigningInfo info;

    @Before
    public void setUp() throws Exception {
        pki = TestPkiFiles.get();
        // The authority's chain check needs the root trusted and its CRL.
        store = new TestCertificateStore();
        open.add(store::destroy);
        store.trustTestRoot(pki);
        server = new TestTimeStampServer(pki);
        open.add(server::destroy);
        info = new PDFSigningInfo();
        open.add(info::destroy);
        assertEquals(OK, info.init());
    }

    private static String field(String text, String name) {
        int at = text.indexOf(name);
        if (at < 0)
            throw new AssertionError("no " + name + " in\n" + text);
        int end = text.indexOf('\n', at);
        return text.substring(at + name.length(), end).trim();
    }

    private static long part(String text, String unit) {
        for (String piece : text.split(",")) {
            piece = piece.trim();
            if (piece.endsWith(" " + unit))
                return piece.startsWith("0x") ? Long.parseLong(piece.substring(2, piece.indexOf(' ')), 16) : 0;
        }
        return 0;
    }

    @Test
    public void gettersAgreeWithOpensslsReplyText() throws Exception {
        assertEquals(0L, info.getTimeStampNative());
        for (String section : new String[] {"tsa_full", "tsa_coarse"}) {
            server.section = section;
            long[] stamp = new long[1];
            byte[] data = ("stamped by " + section).getBytes(StandardCharsets.US_ASCII);
            assertEquals(section, OK, SignatureServices.timeStamp("http://tsa.example.org/", data, 2, stamp));
            SignatureServices.setSigningInfoTimeStamp(info._handle, stamp[0]);
            SignatureServices.releaseTimeStamp(stamp[0]);
            assertEquals(stamp[0], info.getTimeStampNative());
            PDFTimeStamp timeStamp = new PDFTimeStamp(info.getTimeStampNative());
            assertEquals(BUSY, timeStamp.init(stamp[0]));

            byte[] reply = server.responses.get(server.responses.size() - 1);
            pki.write("reply.tsr", reply);
            String text = pki.openssl("ts", "-reply", "-in", "reply.tsr", "-text").stdoutText();
            String accuracy = field(text, "Accuracy:");
            long expected = part(accuracy, "seconds") * 1000000 + part(accuracy, "millis") * 1000
                            + part(accuracy, "micros");
            assertEquals(section + " " + accuracy, expected, timeStamp.getSigningTimeAccuracy());
            if (section.equals("tsa_full"))
                assertEquals(1500100L, expected);
            else
                assertEquals(3000000000L, expected);

            String time = field(text, "Time stamp:").replaceAll("\\.\\d+", "").replaceAll("\\s+", " ");
            SimpleDateFormat in = new SimpleDateFormat("MMM d HH:mm:ss yyyy zzz", Locale.US);
            SimpleDateFormat out = new SimpleDateFormat("'D:'yyyyMMddHHmmss'Z'", Locale.US);
            out.setTimeZone(TimeZone.getTimeZone("UTC"));
            assertEquals(section, out.format(in.parse(time)), timeStamp.getSigningTimeNative());

            String tsa = field(text, "TSA:");
            if (tsa.startsWith("DirName:"))
                assertEquals(section, tsa.substring(8).replaceFirst("^/", "").replace("/", ", "),
                             timeStamp.getSignerName());
            else
                assertEquals(section, "", timeStamp.getSignerName());
            assertEquals("sha256", field(text, "Hash Algorithm:"));
            assertEquals(2, timeStamp.getMessageImprintAlgorithmNative());
            assertEquals(1, timeStamp.getStatusNative());
            assertEquals(2, timeStamp.getSigningDigestAlgorithmNative());
            assertEquals(1, timeStamp.getSigningEncryptAlgorithmNative());
            long tsaCertificate = timeStamp.getTimeStampCertificateNative();
            assertNotEquals(0L, tsaCertificate);
            PDFCertificate certificate = new PDFCertificate(tsaCertificate);
            assertEquals("Test TSA DP", certificate.getSubjectName());
            certificate.destroy();

            timeStamp.destroy();
            assertEquals(0, timeStamp.getStatusNative());
            assertNull(timeStamp.getSignerName());
            assertNull(timeStamp.getSigningTimeNative());
            assertEquals(0L, timeStamp.getSigningTimeAccuracy());
            assertEquals(0L, timeStamp.getTimeStampCertificateNative());
            assertEquals(INVALID, timeStamp.init(0));
        }
    }
}
