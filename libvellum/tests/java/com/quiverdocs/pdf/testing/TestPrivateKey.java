package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFCancellationSignal;
import com.quiverdocs.pdf.signatures.PDFPrivateKeyImpl;
import java.security.PrivateKey;
import java.security.Signature;

/** A key that signs with java.security, or misbehaves the way a test asks. */
public class TestPrivateKey extends PDFPrivateKeyImpl {
    public enum Mode { SIGN, STATUS, NO_VALUE, THROW }

    public final int initStatus;
    /** The key that signs (the certificate's own one unless a test swaps it). */
    public PrivateKey key;
    public Mode mode = Mode.SIGN;
    public int status;
    /** When non-zero, the digest used instead of the one asked for. */
    public int digestOverride;
    public int calls;
    public int setHashResult;
    public long keptHash;
    public PDFCancellationSignal lastSignal;

    /** keyAlgorithmBefore is written to _keyAlgorithm before init, to see whether init writes it. */
    public TestPrivateKey(byte[] derCertificate, PrivateKey key, int keyAlgorithmBefore) {
        this.key = key;
        _keyAlgorithm = keyAlgorithmBefore;
        initStatus = init(derCertificate);
    }

    public int keyAlgorithm() {
        return _keyAlgorithm;
    }

    public long handle() {
        return _handle;
    }

    /** The java.security algorithm of a digest flag and a key algorithm ("RSA", "EC"). */
    public static String algorithm(int digest, String keyAlgorithm) {
        String hash;
        switch (digest) {
        case 1: hash = "SHA1"; break;
        case 2: hash = "SHA256"; break;
        case 4: hash = "SHA384"; break;
        case 8: hash = "SHA512"; break;
        default: throw new IllegalArgumentException("digest " + digest);
        }
        return hash + "with" + ("EC".equals(keyAlgorithm) ? "ECDSA" : "RSA");
    }

    @Override
    public int sign(byte[] data, int digestAlgorithm, long hash, PDFCancellationSignal cancel) {
        ++calls;
        keptHash = hash;
        lastSignal = cancel;
        switch (mode) {
        case STATUS:
            return status;
        case NO_VALUE:
            return 0;
        case THROW:
            throw new IllegalStateException("key fails");
        default:
            break;
        }
        try {
            Signature signer = Signature.getInstance(
                algorithm(digestOverride != 0 ? digestOverride : digestAlgorithm, key.getAlgorithm()));
            signer.initSign(key);
            signer.update(data);
            int encrypt = "EC".equals(key.getAlgorithm()) ? 8 : 1;
            setHashResult = setHash(signer.sign(), digestAlgorithm, encrypt, hash);
            return setHashResult;
        } catch (java.security.GeneralSecurityException e) {
            throw new IllegalStateException(e);
        }
    }
}
