package com.quiverdocs.pdf.testing;

/** The library under test, named by -Dvellum.library; loaded once per VM. */
public final class VellumLibrary {
    private static boolean sLoaded;
    private static boolean sShimLoaded;

    private VellumLibrary() {
    }

    public static String path() {
        String path = System.getProperty("vellum.library");
        if (path == null || path.isEmpty())
            throw new IllegalStateException("-Dvellum.library is not set");
        return path;
    }

    /** vellum-tool of the same build, beside the library; null when it is not there. */
    public static String tool() {
        java.io.File tool = new java.io.File(new java.io.File(path()).getParentFile(), "vellum-tool");
        return tool.canExecute() ? tool.getPath() : null;
    }

    public static synchronized void load() {
        if (!sLoaded) {
            System.load(path());
            sLoaded = true;
        }
    }

    /** The library under test, then the tests' own natives over it (-Dvellum.shim). */
    public static synchronized void loadShim() {
        load();
        if (sShimLoaded)
            return;
        String path = System.getProperty("vellum.shim");
        if (path == null || path.isEmpty())
            throw new IllegalStateException("-Dvellum.shim is not set");
        System.load(path);
        sShimLoaded = true;
    }
}
