package com.quiverdocs.pdf;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import com.quiverdocs.pdf.testing.JavaApi;
import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import org.junit.Test;

/** What native code looks up by name: classes, constructors, fields and callbacks. */
public class JavaApiTest {
    private static final String P = "com.quiverdocs.pdf.";

    /** Made by native code through "()V". */
    private static final String[] NO_ARGUMENT_PEERS = {
        "annotation.TextAnnotation", "annotation.LinkAnnotation", "annotation.FreeTextAnnotation",
        "annotation.LineAnnotation", "annotation.SquareAnnotation", "annotation.CircleAnnotation",
        "annotation.PolygonAnnotation", "annotation.PolyLineAnnotation", "annotation.HighlightAnnotation",
        "annotation.UnderlineAnnotation", "annotation.StrikeOutAnnotation", "annotation.StampAnnotation",
        "annotation.InkAnnotation", "annotation.PopoutAnnotation", "annotation.FileAttachmentAnnotation",
        "annotation.SoundAnnotation", "annotation.WidgetAnnotation", "actions.PDFActionGoTo",
        "actions.PDFActionGoToRemote", "actions.PDFActionURI", "actions.PDFActionNamed",
        "actions.PDFActionResetForm", "actions.PDFActionJS", "PDFOutline$Item",
    };

    /** Made by native code through "(J)V". */
    private static final String[] HANDLE_PEERS = {
        "content.ContentGroup", "content.ContentForm", "content.ContentPath", "form.PDFFormField",
        "form.PDFButtonField", "form.PDFTextFormField", "form.PDFChoiceField", "form.PDFSignatureFormField",
        "security.PDFSecurityHandler", "security.PDFStandardSecurityHandler", "signatures.PDFCertificateExtension",
        "signatures.PDFCertificateKeyUsage", "signatures.PDFCertificateBasicConstraints",
        "signatures.PDFCertificateExtendedKeyUsage", "signatures.PDFSignatureReference",
        "signatures.PDFDocMDPSignatureReference", "signatures.PDFFieldMDPSignatureReference",
        "signatures.PDFURSignatureReference",
    };

    /** Class, method, JNI descriptor of every method the engine calls back. */
    private static final String[][] CALLBACKS = {
        {"PDFDocument", "getSystemFontPath", "(Ljava/lang/String;Ljava/lang/String;III)Ljava/lang/String;"},
        {"PDFDocument", "getSystemCMapStream", "(Ljava/lang/String;)Ljava/io/InputStream;"},
        {"PDFDocument", "getSystemCMYKProfile", "()[B"},
        {"PDFDocument", "getUpdatePath", "(Z)Ljava/lang/String;"},
        {"PDFDocument", "generateDocId", "()Ljava/lang/String;"},
        {"PDFDocument", "generateRandomSequence", "(I)[B"},
        {"PDFDocument", "onLock", "(I)V"},
        {"PDFDocument", "onUnlock", "(I)V"},
        {"PDFDocument", "onTryLock", "(I)I"},
        {"PDFDocument", "onHasLock", "(I)Z"},
        {"PDFDocument", "getCharSetRepresentations", "(Ljava/lang/String;)Ljava/util/ArrayList;"},
        {"PDFPage", "onWarning", "(I)Z"},
        {"PDFCancellationSignal", "cancel", "()V"},
        {"PDFCancellationSignal", "isCancelled", "()Z"},
        {"PDFProgressListener", "setProgressMax", "(J)V"},
        {"PDFProgressListener", "setProgress", "(J)V"},
        {"PDFProgressListener", "getProgressMax", "()J"},
        {"PDFProgressListener", "getProgress", "()J"},
        {"js.JSEngine", "evaluate", "(Ljava/lang/String;)V"},
        {"js.JSEngine", "onFieldUpdate", "(Ljava/lang/String;)V"},
        {"signatures.PDFCertificateStoreImpl", "findCertificateBySubject",
         "(JJLcom/quiverdocs/pdf/PDFCancellationSignal;)I"},
        {"signatures.PDFCertificateStoreImpl", "getCRLByUri",
         "(Ljava/lang/String;JLcom/quiverdocs/pdf/PDFCancellationSignal;)I"},
        {"signatures.PDFPrivateKeyImpl", "sign", "([BIJLcom/quiverdocs/pdf/PDFCancellationSignal;)I"},
        {"signatures.PDFTimeStampServerImpl", "requestTimeStamp",
         "(Ljava/lang/String;[BJLcom/quiverdocs/pdf/PDFCancellationSignal;)I"},
        {"ui.AudioRecorder", "readSamples", "([SII)I"},
        {"form.PDFForm$FieldNameCollector", "addField", "(Ljava/lang/String;)V"},
    };

