package com.quiverdocs.pdf.testing;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;

/** A binary PPM (P6, maxval 255) read back, for comparing pictures with the peers'. */
public final class Ppm {
    public final int width;
    public final int height;
    public final byte[] rgb;

    private Ppm(int width, int height, byte[] rgb) {
        this.width = width;
        this.height = height;
        this.rgb = rgb;
    }

    public static Ppm read(File file) throws IOException {
        return parse(Files.readAllBytes(file.toPath()));
    }

    public static Ppm parse(byte[] bytes) throws IOException {
        int[] at = {0};
        if (!"P6".equals(token(bytes, at)))
            throw new IOException("not a binary PPM");
        int width = Integer.parseInt(token(bytes, at));
        int height = Integer.parseInt(token(bytes, at));
        if (!"255".equals(token(bytes, at)))
            throw new IOException("maxval is not 255");
        int start = at[0] + 1;
        int size = width * height * 3;
        if (bytes.length - start < size)
            throw new IOException("PPM is short");
        byte[] rgb = new byte[size];
        System.arraycopy(bytes, start, rgb, 0, size);
        return new Ppm(width, height, rgb);
    }

    /** The largest difference of one channel between two pictures of the same size. */
    public int maxDifference(Ppm other) {
        requireSameSize(other);
        int max = 0;
        for (int i = 0; i < rgb.length; ++i)
            max = Math.max(max, Math.abs((rgb[i] & 0xFF) - (other.rgb[i] & 0xFF)));
        return max;
    }

    /** The share of pixels with a channel differing by more than the limit. */
    public double shareDifferingBy(Ppm other, int limit) {
        requireSameSize(other);
        int differing = 0;
        for (int p = 0; p < width * height; ++p)
            for (int c = 0; c < 3; ++c)
                if (Math.abs((rgb[3 * p + c] & 0xFF) - (other.rgb[3 * p + c] & 0xFF)) > limit) {
                    ++differing;
                    break;
                }
        return differing / (double) (width * height);
    }

    /** How many pixels are not white. */
    public int inked() {
        int n = 0;
        for (int p = 0; p < width * height; ++p)
            if ((rgb[3 * p] & rgb[3 * p + 1] & rgb[3 * p + 2] & 0xFF) != 0xFF)
                ++n;
        return n;
    }

    private void requireSameSize(Ppm other) {
        if (other.width != width || other.height != height)
            throw new IllegalArgumentException(width + "x" + height + " against " + other.width + "x" + other.height);
    }

    private static String token(byte[] bytes, int[] at) {
        while (at[0] < bytes.length && Character.isWhitespace(bytes[at[0]]))
            ++at[0];
        int start = at[0];
        while (at[0] < bytes.length && !Character.isWhitespace(bytes[at[0]]))
            ++at[0];
        return new String(bytes, start, at[0] - start, java.nio.charset.StandardCharsets.US_ASCII);
    }
}
