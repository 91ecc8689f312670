package com.quiverdocs.pdf.testing;

import com.quiverdocs.pdf.PDFDocument;

import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;

/**
 * A document on this machine's resources: Debian's URW base 35 and DejaVu fonts, poppler-data's
 * CMaps, Ghostscript's CMYK profile, and an edit-state file at a chosen path (null: read-only).
 * It records the document identifiers it hands out.
 */
public class TestDocument extends PDFDocument {
    public static final String CMAP_FOLDER = "/usr/share/poppler/cMap";
    public static final String CMYK_PROFILE = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    private static final String URW_FOLDER = "/usr/share/fonts/type1/urw-base35/";
    private static final String DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    private static final String DROID_FALLBACK = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

    private final String _updatePath;
    public final List<String> issuedIds = new ArrayList<>();

    public TestDocument(String updatePath) {
        _updatePath = updatePath;
    }

    /** The engine's document handle, which the peers of the document's parts are made from. */
    public long handle() {
        return _handle;
    }

    @Override
    public String getUpdatePath(boolean otherDocument) {
        if (_updatePath == null)
            return null;
        return otherDocument ? _updatePath + ".other" : _updatePath;
    }

    @Override
    public String generateDocId() {
        String id = super.generateDocId();
        issuedIds.add(id);
        return id;
    }

    /** Candidates: the URW face for the name (the fallback collection for CID fonts), then DejaVu and Droid. */
    @Override
    public String getSystemFontPath(String name, String secondName, int flags, int weight, int candidate) {
        List<String> candidates = new ArrayList<>();
        if (secondName == null)
            candidates.add(URW_FOLDER + standardFontFile(name == null ? "" : name, flags, weight));
        else
            candidates.add(DROID_FALLBACK);
        candidates.add(DEJAVU_SANS);
        if (secondName == null)
            candidates.add(DROID_FALLBACK);
        if (candidate < 0 || candidate >= candidates.size())
            return null;
        String path = candidates.get(candidate);
        return new File(path).isFile() ? path : null;
    }

    /** The CMap file of that name in one of poppler-data's collection folders; names are no paths. */
    @Override
    public InputStream getSystemCMapStream(String name) {
        if (name.isEmpty() || name.contains("/") || name.contains(".."))
            return null;
        File[] collections = new File(CMAP_FOLDER).listFiles(File::isDirectory);
        if (collections == null)
            return null;
        for (File collection : collections) {
            File file = new File(collection, name);
            if (file.isFile()) {
                try {
                    return new FileInputStream(file);
                } catch (IOException e) {
                    return null;
                }
            }
        }
        return null;
    }

    @Override
    public byte[] getSystemCMYKProfile() {
        try {
            return Files.readAllBytes(new File(CMYK_PROFILE).toPath());
        } catch (IOException e) {
            return null;
        }
    }

    private static String standardFontFile(String name, int flags, int weight) {
        String base = name.replaceFirst("^[A-Z]{6}\\+", "");
        if (base.startsWith("Symbol"))
            return "StandardSymbolsPS.t1";
        if (base.startsWith("ZapfDingbats") || base.startsWith("Dingbats"))
            return "D050000L.t1";
        boolean bold = weight >= 600 || (flags & (1 << 18)) != 0 || base.contains("Bold");
        boolean italic = (flags & 64) != 0 || base.contains("Italic") || base.contains("Oblique");
        String family;
        if (base.startsWith("Courier") || (flags & 1) != 0)
            family = "NimbusMonoPS";
        else if (base.startsWith("Times") || (flags & 2) != 0)
            family = "NimbusRoman";
        else
            family = "NimbusSans";
        String style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
        return family + "-" + style + ".t1";
    }
}
