package com.quiverdocs.pdf.testing;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;

/**
 * The Java document behind the native document-handle tests: each callback counts its calls
 * and answers as its mode field says (set from the test).
 */
public class DocumentProbe extends TestDocument {
    public static final int NORMAL = 0;
    public static final int NULL = 1;
    public static final int THROW = 2;
    /** Bytes that are no profile. */
    public static final int JUNK = 3;
    /** Fewer random bytes than asked for. */
    public static final int SHORT = 4;
    /** A list holding null. */
    public static final int NULL_ELEMENT = 5;
    /** A list holding a String. */
    public static final int WRONG_ELEMENT = 6;
    /** A CMap stream without bytes. */
    public static final int EMPTY = 7;
    /** A CMap stream whose read throws. */
    public static final int READ_THROWS = 8;
    /** A CMap stream whose read answers cmapCount every time. */
    public static final int FIXED_COUNT = 9;

    public int cmapMode;
    public String lastCMapName;
    public int cmapReadSize = 1000;
    public int cmapCount;
    public int cmapReads;
    public boolean cmapClosed;
    public int profileMode;
    public int randomMode;
    public int charSetMode;
    public int charSetCalls;
    public int lockMode;
    public int lockCalls;
    public String docIdText;
    public boolean docIdNull;

    public DocumentProbe() {
        super(null);
    }

    private final class ProbeStream extends InputStream {
        private final InputStream _source;

        ProbeStream(InputStream source) {
            _source = source;
        }

        @Override
        public int read() throws IOException {
            return _source.read();
        }

        @Override
        public int read(byte[] buffer) throws IOException {
            ++cmapReads;
            if (cmapMode == READ_THROWS)
                throw new IOException("read fails");
            if (cmapMode == FIXED_COUNT)
                return cmapCount;
            return _source.read(buffer, 0, Math.min(buffer.length, cmapReadSize));
        }

        @Override
        public void close() throws IOException {
            cmapClosed = true;
            _source.close();
        }
    }

    @Override
    public InputStream getSystemCMapStream(String name) {
        lastCMapName = name;
        if (cmapMode == NULL)
            return null;
        if (cmapMode == THROW)
            throw new IllegalStateException("no CMaps");
        if (cmapMode == EMPTY || cmapMode == FIXED_COUNT || cmapMode == READ_THROWS)
            return new ProbeStream(new ByteArrayInputStream(new byte[0]));
        InputStream file = super.getSystemCMapStream(name);
        return file == null ? null : new ProbeStream(file);
    }

    @Override
    public byte[] getSystemCMYKProfile() {
        if (profileMode == NULL)
            return null;
        if (profileMode == THROW)
            throw new IllegalStateException("no profile");
        if (profileMode == JUNK)
            return new byte[] {1, 2, 3, 4, 5, 6, 7, 8};
        return super.getSystemCMYKProfile();
    }

    @Override
    public String generateDocId() {
        if (docIdNull)
            return null;
        return docIdText != null ? docIdText : super.generateDocId();
    }

    @Override
    public byte[] generateRandomSequence(int count) {
        if (randomMode == NULL)
            return null;
        if (randomMode == THROW)
            throw new IllegalStateException("no random bytes");
        if (randomMode == SHORT)
            return new byte[Math.max(0, count - 1)];
        byte[] bytes = new byte[count];
        for (int i = 0; i < count; ++i)
            bytes[i] = (byte) (i + 1);
        return bytes;
    }

    @Override
    public ArrayList<byte[]> getCharSetRepresentations(String text) {
        ++charSetCalls;
        if (charSetMode == NULL)
            return null;
        if (charSetMode == THROW)
            throw new IllegalStateException("no character sets");
        ArrayList<byte[]> list = super.getCharSetRepresentations(text);
        if (charSetMode == NULL_ELEMENT)
            list.add(null);
        if (charSetMode == WRONG_ELEMENT) {
            @SuppressWarnings("unchecked")
            ArrayList<Object> raw = (ArrayList<Object>) (ArrayList<?>) list;
            raw.add(text);
        }
        return list;
    }

    @Override
    public void onLock(int kind) {
        ++lockCalls;
        if (lockMode == THROW)
            throw new IllegalStateException("lock fails");
        super.onLock(kind);
    }

    @Override
    public int onTryLock(int kind) {
        ++lockCalls;
        if (lockMode == THROW)
            throw new IllegalStateException("try-lock fails");
        return super.onTryLock(kind);
    }
}
