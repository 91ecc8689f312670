package com.quiverdocs.pdf.testing;

/**
 * Loads the library from whichever class loader defined this class: the library's JNI_OnLoad
 * then finds classes through that loader.
 */
public final class LibraryLoader {
    private LibraryLoader() {
    }

    public static void load(String path) {
        System.load(path);
    }
}
