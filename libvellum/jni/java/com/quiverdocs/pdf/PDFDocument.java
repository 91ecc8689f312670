package com.quiverdocs.pdf;

import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.UUID;
import java.util.concurrent.locks.ReentrantLock;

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

    // Called by the engine. This device has no fonts, CMaps, colour profile or edit-state file
    // of its own; applications (and the tests' TestDocument) give them.

    /** The status the engine gives up with when a lock is busy. */
    public static final int ERROR_BUSY = -994;

    private final ReentrantLock[] _locks = {new ReentrantLock(), new ReentrantLock()};
    private final SecureRandom _random = new SecureRandom();

    public String getSystemFontPath(String name, String secondName, int flags, int weight, int candidate) {
        return null;
    }

    public InputStream getSystemCMapStream(String name) {
        return null;
    }

    public byte[] getSystemCMYKProfile() {
        return null;
    }

    /** Null: the document keeps no edit states and is read-only. */
    public String getUpdatePath(boolean otherDocument) {
        return null;
    }

    public String generateDocId() {
        return UUID.randomUUID().toString();
    }

    public byte[] generateRandomSequence(int count) {
        byte[] bytes = new byte[count];
        _random.nextBytes(bytes);
        return bytes;
    }

    /** Blocks until the calling thread holds the kind; a thread may take a kind again. */
    public void onLock(int kind) {
        _locks[kind].lock();
    }

    public void onUnlock(int kind) {
        _locks[kind].unlock();
    }

    /** 0 when taken, ERROR_BUSY while another thread holds the kind. */
    public int onTryLock(int kind) {
        return _locks[kind].tryLock() ? 0 : ERROR_BUSY;
    }

    /** Whether any thread holds the kind. */
    public boolean onHasLock(int kind) {
        return _locks[kind].isLocked();
    }

    /** A password's bytes in the character sets tried for it: Latin-1 when it has that form, then UTF-8. */
    public ArrayList<byte[]> getCharSetRepresentations(String text) {
        ArrayList<byte[]> representations = new ArrayList<>();
        if (StandardCharsets.ISO_8859_1.newEncoder().canEncode(text)) {
            representations.add(text.getBytes(StandardCharsets.ISO_8859_1));
        }
        representations.add(text.getBytes(StandardCharsets.UTF_8));
        return representations;
    }
}
