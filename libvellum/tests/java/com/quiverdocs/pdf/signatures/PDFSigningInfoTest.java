package com.quiverdocs.pdf.signatures;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;

import com.quiverdocs.pdf.testing.SignatureServices;
import com.quiverdocs.pdf.testing.VellumTestCase;
import java.nio.charset.StandardCharsets;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/** What the signing-info setters store, read back through the tests' library. */
public class PDFSigningInfoTest extends VellumTestCase {
    private static final int OK = 0;
    private static final int INVALID = -999;
    private static final int BUSY = -994;

    private PDFSigningInfo info;

    @BeforeClass
    public static void load() {
        SignatureServices.load();
    }

    @Before
    public void setUp() {
        info = new PDFSigningInfo();
        open.add(info::destroy);
        assertEquals(OK, info.init());
    }

    private long handle() {
        return info._handle;
    }

    /** The text setter of the signing info's text number "which". */
    private static int setText(PDFSigningInfo target, int which, String text) {
        switch (which) {
        case 0: return target.setReasonNative(text);
        case 1: return target.setLegalAttestationNative(text);
        case 2: return target.setSignerNameNative(text);
        case 3: return target.setLocationNative(text);
        case 4: return target.setContactInfoNative(text);
        default: return target.setTssURLNative(text);
        }
    }

    @Test
    public void textsGrowInStepsOfTen() {
        int[][] growth = {{9, 20}, {10, 20}, {19, 30}, {0, 10}, {1, 10}};
        for (int which = 0; which < 6; ++which) {
            for (int[] g : growth) {
                PDFSigningInfo fresh = new PDFSigningInfo();
                assertEquals(OK, fresh.init());
                String text = "y".repeat(g[0]);
                assertEquals(OK, setText(fresh, which, text));
                assertEquals(text, SignatureServices.signingInfoText(fresh._handle, which));
                assertEquals(which + " length " + g[0], g[1], SignatureServices.signingInfoCapacity(fresh._handle, which));
                // A shorter text keeps the room.
                assertEquals(OK, setText(fresh, which, "z"));
                assertEquals("z", SignatureServices.signingInfoText(fresh._handle, which));
                assertEquals(g[1], SignatureServices.signingInfoCapacity(fresh._handle, which));
                assertEquals(INVALID, setText(fresh, which, null));
                assertEquals("z", SignatureServices.signingInfoText(fresh._handle, which));
                fresh.destroy();
            }
        }
    }

    @Test
    public void textsReplaceAndKeepTheirValueOnNull() {
        String unusual = "Ort \u00e4 \ud83d\ude00 \u0000 end";
        assertEquals(OK, info.setLocationNative(unusual));
        assertEquals(unusual, SignatureServices.signingInfoText(handle(), 3));
        assertEquals(OK, info.setLocationNative("short"));
        assertEquals("short", SignatureServices.signingInfoText(handle(), 3));
        assertEquals(INVALID, info.setLocationNative(null));
        assertEquals("short", SignatureServices.signingInfoText(handle(), 3));
        assertEquals(OK, info.setReasonNative(""));
        assertEquals("", SignatureServices.signingInfoText(handle(), 0));
    }

    @Test
    public void numbersAndFlagsAreStoredUnchanged() {
        assertEquals(OK, info.setTypeNative(2));
        assertEquals(OK, info.setFilterNative(1));
        assertEquals(OK, info.setSubFilterNative(2));
        assertEquals(OK, info.setDigestAlgorithmNative(4));
        assertEquals(OK, info.setEncryptAlgorithmNative(8));
        assertEquals(OK, info.setMdpPermissionsNative(-3));
        assertEquals(OK, info.setFieldLockActionNative(77));
        assertEquals(OK, info.setCreateTimeStampNative(true));
        assertEquals(OK, info.setAddRevInfoNative(true));
        assertArrayEquals(new int[] {2, 1, 2, 4, 8, -3, 77, 1, 1}, SignatureServices.signingInfoNumbers(handle()));
        assertEquals(OK, info.setCreateTimeStampNative(false));
        assertEquals(0, SignatureServices.signingInfoNumbers(handle())[7]);
    }