    /** Class and float fields read or written field by field. */
    private static final String[][] FLOAT_FIELDS = {
        {"PDFPoint", "x", "y"},
        {"PDFQuadrilateral", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"},
        {"PDFMatrix", "a", "b", "c", "d", "e", "f"},
        {"PDFRect", "left", "bottom", "right", "top"},
        {"PDFSize", "width", "height"},
    };

    @Test
    public void noArgumentPeersHaveTheirConstructor() throws Exception {
        for (String name : NO_ARGUMENT_PEERS) {
            Class<?> cls = Class.forName(P + name);
            assertNotNull(name, cls.getDeclaredConstructor());
            assertEquals(name, long.class, handleField(cls).getType());
        }
        assertTrue("the outline item is a static nested class",
                   Modifier.isStatic(PDFOutline.Item.class.getModifiers()));
    }

    @Test
    public void handlePeersHaveTheirConstructor() throws Exception {
        for (String name : HANDLE_PEERS) {
            Class<?> cls = Class.forName(P + name);
            assertNotNull(name, cls.getDeclaredConstructor(long.class));
            assertEquals(name, long.class, handleField(cls).getType());
        }
    }

    @Test
    public void valueConstructorsTakeTheirArguments() throws Exception {
        Class<?>[][] expected = {
            {PDFQuadrilateral.class},
            {PDFPoint.class, float.class, float.class},
            {PDFObjectIdentifier.class, int.class, int.class},
            {PDFError.class, int.class},
            {PDFDestination.class, int.class, int.class, float.class, float.class, float.class, float.class,
             float.class, int.class},
            {Class.forName(P + "signatures.PDFMDResult"), int.class, int.class, int.class, String.class},
            {Class.forName(P + "annotation.WidgetScrollableContent"), Class.forName(P + "annotation.WidgetAnnotation")},
            {Class.forName("android.media.AudioTrack"), int.class, int.class, int.class, int.class, int.class,
             int.class},
        };
        for (Class<?>[] row : expected) {
            Class<?>[] args = new Class<?>[row.length - 1];
            System.arraycopy(row, 1, args, 0, args.length);
            Constructor<?> ctor = row[0].getDeclaredConstructor(args);
            assertNotNull(row[0].getName(), ctor);
        }
        assertTrue(RuntimeException.class.isAssignableFrom(PDFError.class));
        assertEquals(-996, new PDFError(-996).getCode());
    }

    @Test
    public void callbacksHaveTheirSignatures() throws Exception {
        for (String[] row : CALLBACKS) {
            Class<?> cls = Class.forName(P + row[0]);
            Method found = null;
            for (Method m : cls.getDeclaredMethods())
                if (m.getName().equals(row[1]))
                    found = m;
            assertNotNull(row[0] + "." + row[1], found);
            assertEquals(row[0] + "." + row[1], row[2], descriptor(found));
            assertFalse(row[1] + " is Java code", Modifier.isNative(found.getModifiers()));
        }
    }

    @Test
    public void valueClassesHaveFloatFields() throws Exception {
        for (String[] row : FLOAT_FIELDS) {
            Class<?> cls = Class.forName(P + row[0]);
            for (int i = 1; i < row.length; ++i)
                assertEquals(row[0] + "." + row[i], float.class, cls.getField(row[i]).getType());
        }
    }

    @Test
    public void privateKeyHasItsAlgorithmField() throws Exception {
        Field field = Class.forName(P + "signatures.PDFPrivateKeyImpl").getDeclaredField("_keyAlgorithm");
        assertEquals(int.class, field.getType());
    }

    @Test
    public void everyPeerWithNativesHasAHandle() throws Exception {
        for (Class<?> cls : JavaApi.classes()) {
            boolean hasInstanceNative = false;
            for (Method m : cls.getDeclaredMethods())
                hasInstanceNative |= Modifier.isNative(m.getModifiers()) && !Modifier.isStatic(m.getModifiers());
            // Value classes with a native (the quadrilateral) and the recorder work on their own fields.
            if (hasInstanceNative && cls != PDFQuadrilateral.class && !cls.getSimpleName().equals("AudioRecorder"))
                assertEquals(cls.getName(), long.class, handleField(cls).getType());
        }
    }

    private static Field handleField(Class<?> cls) throws NoSuchFieldException {
        for (Class<?> c = cls; c != null; c = c.getSuperclass()) {
            try {
                return c.getDeclaredField("_handle");
            } catch (NoSuchFieldException e) {
                // Declared further up.
            }
        }
        throw new NoSuchFieldException(cls.getName() + "._handle");
    }

    private static String descriptor(Method m) {
        StringBuilder out = new StringBuilder("(");
        for (Class<?> p : m.getParameterTypes())
            out.append(descriptor(p));
        return out.append(')').append(descriptor(m.getReturnType())).toString();
    }

    private static String descriptor(Class<?> c) {
        if (c.isArray())
            return c.getName().replace('.', '/');
        if (c == void.class)
            return "V";
        if (c == boolean.class)
            return "Z";
        if (c == int.class)
            return "I";
        if (c == long.class)
            return "J";
        if (c == short.class)
            return "S";
        if (c == byte.class)
            return "B";
        if (c == float.class)
            return "F";
        return "L" + c.getName().replace('.', '/') + ";";
    }
}
