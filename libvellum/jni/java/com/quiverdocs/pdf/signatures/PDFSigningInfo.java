package com.quiverdocs.pdf.signatures;

/** Everything the signer needs for one signature. */
public class PDFSigningInfo {
    protected long _handle;

    public native int init();
    public native void destroy();
    public native int setTypeNative(int type);
    public native int setFilterNative(int filter);
    public native int setSubFilterNative(int subFilter);
    public native int setDigestAlgorithmNative(int digest);
    public native int setEncryptAlgorithmNative(int encrypt);
    public native int setMdpPermissionsNative(int permissions);
    public native int setFieldLockActionNative(int action);
    public native int setCreateTimeStampNative(boolean create);
    public native int setAddRevInfoNative(boolean add);
    public native int setReasonNative(String reason);
    public native int setLegalAttestationNative(String text);
    public native int setSignerNameNative(String name);
    public native int setLocationNative(String location);
    public native int setContactInfoNative(String contactInfo);
    public native int setTssURLNative(String url);
    public native int setTimeNative(String pdfDate);
    public native int addLockFieldNative(String name);
    public native int setAppBuildDataNative(String name, String date, int revision, boolean preRelease, String os,
                                            boolean nonEFontNoWarn, boolean trustedMode, String revisionText);
    public native int setFilterBuildDataNative(String name, String date, int revision, boolean preRelease, String os,
                                               boolean nonEFontNoWarn, boolean trustedMode, String revisionText);
    public native int setPubSecBuildDataNative(String name, String date, int revision, boolean preRelease, String os,
                                               boolean nonEFontNoWarn, boolean trustedMode, String revisionText);
    public native long getTimeStampNative();
}
