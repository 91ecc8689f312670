package com.quiverdocs.pdf.testing;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;

/**
 * A signed PDF written revision by revision the way signers and editors append to a file; the
 * signature values come from the openssl command (see SignatureServices.signRevision).
 */
public final class SignedRevisions implements AutoCloseable {
    /** The base's text field "Text1" and its form. */
    public static final int TEXT_FIELD = 5;
    public static final int ACRO_FORM = 4;
    public static final int PAGE = 3;

    private long mFile;

    public SignedRevisions() {
        SignatureServices.load();
        mFile = SignatureServices.newSignedFile();
    }

    /** An approval over the file as it stands, by the PKI's signer with sha256. */
    public SignedRevisions sign(String field, String signer, String extra) {
        return sign(field, "adbe.pkcs7.detached", signer, "", extra, false);
    }

    public SignedRevisions sign(String field, String subFilter, String signer, String cmsOptions, String extra,
                                boolean certify) {
        if (!SignatureServices.signRevision(mFile, field, subFilter, signer, cmsOptions, extra, certify))
            throw new AssertionError("signing " + field + " by " + signer + " failed");
        return this;
    }

    /** A revision writing the objects (number, text pairs) again or anew. */
    public SignedRevisions revise(Object... numbersAndTexts) {
        int[] numbers = new int[numbersAndTexts.length / 2];
        String[] texts = new String[numbers.length];
        for (int i = 0; i < numbers.length; ++i) {
            numbers[i] = (Integer) numbersAndTexts[2 * i];
            texts[i] = (String) numbersAndTexts[2 * i + 1];
        }
        SignatureServices.reviseObjects(mFile, numbers, texts);
        return this;
    }

    public int newNumber() {
        return SignatureServices.newObjectNumber(mFile);
    }

    public String pageText(String extra) {
        return SignatureServices.signedFilePage(mFile, extra);
    }

    /** The object number of the last signature dictionary. */
    public int lastSignature() {
        return SignatureServices.lastSignatureNumber(mFile);
    }

    public byte[] bytes() {
        return SignatureServices.signedFileBytes(mFile);
    }

    public File write(File file) throws IOException {
        Files.write(file.toPath(), bytes());
        return file;
    }

    @Override
    public void close() {
        SignatureServices.freeSignedFile(mFile);
        mFile = 0;
    }
}
