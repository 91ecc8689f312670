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

    /**
     * The share of pixels for which the other picture has no pixel within the radius whose
     * channels all lie within the limit: differences that a shift of a pixel or two explains are
     * not counted. The larger of the two directions.
     */
    public double shareUnmatchedWithin(Ppm other, int radius, int limit) {
        requireSameSize(other);
        return Math.max(unmatched(other, radius, limit), other.unmatched(this, radius, limit));
    }

    private double unmatched(Ppm other, int radius, int limit) {
        int missing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!other.hasNear(x, y, radius, limit, this, 3 * (y * width + x)))
                    ++missing;
        return missing / (double) (width * height);
    }

    private boolean hasNear(int x, int y, int radius, int limit, Ppm from, int at) {
        for (int ny = Math.max(0, y - radius); ny <= Math.min(height - 1, y + radius); ++ny)
            for (int nx = Math.max(0, x - radius); nx <= Math.min(width - 1, x + radius); ++nx) {
                int i = 3 * (ny * width + nx);
                boolean close = true;
                for (int c = 0; c < 3 && close; ++c)
                    close = Math.abs((rgb[i + c] & 0xFF) - (from.rgb[at + c] & 0xFF)) <= limit;
                if (close)
                    return true;
            }
        return false;
    }

    /** The pixels from (x0, y0) up to but not including (x1, y1), rows from the top. */
    public Ppm crop(int x0, int y0, int x1, int y1) {
        if (x0 < 0 || y0 < 0 || x1 > width || y1 > height || x1 < x0 || y1 < y0)
            throw new IllegalArgumentException("crop outside " + width + "x" + height);
        int w = x1 - x0;
        byte[] part = new byte[w * (y1 - y0) * 3];
        for (int y = y0; y < y1; ++y)
            System.arraycopy(rgb, 3 * (y * width + x0), part, 3 * (y - y0) * w, 3 * w);
        return new Ppm(w, y1 - y0, part);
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
