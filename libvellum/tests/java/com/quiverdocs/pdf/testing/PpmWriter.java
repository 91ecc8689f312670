package com.quiverdocs.pdf.testing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/** Writes ARGB pixels as a binary PPM, composited over white, for the peers to compare. */
public final class PpmWriter {
    private PpmWriter() {
    }

    public static byte[] encode(int[] argb, int width, int height) {
        if (width <= 0 || height <= 0 || argb.length < width * height)
            throw new IllegalArgumentException("pixels do not cover " + width + "x" + height);
        byte[] header = ("P6\n" + width + " " + height + "\n255\n").getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        byte[] out = new byte[header.length + width * height * 3];
        System.arraycopy(header, 0, out, 0, header.length);
        int at = header.length;
        for (int i = 0; i < width * height; ++i) {
            int p = argb[i];
            int a = p >>> 24;
            out[at++] = (byte) overWhite((p >> 16) & 0xFF, a);
            out[at++] = (byte) overWhite((p >> 8) & 0xFF, a);
            out[at++] = (byte) overWhite(p & 0xFF, a);
        }
        return out;
    }

    public static void write(Path path, int[] argb, int width, int height) throws IOException {
        Files.write(path, encode(argb, width, height));
    }

    /** c * a + 255 * (1 - a), rounded. */
    static int overWhite(int c, int a) {
        return (c * a + 255 * (255 - a) + 127) / 255;
    }
}
