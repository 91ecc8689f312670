package com.quiverdocs.pdf;

import java.io.InputStream;
import java.util.ArrayList;

/** An open document; the engine asks it for device resources and the document lock. */
public class PDFDocument {
    protected long _handle;

    public native int init(String path, boolean create, long cacheBudget, int endOffset);
    public native int initFromHandle(long handle);
    public native void destroy();
    public native void closeNative();
    public native int reopenNative(String path);
    public native int reopenFromFile(String path);
    public native int loadPageCount();
    public native int pageCount();
    public native boolean requiresPassword();
    public native int setPassword(String password);
    public native String getPassword();
    public native String getFilePath();
    public native int saveToPath(String path, long cancel, long progress);
    public native int saveToFileDescriptor(int fd, long cancel, long progress);
    public native int saveTempNative(String path, long cancel);
    public native boolean isModified();
    public native boolean isReadOnly();
    public native boolean hasSignatures();
    public native boolean isCertifyAllowed();
    public native int getSignaturesStatusNative();
    public native int verifyAllSignaturesNative(boolean reset, long cancel, long progress);
    public native boolean isPermissionGrantedNative(long mask);
    public native boolean requiresFullAccessNative(long mask);
    public native Object getSecurityHandler();
    public native int setOutputSecurityHandlerNative(long handler);
    public native int pushStateNative();
    public native int popStateNative(boolean commit);
    public native int undoNative();
    public native int redoNative();
    public native boolean canUndoNative();
    public native boolean canRedoNative();
    public native int restoreLastStableStateNative();
    public native int incrementLockCount(int kind, int owner);
    public native int decrementLockCount(int kind, int owner);
    public native int getLockCount(int kind, int owner);
    public native int insertPageNative(int index, float llx, float lly, float urx, float ury);
    public native int removePagesNative(int first, int count);
    public native long getPrivateDataNative();

    // Called by the engine.

    public String getSystemFontPath(String name, String secondName, int a, int b, int c) {
        throw new UnsupportedOperationException("PDFDocument.getSystemFontPath");
    }

    public InputStream getSystemCMapStream(String name) {
        throw new UnsupportedOperationException("PDFDocument.getSystemCMapStream");
    }

    public byte[] getSystemCMYKProfile() {
        throw new UnsupportedOperationException("PDFDocument.getSystemCMYKProfile");
    }

    public String getUpdatePath(boolean otherDocument) {
        throw new UnsupportedOperationException("PDFDocument.getUpdatePath");
    }

    public String generateDocId() {
        throw new UnsupportedOperationException("PDFDocument.generateDocId");
    }

    public byte[] generateRandomSequence(int count) {
        throw new UnsupportedOperationException("PDFDocument.generateRandomSequence");
    }

    public void onLock(int kind) {
        throw new UnsupportedOperationException("PDFDocument.onLock");
    }

    public void onUnlock(int kind) {
        throw new UnsupportedOperationException("PDFDocument.onUnlock");
    }

    public int onTryLock(int kind) {
        throw new UnsupportedOperationException("PDFDocument.onTryLock");
    }

    public boolean onHasLock(int kind) {
        throw new UnsupportedOperationException("PDFDocument.onHasLock");
    }

    public ArrayList<byte[]> getCharSetRepresentations(String text) {
        throw new UnsupportedOperationException("PDFDocument.getCharSetRepresentations");
    }
}
