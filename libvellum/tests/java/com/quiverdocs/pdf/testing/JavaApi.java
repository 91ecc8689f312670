package com.quiverdocs.pdf.testing;

import java.io.File;
import java.io.IOException;
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/** The classes of the Java API jar and the JNI names of their natives. */
public final class JavaApi {
    private JavaApi() {
    }

    /** The API jar on the class path. */
    public static File jar() {
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator))
            if (new File(entry).getName().equals("vellum_java.jar"))
                return new File(entry);
        throw new IllegalStateException("vellum_java.jar is not on the class path");
    }

    public static List<Class<?>> classes() throws IOException, ClassNotFoundException {
        List<Class<?>> out = new ArrayList<>();
        try (JarFile jar = new JarFile(jar())) {
            for (Enumeration<JarEntry> e = jar.entries(); e.hasMoreElements();) {
                String name = e.nextElement().getName();
                if (name.endsWith(".class"))
                    out.add(Class.forName(name.substring(0, name.length() - 6).replace('/', '.'), false,
                                          JavaApi.class.getClassLoader()));
            }
        }
        return out;
    }

    /** The exported symbol the VM looks for. */
    public static String jniName(Method m) {
        return "Java_" + mangle(m.getDeclaringClass().getName().replace('.', '/')) + "_" + mangle(m.getName());
    }

    static String mangle(String name) {
        StringBuilder out = new StringBuilder();
        for (char c : name.toCharArray()) {
            if (c == '/')
                out.append('_');
            else if (c == '_')
                out.append("_1");
            else if (c == ';')
                out.append("_2");
            else if (c == '[')
                out.append("_3");
            else if (c < 128 && Character.isLetterOrDigit(c))
                out.append(c);
            else
                out.append(String.format("_0%04x", (int) c));
        }
        return out.toString();
    }

    /** An instance made by a no-argument constructor, or null when there is none that works. */
    public static Object newDefaultInstance(Class<?> cls) {
        if (cls.isInterface() || java.lang.reflect.Modifier.isAbstract(cls.getModifiers()) || cls.isEnum())
            return null;
        try {
            Constructor<?> ctor = cls.getDeclaredConstructor();
            ctor.setAccessible(true);
            return ctor.newInstance();
        } catch (ReflectiveOperationException | LinkageError e) {
            return null;
        }
    }

    /** Zero, false or null for each parameter. */
    public static Object[] defaultArguments(Method m) {
        Class<?>[] types = m.getParameterTypes();
        Object[] out = new Object[types.length];
        for (int i = 0; i < types.length; ++i)
            out[i] = zero(types[i]);
        return out;
    }

    private static Object zero(Class<?> type) {
        if (type == boolean.class)
            return false;
        if (type == int.class)
            return 0;
        if (type == long.class)
            return 0L;
        if (type == float.class)
            return 0f;
        if (type == double.class)
            return 0d;
        if (type == short.class)
            return (short) 0;
        if (type == byte.class)
            return (byte) 0;
        if (type == char.class)
            return (char) 0;
        return null;
    }
}
