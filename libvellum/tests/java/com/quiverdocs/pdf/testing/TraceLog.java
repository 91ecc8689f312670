package com.quiverdocs.pdf.testing;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/** The engine's trace in the device log file (ANDROID_LOG_FILE), one "D/PdfTrace: text" line each. */
public final class TraceLog {
    private static final String PREFIX = "D/PdfTrace: ";

    private final Path mPath;
    private long mMark;

    private TraceLog(Path path) {
        mPath = path;
        mMark = size();
    }

    /** The log from now on. */
    public static TraceLog start() {
        String path = System.getenv("ANDROID_LOG_FILE");
        if (path == null || path.isEmpty())
            throw new IllegalStateException("ANDROID_LOG_FILE is not set");
        return new TraceLog(Paths.get(path));
    }

    /** Forgets what was logged so far. */
    public void mark() {
        mMark = size();
    }

    /** The trace texts logged since the start or the last mark, in order. */
    public List<String> lines() throws IOException {
        List<String> out = new ArrayList<>();
        if (!Files.exists(mPath))
            return out;
        byte[] all = Files.readAllBytes(mPath);
        int from = (int) Math.min(mMark, all.length);
        String text = new String(all, from, all.length - from, StandardCharsets.UTF_8);
        for (String line : text.split("\n"))
            if (line.startsWith(PREFIX))
                out.add(line.substring(PREFIX.length()));
        return out;
    }

    /** How many lines since the mark are exactly the text. */
    public int count(String text) throws IOException {
        int n = 0;
        for (String line : lines())
            if (line.equals(text))
                ++n;
        return n;
    }

    /** True when a line since the mark starts with the prefix. */
    public boolean anyStartsWith(String prefix) throws IOException {
        for (String line : lines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }

    private long size() {
        try {
            return Files.exists(mPath) ? Files.size(mPath) : 0;
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }
}
