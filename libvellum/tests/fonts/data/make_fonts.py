#!/usr/bin/python3
"""Writes the small test fonts of this folder with fontTools (run it here, then commit the
outputs):  /usr/bin/python3 make_fonts.py

Every font has the glyphs .notdef, space, A, B, acute, Aacute (a composite of A and acute) and
uni4E00 (a CJK glyph), with a name table of family, subfamily, full and PostScript names.
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, newTable
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

ORDER = [".notdef", "space", "A", "B", "acute", "Aacute", "uni4E00"]
CMAP = {0x20: "space", 0xA0: "space", 0x41: "A", 0x42: "B", 0xB4: "acute", 0xC1: "Aacute",
        0x4E00: "uni4E00", 0x1F600: "B"}
ADVANCES = {".notdef": 500, "space": 250, "A": 600, "B": 620, "acute": 300, "Aacute": 600,
            "uni4E00": 1000}


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def glyphs():
    out = {}
    for name, shape in ((".notdef", (50, 0, 450, 700)), ("A", (20, 0, 580, 700)),
                        ("B", (40, 0, 600, 700)), ("acute", (100, 750, 250, 900)),
                        ("uni4E00", (50, 350, 950, 450))):
        pen = TTGlyphPen(None)
        box(pen, *shape)
        out[name] = pen.glyph()
    out["space"] = TTGlyphPen(None).glyph()
    pen = TTGlyphPen(out)
    pen.addComponent("A", (1, 0, 0, 1, 0, 0))
    pen.addComponent("acute", (1, 0, 0, 1, 200, 0))
    out["Aacute"] = pen.glyph()
    # Hinted glyph: a few instructions that the stripper must drop.
    out["A"].program = ttProgram.Program()
    out["A"].program.fromBytecode(bytes([0xB0, 0x01, 0x2C]))
    return out


def build(family, style="Regular", fs_type=0, os2_version=4, post_format=2.0, fixed=0,
          selection=0x40, family_class=0, mac_names=True):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap(dict(CMAP))
    fb.setupGlyf(glyphs())
    fb.setupHorizontalMetrics({g: (ADVANCES[g], 0) for g in ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style,
                       "fullName": family + " " + style,
                       "psName": (family + "-" + style).replace(" ", "")}, mac=mac_names)
    fb.setupOS2(version=os2_version, fsType=fs_type, usWeightClass=400, sTypoAscender=760,
                sTypoDescender=-240, sCapHeight=700, sxHeight=500, fsSelection=selection,
                sFamilyClass=family_class)
    fb.setupPost(isFixedPitch=fixed)
    fb.font["post"].formatType = post_format
    fb.setupMaxp()
    # Fixed dates keep the outputs the same from run to run.
    fb.font.recalcTimestamp = False
    fb.font["head"].created = fb.font["head"].modified = 0x7C259DC0
    fb.font["fpgm"] = newTable("fpgm")
    fb.font["fpgm"].program = ttProgram.Program()
    fb.font["fpgm"].program.fromBytecode(bytes([0xB0, 0x00]))
    return fb.font


def with_two_format4(font):
    # A second (3,1) format-4 subtable after the first, mapping A to B: the later one wins.
    cmap = font["cmap"]
    cmap.tables = [t for t in cmap.tables if t.format == 4][:1]
    second = cmap_format_4(4)
    second.platformID, second.platEncID, second.language = 0, 3, 0
    second.cmap = dict(cmap.tables[0].cmap)
    second.cmap[0x41] = "B"
    cmap.tables.append(second)
    return font


def with_format12_first(font):
    # Format 12 maps A to B, format 4 keeps A: the format-12 subtable wins wherever it stands.
    for table in font["cmap"].tables:
        if table.format == 12:
            table.cmap[0x41] = "B"
    font["cmap"].tables.sort(key=lambda t: -t.format)
    return font


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    fonts = {
        "vt-base.ttf": build("Vt Sans"),
        "vt-cmap44.ttf": with_two_format4(build("Vt Sans")),
        "vt-cmap12.ttf": with_format12_first(build("Vt Sans")),
        "vt-post1.ttf": build("Vt Sans", post_format=1.0),
        "vt-post3.ttf": build("Vt Sans", post_format=3.0),
        "vt-os2v1.ttf": build("Vt Sans", os2_version=1),
        "vt-mono.ttf": build("Vt Mono", fixed=1, selection=0x01, family_class=8 << 8),
        "vt-serif.ttf": build("Vt Serif", selection=0x40, family_class=1 << 8),
        "vt-longname.ttf": build("Vt \u0100 Sans Tr\u00e8s Long Family Name", mac_names=False),
    }
    for fs_type in (2, 4, 8, 0x104):
        fonts["vt-fstype%x.ttf" % fs_type] = build("Vt Sans", fs_type=fs_type)
    for name, font in fonts.items():
        font.save(os.path.join(here, name))
    collection = TTCollection()
    collection.fonts = [build("Vt One"), build("Vt Two", style="Bold")]
    collection.save(os.path.join(here, "vt-pair.ttc"))


main()