    @Test
    public void signingTimeParsesWholeOrNotAtAll() {
        assertNull(SignatureServices.signingInfoTime(handle()));
        assertEquals(OK, info.setTimeNative("D:20240102030405+02'30'"));
        assertEquals("D:20240102030405+02'30", SignatureServices.signingInfoTime(handle()));
        // Each fails part-way (after a year, a month, ...): nothing of it may reach the time.
        for (String bad : new String[] {"not a date", "D:1999xx", "D:19991301", "D:1999010203xx"}) {
            assertNotEquals(bad, OK, info.setTimeNative(bad));
            assertEquals(bad, "D:20240102030405+02'30", SignatureServices.signingInfoTime(handle()));
        }
        assertEquals(INVALID, info.setTimeNative(null));
        assertEquals("D:20240102030405+02'30", SignatureServices.signingInfoTime(handle()));
    }

    @Test
    public void lockFieldsAccumulate() {
        assertEquals(OK, info.addLockFieldNative("a"));
        assertEquals(OK, info.addLockFieldNative("a"));
        assertEquals(OK, info.addLockFieldNative("Feld \u00fc.\ud83d\ude00"));
        assertEquals(INVALID, info.addLockFieldNative(null));
        assertArrayEquals(new String[] {"a", "a", "Feld \u00fc.\ud83d\ude00"},
                          SignatureServices.signingInfoLockFields(handle()));
    }

    @Test
    public void buildDataReplacesItsEntry() {
        assertNull(SignatureServices.signingInfoBuildData(handle(), 2));
        assertEquals(OK, info.setAppBuildDataNative(null, null, 0, false, null, false, false, null));
        assertArrayEquals(new String[] {"", "", "0", "false", "none", ""},
                          SignatureServices.signingInfoBuildData(handle(), 2));
        String name = "App \u00e9\ud83d\ude00";
        assertEquals(OK, info.setAppBuildDataNative(name, "2024-01-02", 7, true, "Android", true, false, "7.1"));
        String[] app = SignatureServices.signingInfoBuildData(handle(), 2);
        // The name is stored as real UTF-8 (four bytes for the character beyond the BMP).
        byte[] stored = app[0].getBytes(StandardCharsets.ISO_8859_1);
        assertArrayEquals(name.getBytes(StandardCharsets.UTF_8), stored);
        assertArrayEquals(new String[] {"2024-01-02", "7", "true", "nonEFontNoWarn", "7.1", "Android"},
                          java.util.Arrays.copyOfRange(app, 1, app.length));
        assertEquals(OK, info.setFilterBuildDataNative("Filter", null, 2, false, null, false, true, null));
        assertEquals(OK, info.setPubSecBuildDataNative("PubSec", null, 3, false, "Linux", true, true, null));
        assertEquals("trustedMode", SignatureServices.signingInfoBuildData(handle(), 0)[4]);
        assertEquals("both", SignatureServices.signingInfoBuildData(handle(), 1)[4]);
        assertEquals("Linux", SignatureServices.signingInfoBuildData(handle(), 1)[6]);
        // The App entry was left alone.
        assertEquals("7", SignatureServices.signingInfoBuildData(handle(), 2)[2]);
        // A name that is no text keeps the entry held before.
        assertEquals(INVALID, info.setAppBuildDataNative("bad \ud800", null, 9, false, null, false, false, null));
        assertEquals("7", SignatureServices.signingInfoBuildData(handle(), 2)[2]);
    }

    @Test
    public void withoutAPeerSettersRefuse() {
        PDFSigningInfo none = new PDFSigningInfo();
        assertEquals(INVALID, none.setTypeNative(1));
        assertEquals(INVALID, none.setReasonNative("r"));
        assertEquals(INVALID, none.setTimeNative("D:2024"));
        assertEquals(INVALID, none.addLockFieldNative("a"));
        assertEquals(INVALID, none.setAppBuildDataNative(null, null, 0, false, null, false, false, null));
        assertEquals(0L, none.getTimeStampNative());
        none.destroy();
        assertEquals(BUSY, info.init());
        assertEquals(0L, info.getTimeStampNative());
    }
}
