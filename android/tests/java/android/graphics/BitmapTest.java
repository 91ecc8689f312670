package android.graphics;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import org.junit.Test;

public class BitmapTest {
    @Test
    public void rowsArePaddedPastTheirPixels() {
        Bitmap argb = Bitmap.createBitmap(16, 3, Bitmap.Config.ARGB_8888);
        assertTrue(argb.getRowBytes() > 16 * 4);
        assertEquals(0, argb.getRowBytes() % 16);
        Bitmap rgb = Bitmap.createBitmap(16, 3, Bitmap.Config.RGB_565);
        assertTrue(rgb.getRowBytes() > 16 * 2);
    }

    @Test
    public void pixelsRoundTripPerFormat() {
        Bitmap argb = Bitmap.createBitmap(3, 2, Bitmap.Config.ARGB_8888);
        argb.setPixel(2, 1, 0x80112233);
        assertEquals(0x80112233, argb.getPixel(2, 1));
        assertEquals(0, argb.getPixel(0, 0));
        assertEquals("padding untouched", 0, argb.getPaddingByte(1));
        // 565 keeps the top bits of each channel and is always opaque.
        Bitmap rgb = Bitmap.createBitmap(3, 2, Bitmap.Config.RGB_565);
        rgb.eraseColor(0xFFFF0000);
        assertEquals(0xFFFF0000, rgb.getPixel(1, 1));
        rgb.setPixel(0, 0, 0x00123456);
        assertEquals(0xFF103452, rgb.getPixel(0, 0));
        assertEquals(0, rgb.getPaddingByte(0));
    }

    @Test
    public void badArgumentsAreRefused() {
        assertThrows(IllegalArgumentException.class, () -> Bitmap.createBitmap(0, 1, Bitmap.Config.ARGB_8888));
        assertThrows(NullPointerException.class, () -> Bitmap.createBitmap(1, 1, null));
        Bitmap b = Bitmap.createBitmap(2, 2, Bitmap.Config.ARGB_8888);
        assertThrows(IllegalArgumentException.class, () -> b.getPixel(2, 0));
        assertThrows(IllegalArgumentException.class, () -> b.setPixel(0, -1, 0));
    }
}
