package com.quiverdocs.pdf.testing;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;

/**
 * A one-page PDF whose signature field "Sig1" signs the whole file, the way a signer writes it:
 * the bytes around a zero-filled /Contents placeholder are signed by the openssl command (CMS,
 * detached, SHA-256) with a self-signed key made for the purpose, and the DER goes into the
 * placeholder as hex. Nothing trusts that key, so the chain does not verify.
 */
public final class SignedFixture {
    private static final int PLACEHOLDER = 8192;
    // Room for "[0 a b c]" of any size this fixture can have.
    private static final String RANGE_SLOT = "/ByteRange [0 0000000000 0000000000 0000000000]";

    private SignedFixture() {
    }

    public static File write(File folder, String name) throws IOException, InterruptedException {
        String zeros = new String(new char[2 * PLACEHOLDER]).replace('\0', '0');
        String signature = "<</Type/Sig/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached/M(D:20260101120000Z)"
                           + RANGE_SLOT + "/Contents <" + zeros + ">>>";
        byte[] bytes = PdfFixture.onePage("/AcroForm 7 0 R", "/Annots[6 0 R]", "", "BT /F1 12 Tf 20 100 Td (Signed) Tj ET",
                                          "<</Type/Annot/Subtype/Widget/FT/Sig/T(Sig1)/Rect[0 0 0 0]/P 4 0 R/V 8 0 R>>",
                                          "<</Fields[6 0 R]/SigFlags 3>>", signature);
        String text = new String(bytes, StandardCharsets.ISO_8859_1);
        int lt = text.indexOf("/Contents <") + "/Contents ".length();
        int after = text.indexOf('>', lt) + 1;
        String ranges = String.format("/ByteRange [0 %d %d %d]", lt, after, bytes.length - after);
        ranges += new String(new char[RANGE_SLOT.length() - ranges.length()]).replace('\0', ' ');
        int slot = text.indexOf(RANGE_SLOT);
        text = text.substring(0, slot) + ranges + text.substring(slot + RANGE_SLOT.length());

        File signed = new File(folder, name + ".signed-part");
        Files.write(signed.toPath(), (text.substring(0, lt) + text.substring(after)).getBytes(StandardCharsets.ISO_8859_1));
        File key = new File(folder, name + ".key"), cert = new File(folder, name + ".pem");
        File der = new File(folder, name + ".p7s");
        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
            key.getPath(), "-out", cert.getPath(), "-days", "30", "-subj", "/CN=Fixture signer");
        run("openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", signed.getPath(), "-out", der.getPath(),
            "-signer", cert.getPath(), "-inkey", key.getPath(), "-md", "sha256");
        byte[] value = Files.readAllBytes(der.toPath());
        if (value.length > PLACEHOLDER)
            throw new IOException("the signature does not fit its placeholder");
        StringBuilder hex = new StringBuilder();
        for (byte b : value)
            hex.append(String.format("%02x", b & 0xFF));
        text = text.substring(0, lt + 1) + hex + text.substring(lt + 1 + hex.length());
        return PdfFixture.write(new File(folder, name), text.getBytes(StandardCharsets.ISO_8859_1));
    }

    private static void run(String... command) throws IOException, InterruptedException {
        ToolRunner.Result result = ToolRunner.run(command);
        if (result.exitCode != 0)
            throw new IOException(String.join(" ", command) + ": " + result.stderr);
    }
}
