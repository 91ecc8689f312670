package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFCancellationSignal;
import com.quiverdocs.pdf.signatures.PDFTimeStampServerImpl;
import java.util.ArrayList;
import java.util.List;

/**
 * A time-stamp server that answers with "openssl ts -reply" of a section of the test PKI's
 * configuration, or misbehaves the way a test asks. Requests are kept.
 */
public class TestTimeStampServer extends PDFTimeStampServerImpl {
    public enum Mode { REPLY, STATUS, NO_RESPONSE, THROW }

    private final TestPkiFiles mPki;
    public String section = "tsa_full";
    public Mode mode = Mode.REPLY;
    public int status;
    public int calls;
    public final List<String> urls = new ArrayList<>();
    public final List<byte[]> requests = new ArrayList<>();
    public final List<byte[]> responses = new ArrayList<>();
    public int setResult;
    public long keptVector;
    public PDFCancellationSignal lastSignal;

    public TestTimeStampServer(TestPkiFiles pki) {
        mPki = pki;
        int result = init();
        if (result != 0)
            throw new IllegalStateException("PDFTimeStampServerImpl.init: " + result);
    }

    @Override
    public int requestTimeStamp(String url, byte[] request, long vector, PDFCancellationSignal cancel) {
        ++calls;
        urls.add(url);
        requests.add(request);
        keptVector = vector;
        lastSignal = cancel;
        switch (mode) {
        case STATUS:
            return status;
        case NO_RESPONSE:
            return 0;
        case THROW:
            throw new IllegalStateException("server fails");
        default:
            break;
        }
        try {
            String name = "request-" + System.nanoTime();
            mPki.write(name + ".tsq", request);
            mPki.openssl("ts", "-reply", "-config", "openssl.cnf", "-section", section, "-queryfile", name + ".tsq",
                         "-out", name + ".tsr");
            byte[] response = mPki.bytes(name + ".tsr");
            responses.add(response);
            setResult = setTsResult(response, vector);
            return setResult;
        } catch (Exception e) {
            throw new IllegalStateException(e);
        }
    }
}
