package com.quiverdocs.pdf.testing;

/**
 * The engine's side of the signature services, as its verifier and signer call them: the
 * installed certificate store and time-stamp server, and a private key by its handle. Its
 * natives live in the tests' own library (-Dvellum.shim), never in the library under test.
 * Certificates and time stamps handed out carry one reference each, for the release calls.
 */
public final class SignatureServices {
    private SignatureServices() {
    }

    public static void load() {
        VellumLibrary.loadShim();
    }

    /** The store's search for a DER subject name; found[0] the loaded certificate or 0. */
    public static native int findBySubject(byte[] derName, long cancel, long[] found);
    /** The same from a thread the VM does not know. */
    public static native int findBySubjectUnattached(byte[] derName);
    /** crl[0] the bytes delivered, capacity[0] the vector's capacity. */
    public static native int getCRLByUri(String uri, byte[][] crl, int[] capacity);
    public static native boolean isTrusted(long certificate);
    public static native void releaseCertificate(long certificate);

    /** value[0] the signature value, algorithms the digest and encryption flags it came with. */
    public static native int sign(long key, byte[] data, int digest, long cancel, byte[][] value, int[] algorithms);
    public static native int signUnattached(long key, byte[] data, int digest);
    public static native int signDigest(long key, byte[] digest, int algorithm);
    public static native long keyCertificate(long key);
    public static native int keyAlgorithm(long key);
    public static native int keySize(long key);

    /** The installed server's answer to a DER request. */
    public static native int requestTimeStamp(String url, byte[] request, byte[][] response);
    /** A time stamp over the data as the signer asks for one; stamp[0] its handle. */
    public static native int timeStamp(String url, byte[] data, int digest, long[] stamp);
    public static native void releaseTimeStamp(long stamp);

    /** Whether the crypto library's error queue held anything (it is emptied). */
    public static native boolean cryptoErrorsQueued();

    /** The folder of the process's test PKI; null without the openssl command. */
    public static native String pkiDir();
    /** A self-signed EC certificate (DER) with only these extensions; null on failure. */
    public static native byte[] pkiSelfSigned(String[] extensions, String subject, String options);
    /** A certificate NAME.key/.pem/.der issued by "root" or "inter"; null on failure. */
    public static native byte[] pkiIssue(String name, String subject, String ca, String[] extensions);

    /** What a signing info holds: its texts (0 reason, 1 legal attestation, 2 signer name,
     * 3 location, 4 contact info, 5 time-stamp server URL; null when not terminated), their
     * capacities, the signing time as PDF text (null when unset) and the lock fields. */
    public static native String signingInfoText(long info, int which);
    public static native int signingInfoCapacity(long info, int which);
    public static native String signingInfoTime(long info);
    public static native String[] signingInfoLockFields(long info);
    /** type, Filter, SubFilter, digest, encryption, MDP level, lock action, time stamp, revocation info. */
    public static native int[] signingInfoNumbers(long info);
    /** A build entry (0 Filter, 1 PubSec, 2 App): name bytes one per unit, date, revision,
     * pre-release, flags ("none", "nonEFontNoWarn", "trustedMode", "both"), revision text, then
     * each OS; null when the entry is not set. */
    public static native String[] signingInfoBuildData(long info, int entry);
    /** What the signer does after a signing with a time stamp. */
    public static native void setSigningInfoTimeStamp(long info, long stamp);

    /** A signed file written revision by revision: a one-page base (catalog 1, pages 2, page 3,
     * form 4) with the text field "Text1" (5), then revisions. Freed with freeSignedFile. */
    public static native long newSignedFile();
    public static native void freeSignedFile(long file);
    /** A revision with a new signature field "field" whose value openssl makes over the file as it
     * then stands: cms by the PKI's signer with sha256, the chain and the options, or for
     * ETSI.RFC3161 a time-stamp token of that openssl.cnf section (signer; "" the default).
     * extra goes into the signature dictionary, which always has /M; certify names it in /Perms.
     * False when signing failed. */
    public static native boolean signRevision(long file, String field, String subFilter, String signer,
                                              String cmsOptions, String extra, boolean certify);
    /** A revision writing the objects (number, value text) again or anew. */
    public static native void reviseObjects(long file, int[] numbers, String[] texts);
    public static native int newObjectNumber(long file);
    /** The page dictionary as the last revision wrote it, with more entries. */
    public static native String signedFilePage(long file, String extra);
    public static native byte[] signedFileBytes(long file);
    /** The object number of the last signature dictionary. */
    public static native int lastSignatureNumber(long file);
}
