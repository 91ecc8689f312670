package com.quiverdocs.pdf.testing;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;

/**
 * A JavaScript scope of Rhino (Debian's librhino-java), reached by reflection so that the tests
 * build without it; they skip when it is not on the class path. A scope belongs to the thread
 * that made it.
 */
public final class Rhino implements AutoCloseable {
    private static final String PACKAGE = "org.mozilla.javascript.";
    private static final int VERSION_1_8 = 180;

    /** A script that threw, with the engine's message. */
    public static final class ScriptError extends Exception {
        private static final long serialVersionUID = 1L;

        ScriptError(String message) {
            super(message);
        }
    }

    private final Class<?> mContextClass;
    private final Object mContext;
    private final Object mScope;
    private final Method mEvaluate;
    private final Method mToString;

    public static boolean available() {
        try {
            Class.forName(PACKAGE + "Context");
            return true;
        } catch (ClassNotFoundException e) {
            return false;
        }
    }

    /** A new scope with the standard objects, and the host object under the name. */
    public Rhino(String hostName, Object host) throws ReflectiveOperationException {
        mContextClass = Class.forName(PACKAGE + "Context");
        Class<?> scriptable = Class.forName(PACKAGE + "Scriptable");
        mContext = mContextClass.getMethod("enter").invoke(null);
        // Interpreted: thousands of small scripts, none worth compiling to a class.
        mContextClass.getMethod("setOptimizationLevel", int.class).invoke(mContext, -1);
        mContextClass.getMethod("setLanguageVersion", int.class).invoke(mContext, VERSION_1_8);
        mScope = mContextClass.getMethod("initStandardObjects").invoke(mContext);
        mEvaluate = mContextClass.getMethod("evaluateString", scriptable, String.class, String.class, int.class,
                                            Object.class);
        mToString = mContextClass.getMethod("toString", Object.class);
        put(hostName, host);
    }

    /** A Java object that the scripts reach under the name; its public methods are theirs. */
    public void put(String name, Object host) throws ReflectiveOperationException {
        Class<?> scriptable = Class.forName(PACKAGE + "Scriptable");
        Object wrapped = mContextClass.getMethod("javaToJS", Object.class, scriptable).invoke(null, host, mScope);
        Class.forName(PACKAGE + "ScriptableObject")
            .getMethod("putProperty", scriptable, String.class, Object.class)
            .invoke(null, mScope, name, wrapped);
    }

    /** The script's completion value as JavaScript's String() gives it. */
    public String eval(String script) throws ScriptError, ReflectiveOperationException {
        try {
            Object value = mEvaluate.invoke(mContext, mScope, script, "event", 1, null);
            return (String) mToString.invoke(null, value);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause != null && cause.getClass().getName().startsWith(PACKAGE))
                throw new ScriptError(cause.getMessage());
            throw e;
        }
    }

    @Override
    public void close() throws ReflectiveOperationException {
        mContextClass.getMethod("exit").invoke(null);
    }
}
