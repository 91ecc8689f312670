package android.graphics;

import java.nio.ByteBuffer;

/**
 * Host stand-in of the platform bitmap: ARGB_8888 (bytes R, G, B, A in memory) or RGB_565
 * (little-endian 16-bit), rows padded past their pixels, in a direct buffer that jnigraphics
 * locks. Tests make the native calls fail through the failure mask.
 */
public final class Bitmap {
    public enum Config {
        ARGB_8888,
        RGB_565,
    }

    /** Failure mask bits: the jnigraphics call that fails. */
    public static final int FAIL_GET_INFO = 1;
    public static final int FAIL_LOCK = 2;
    public static final int FAIL_UNLOCK = 4;

    // Read by jnigraphics.
    private final int mWidth;
    private final int mHeight;
    private final int mStride;
    private final int mFormat;
    private final ByteBuffer mBuffer;
    private int mLockCount;
    private int mFailureMask;

    private final Config mConfig;

    private Bitmap(int width, int height, Config config, boolean padded) {
        int bytesPerPixel = config == Config.ARGB_8888 ? 4 : 2;
        mWidth = width;
        mHeight = height;
        mConfig = config;
        mStride = padded ? (width * bytesPerPixel + 16 + 15) & ~15 : width * bytesPerPixel;
        mFormat = config == Config.ARGB_8888 ? 1 : 4;
        mBuffer = ByteBuffer.allocateDirect(mStride * height);
    }

    /** Rows padded past their pixels, so code that takes the width for the stride goes wrong visibly. */
    public static Bitmap createBitmap(int width, int height, Config config) {
        return create(width, height, config, true);
    }

    /** Host only: rows exactly as long as their pixels, for code that needs that layout. */
    public static Bitmap createUnpaddedBitmap(int width, int height, Config config) {
        return create(width, height, config, false);
    }

    private static Bitmap create(int width, int height, Config config, boolean padded) {
        if (width <= 0 || height <= 0)
            throw new IllegalArgumentException("width and height must be > 0");
        if (config == null)
            throw new NullPointerException("config");
        return new Bitmap(width, height, config, padded);
    }

    public int getWidth() {
        return mWidth;
    }

    public int getHeight() {
        return mHeight;
    }

    public int getRowBytes() {
        return mStride;
    }

    public Config getConfig() {
        return mConfig;
    }

    /** The pixel as 0xAARRGGBB. */
    public int getPixel(int x, int y) {
        checkPixel(x, y);
        if (mConfig == Config.ARGB_8888) {
            int at = y * mStride + x * 4;
            int r = mBuffer.get(at) & 0xFF;
            int g = mBuffer.get(at + 1) & 0xFF;
            int b = mBuffer.get(at + 2) & 0xFF;
            int a = mBuffer.get(at + 3) & 0xFF;
            return a << 24 | r << 16 | g << 8 | b;
        }
        int at = y * mStride + x * 2;
        int v = (mBuffer.get(at) & 0xFF) | (mBuffer.get(at + 1) & 0xFF) << 8;
        int r = (v >> 11) & 0x1F;
        int g = (v >> 5) & 0x3F;
        int b = v & 0x1F;
        return 0xFF000000 | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }

    /** Every pixel to the colour 0xAARRGGBB; the row padding stays as it is. */
    public void eraseColor(int color) {
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                setPixel(x, y, color);
    }

    public void setPixel(int x, int y, int color) {
        checkPixel(x, y);
        if (mConfig == Config.ARGB_8888) {
            int at = y * mStride + x * 4;
            mBuffer.put(at, (byte) (color >> 16));
            mBuffer.put(at + 1, (byte) (color >> 8));
            mBuffer.put(at + 2, (byte) color);
            mBuffer.put(at + 3, (byte) (color >>> 24));
            return;
        }
        int v = ((color >> 19) & 0x1F) << 11 | ((color >> 10) & 0x3F) << 5 | ((color >> 3) & 0x1F);
        int at = y * mStride + x * 2;
        mBuffer.put(at, (byte) v);
        mBuffer.put(at + 1, (byte) (v >> 8));
    }

    /** The byte that follows the last pixel of a row, for padding checks. */
    public int getPaddingByte(int y) {
        return mBuffer.get(y * mStride + mWidth * (mConfig == Config.ARGB_8888 ? 4 : 2)) & 0xFF;
    }

    /** Locks minus unlocks so far. */
    public int getLockCount() {
        return mLockCount;
    }

    public void setFailureMask(int mask) {
        mFailureMask = mask;
    }

    private void checkPixel(int x, int y) {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
            throw new IllegalArgumentException("pixel outside the bitmap");
    }
}
