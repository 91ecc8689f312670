package com.quiverdocs.pdf.testing;

import java.io.ByteArrayInputStream;
import java.security.cert.CertificateException;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;

/** What Java's own X.509 reader sees in a DER certificate. */
public final class CertificateNames {
    private CertificateNames() {
    }

    public static X509Certificate parse(byte[] der) {
        try {
            return (X509Certificate) CertificateFactory.getInstance("X.509")
                .generateCertificate(new ByteArrayInputStream(der));
        } catch (CertificateException e) {
            throw new IllegalArgumentException("not a certificate", e);
        }
    }

    /** The DER subject name. */
    public static byte[] subject(byte[] der) {
        return parse(der).getSubjectX500Principal().getEncoded();
    }
}
