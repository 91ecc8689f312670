package com.quiverdocs.pdf.security;

/** The password-based handler. */
public class PDFStandardSecurityHandler extends PDFSecurityHandler {
    public PDFStandardSecurityHandler() {
    }

    public PDFStandardSecurityHandler(long handle) {
        super(handle);
    }

    public native int setNative(String userPassword, String ownerPassword, int permissions, boolean encryptMetadata,
                                int cryptMethod, int keyLengthBits);
    public native boolean userPasswordExists();
    public native boolean ownerPasswordExists();
    public native int pdfPermissions();
    public native int revision();
}
