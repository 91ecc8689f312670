// Decode throughput (bytes of output per second) of the CCITT and DCT filters, next to libjpeg
// used directly on the same JPEG, and a Group 4 page of 2550 x 3300 pixels next to libtiff
// decoding the same data (TIFFReadEncodedStrip, libtiff loaded at run time; the TIFF is made with
// `tiffcp -c g4`), each iteration timing one decode of each in thread CPU time; "ratio" is the
// engine's time over libtiff's.

#include "../tests/filters/JpegReference.h"

#include "filters/PdfCDTFilter.h"
#include "filters/PdfFaxFilter.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A photo-like RGB picture: smooth shading, edges and fine noise.
Bytes MakePhoto(int width, int height)
{
    Bytes rgb;
    rgb.reserve((size_t)width * height * 3);
    // The fixed seed gives the same picture in every run, so timings stay comparable.
    unsigned seed = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Noise is 0 to 23, taken from the higher bits because the low bits of such a
            // generator repeat after short periods.
            int noise = (int)((seed >> 16) % 24);
            double r = hypot(x - width / 2.0, y - height / 3.0);
            // Red forms rings around a point a third of the way down; 128 ± 100 plus at most 11
            // stays within 28 to 239, so the cast never wraps.
            rgb.push_back((unsigned char)(128 + 100 * sin(r / 23.0) + noise / 2));
            rgb.push_back((unsigned char)((x * 200 / width + noise) & 0xFF));
            // Blue alternates between 60 and 210 in squares of 40 pixels, which gives the encoder
            // sharp edges; noise adds at most 7.
            rgb.push_back((unsigned char)(((x / 40 + y / 40) % 2 ? 210 : 60) + noise / 3));
        }
    }
    return rgb;
}

// Compresses packed RGB rows in memory at quality 85. There is no failure path here: libjpeg's
// standard error handler ends the process on a fatal error.
Bytes EncodeJpeg(const Bytes& rgb, int width, int height, bool progressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null pointer and size 0, libjpeg allocates the buffer itself and replaces it as it
    // grows, so out and outSize are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 3;
    // Must be set before jpeg_set_defaults, which derives the JPEG's own colour space and
    // component settings from it.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but compression only reads the row.
        // jpeg_write_scanlines advances next_scanline, which drives the loop.
        JSAMPROW row = const_cast<unsigned char*>(&rgb[(size_t)cinfo.next_scanline * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(out, out + outSize);
    // Destroying the compressor does not free the memory destination's buffer; that stays the
    // caller's job, after the copy.
    free(out);
    return jpeg;
}

// Both variants are encoded on the first call, whichever is asked for. The benchmarks fetch the
// reference before their loops, so encoding is not timed.
const Bytes& Jpeg(bool progressive)
{
    static const Bytes baseline = EncodeJpeg(MakePhoto(1600, 1200), 1600, 1200, false);
    static const Bytes prog = EncodeJpeg(MakePhoto(1600, 1200), 1600, 1200, true);
    return progressive ? prog : baseline;
}

// Feeds everything in chunks, draining after each; the number of bytes handed out.
size_t Drain(CPdfFilter& filter, const Bytes& data, size_t chunk)
{
    // The chunk must not be 0, or pos would never advance. A result of 0 means that a PutData call
    // failed or that nothing came out.
    size_t total = 0;
    for (size_t pos = 0; pos < data.size();) {
        // The last piece may be shorter, and only it carries the end flag: 100,000 bytes in chunks
        // of 65,536 go in as 65,536 and then 34,464 with the flag set.
        size_t n = data.size() - pos < chunk ? data.size() - pos : chunk;
        if (filter.PutData(data.data() + pos, n, pos + n == data.size()) != 0)
            return 0;
        pos += n;
        const unsigned char* out = nullptr;
        size_t length = 0;
        // One piece of input can yield several pieces of output, so this asks until the filter
        // reports an error or hands out nothing.
        while (filter.GetOutput(&out, &length) == 0 && length > 0)
            total += length;
    }
    return total;
}

void BM_DctFilter(benchmark::State& state)
{
    const Bytes& jpeg = Jpeg(state.range(0) != 0);
    // A chunk argument of 0 becomes the whole stream, which also keeps Drain from getting a zero
    // chunk.
    size_t chunk = state.range(1) ? (size_t)state.range(1) : jpeg.size();
    size_t produced = 0;
    for (auto _ : state) {
        // The filter is built anew for each iteration, so its set-up and tear-down are part of the
        // time, as they are for libjpeg's rows below.
        CPdfCDTFilter filter;
        filter.Init(SPdfDctParams());
        produced = Drain(filter, jpeg, chunk);
        benchmark::DoNotOptimize(produced);
    }
    if (produced == 0)
        state.SkipWithError("decoding failed");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)produced);
}

// Each decode gets fresh storage for its rows, as the filter's own output buffer is.
void BM_LibjpegDirect(benchmark::State& state)
{
    const Bytes& jpeg = Jpeg(state.range(0) != 0);
    size_t produced = 0;
    int components = 0;
    for (auto _ : state) {
        unsigned char* rows = nullptr;
        // The decoder asks this callback for its row storage. The size is kept as the output count
        // for the throughput, and the pointer stays in rows so that it can be freed here.
        auto storage = [&rows, &produced](size_t bytes) {
            produced = bytes;
            return rows = (unsigned char*)malloc(bytes);
        };
        if (!faxdct::JpegReferenceDecode(jpeg, storage, &components))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(rows);
        free(rows);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)produced);
}

// A page of text-like marks at fax resolution: rows of glyph boxes with ragged strokes.
Bytes MakeTextPage(int columns, int rows)
{
    // Rows are padded to whole bytes, and the page starts all white because a 1 bit is white.
    size_t rowBytes = ((size_t)columns + 7) / 8;
    Bytes page(rowBytes * rows, 0xFF);
    unsigned seed = 3;
    // Text lines start 44 rows apart and are 28 rows high; the characters are 14 pixels wide in
    // steps of 18, so white gaps remain both ways.
    for (int line = 40; line + 30 < rows; line += 44) {
        for (int x = 80; x + 20 < columns - 80; x += 18) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 7 == 0)
                continue;  // a space
            // The box is cut into cells of 4 rows by 3 columns, and cells with the same y / 4 + dx
            // / 3 share one bit of shape, which gives slanted strokes. The sum runs from 0 to 10,
            // so it selects among the lowest 11 bits.
            unsigned shape = seed >> 8;
            for (int y = 0; y < 28; ++y)
                for (int dx = 0; dx < 14; ++dx)
                    if ((shape >> ((y / 4 + dx / 3) % 24)) & 1) {
                        int px = x + dx;
                        // Clearing a bit makes the pixel black, counting from the high bit: px =
                        // 85 is byte 10 of the row, mask 0x80 >> 5 = 0x04.
                        page[(size_t)(line + y) * rowBytes + px / 8] &= (unsigned char)~(0x80 >> (px % 8));
                    }
        }
    }
    return page;
}

// Group 4 data from Ghostscript's encoder; empty when it is not available.
Bytes EncodeGroup4(const Bytes& page, int columns, int rows)
{
    char dir[] = "/tmp/bench_fax_XXXXXX";
    if (!mkdtemp(dir))
        return Bytes();
    std::string in = std::string(dir) + "/in.raw", out = std::string(dir) + "/out.bin";
    std::string ps = std::string(dir) + "/enc.ps";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f)
        return Bytes();
    fwrite(page.data(), 1, page.size(), f);
    fclose(f);
    f = fopen(ps.c_str(), "w");
    if (!f)
        return Bytes();
    // /K -1 selects Group 4, and the encoder by default takes 0 bits as black, as the page has
    // them. The loop writes the last short read before it exits. The encoder is closed before the
    // file so that its remaining data and end marker reach it.
    fprintf(f,
            "/in (%s) (r) file def /out (%s) (w) file def\n"
            "/enc out << /K -1 /Columns %d /Rows %d >> /CCITTFaxEncode filter def\n"
            "/buf 4096 string def { in buf readstring exch enc exch writestring not { exit } if } loop\n"
            "enc closefile out closefile\n",
            in.c_str(), out.c_str(), columns, rows);
    fclose(f);
    Bytes encoded;
    // -dNOSAFER lets the script open its input and output files by name.
    std::string command = "gs -q -dNOSAFER -dBATCH -dNOPAUSE -dNODISPLAY " + ps + " >/dev/null 2>&1";
    if (system(command.c_str()) == 0 && (f = fopen(out.c_str(), "rb"))) {
        int c;
        while ((c = fgetc(f)) != EOF)
            encoded.push_back((unsigned char)c);
        fclose(f);
    }
    system(("rm -rf " + std::string(dir)).c_str());
    return encoded;
}

void BM_FaxGroup4(benchmark::State& state)
{
    const int columns = 1728, rows = 2200;
    // Encoded once per process, outside the loop. An empty result is kept as well, so a missing
    // Ghostscript is not tried again.
    static const Bytes encoded = EncodeGroup4(MakeTextPage(columns, rows), columns, rows);
    if (encoded.empty()) {
        state.SkipWithError("no Group 4 data (Ghostscript missing)");
        return;
    }
    size_t produced = 0;
    for (auto _ : state) {
        CPdfFaxFilter filter;
        SPdfFaxParams params;
        // These must match the values given to the encoder, because bare Group 4 data does not
        // record its width.
        params.nK = -1;
        params.nColumns = columns;
        params.nRows = rows;
        filter.Init(params);
        produced = Drain(filter, encoded, 65536);
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)produced);
}

// A bilevel TIFF of one uncompressed strip, 1 = black (WhiteIsZero), from rows of 1 = white.
Bytes UncompressedTiff(const Bytes& page, int columns, int rows)
{
    // Little-endian header whose last four bytes place the directory at offset 8, directly after
    // it.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&tiff](unsigned v) {
        tiff.push_back((unsigned char)v);
        tiff.push_back((unsigned char)(v >> 8));
    };
    auto put32 = [&](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const unsigned kEntries = 9;
    // Header, entry count, nine 12-byte entries and the closing offset: 8 + 2 + 108 + 4 = 122,
    // where the pixels start. Adding an entry means changing kEntries too, which moves this
    // offset.
    const unsigned data = 8 + 2 + kEntries * 12 + 4;
    // Each row is tag, field type and value, with the tags in ascending order as TIFF requires.
    const unsigned entries[kEntries][3] = {
        {256, 4, (unsigned)columns}, {257, 4, (unsigned)rows}, {258, 3, 1}, {259, 3, 1}, {262, 3, 0},
        {273, 4, data}, {277, 3, 1}, {278, 4, (unsigned)rows}, {279, 4, (unsigned)page.size()}};
    put16(kEntries);
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(1);
        if (e[1] == 3) {
            // A 16-bit value fills the first half of the four-byte value field; the zero pads it
            // so that the entry keeps its 12 bytes.
            put16(e[2]);
            put16(0);
        } else {
            put32(e[2]);
        }
    }
    // A next-directory offset of 0 ends the list; the pixels follow at once.
    put32(0);
    for (unsigned char b : page)
        tiff.push_back((unsigned char)~b);
    return tiff;
}

uint32_t Read32(const Bytes& b, size_t at)
{
    // Little-endian, and 0 when the four bytes would pass the end. The top byte is widened to
    // unsigned first, since shifting it as an int could reach the sign bit.
    return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24 : 0;
}

// The one strip of a little-endian TIFF as tiffcp writes it; empty when it is not that.
Bytes OnlyStrip(const Bytes& tiff)
{
    if (tiff.size() < 8 || tiff[0] != 'I')
        return Bytes();
    size_t ifd = Read32(tiff, 4);
    // A directory outside the data counts as having no entries, so strips stays 0 and the result
    // is empty.
    unsigned count = ifd + 2 <= tiff.size() ? tiff[ifd] | tiff[ifd + 1] << 8 : 0;
    uint32_t offset = 0, length = 0, strips = 0;
    for (unsigned i = 0; i < count; ++i) {
        size_t e = ifd + 2 + 12 * i;
        unsigned tag = e + 12 <= tiff.size() ? tiff[e] | tiff[e + 1] << 8 : 0;
        unsigned type = e + 12 <= tiff.size() ? tiff[e + 2] | tiff[e + 3] << 8 : 0;
        // An entry cut off by the end of the data has type 0 and goes through Read32, which checks
        // its bounds, so the direct byte reads happen only for complete entries.
        uint32_t value = type == 3 ? (tiff[e + 8] | tiff[e + 9] << 8) : Read32(tiff, e + 8);
        if (tag == 273) {
            offset = value;
            // The entry's value count is the number of strips. Only when it is 1 does the value
            // field hold the offset itself rather than the position of a table.
            strips = Read32(tiff, e + 4);
        } else if (tag == 279) {
            length = value;
        }
    }
    // The sum is taken in 64 bits so that a large offset plus length cannot wrap round and pass
    // the check.
    if (strips != 1 || (uint64_t)offset + length > tiff.size())
        return Bytes();
    return Bytes(tiff.begin() + offset, tiff.begin() + offset + length);
}

// libtiff's reading interface, loaded from the shared library.
struct SLibTiff {
    void* (*open)(const char*, const char*) = nullptr;
    long (*readEncodedStrip)(void*, uint32_t, void*, long) = nullptr;
    void (*close)(void*) = nullptr;
    bool Load()
    {
        // The handle is never closed, so the function pointers stay valid until the process ends.
        // The casts must agree with libtiff's own signatures, as the compiler cannot check them.
        void* lib = dlopen("libtiff.so.6", RTLD_NOW);
        if (!lib)
            return false;
        open = (void* (*)(const char*, const char*))dlsym(lib, "TIFFOpen");
        readEncodedStrip = (long (*)(void*, uint32_t, void*, long))dlsym(lib, "TIFFReadEncodedStrip");
        close = (void (*)(void*))dlsym(lib, "TIFFClose");
        return open && readEncodedStrip && close;
    }
};

struct SGroup4Page {
    std::string tiffPath;  // the G4 TIFF for libtiff
    Bytes encoded;         // its strip for the filter
    Bytes page;            // rows of 1 = white
};

// Made once with tiffcp; removed when the program ends.
const SGroup4Page& Group4Page()
{
    static SGroup4Page made;
    static bool tried = false;
    if (tried)
        return made;
    // Set before the work starts, so a failed attempt is not repeated; callers recognise it by the
    // empty encoded member.
    tried = true;
    const int columns = 2550, rows = 3300;
    char dir[] = "/tmp/bench_fax_tiff_XXXXXX";
    if (!mkdtemp(dir))
        return made;
    static const std::string folder = dir;
    // Statics are destroyed in reverse order, so this object, declared after folder, can still
    // read the path in its destructor. The folder has to last that long because libtiff opens the
    // TIFF by its path.
    static struct SRemove {
        ~SRemove() { system(("rm -rf '" + folder + "'").c_str()); }
    } remove;
    Bytes page = MakeTextPage(columns, rows);
    const std::string raw = folder + "/raw.tif", g4 = folder + "/g4.tif";
    Bytes tiff = UncompressedTiff(page, columns, rows);
    FILE* f = fopen(raw.c_str(), "wb");
    // fclose is part of the check because buffered bytes may only fail to be written there.
    if (!f || fwrite(tiff.data(), 1, tiff.size(), f) != tiff.size() || fclose(f) != 0)
        return made;
    // Setting the rows per strip to the page height puts the whole page into one strip, which
    // OnlyStrip and the single read of strip 0 depend on.
    std::string command = "tiffcp -c g4 -r " + std::to_string(rows) + " '" + raw + "' '" + g4 + "' >/dev/null 2>&1";
    if (system(command.c_str()) != 0 || !(f = fopen(g4.c_str(), "rb")))
        return made;
    Bytes file;
    int c;
    while ((c = fgetc(f)) != EOF)
        file.push_back((unsigned char)c);
    fclose(f);
    made.encoded = OnlyStrip(file);
    made.page = page;
    made.tiffPath = g4;
    return made;
}

// Equal rows, the bits past the last column aside.
bool SamePixels(const Bytes& a, const Bytes& b, int columns)
{
    const size_t rowBytes = ((size_t)columns + 7) / 8;
    // Keeps the used bits of a row's last byte: for 2550 columns, 2549 & 7 is 5, and 0xFF00 >> 6
    // ends in 0xFC, six pixels. When the width is a multiple of 8 the mask is 0xFF.
    const unsigned char mask = (unsigned char)(0xFF00u >> (((columns - 1) & 7) + 1));
    if (a.size() != b.size())
        return false;
    // i + 1 is a multiple of rowBytes just at the last byte of a row, and there the mask applies.
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] ^ b[i]) & ((i + 1) % rowBytes ? 0xFF : mask))
            return false;
    return true;
}

void BM_FaxGroup4PageVsLibtiff(benchmark::State& state)
{
    const SGroup4Page& g4 = Group4Page();
    SLibTiff libtiff;
    if (g4.encoded.empty() || !libtiff.Load()) {
        state.SkipWithError("tiffcp or libtiff.so.6 missing");
        return;
    }
    void* tif = libtiff.open(g4.tiffPath.c_str(), "r");
    if (!tif) {
        state.SkipWithError("libtiff cannot open the page");
        return;
    }
    // Both outputs have the page's size, 319 bytes by 3300 rows, and are allocated outside the
    // timed part.
    Bytes strip(g4.page.size());
    Bytes rows(g4.page.size());
    double own = 0, peer = 0;
    bool same = true;
    // Thread CPU time: on a loaded machine wall time mostly measures the others.
    auto now = [] {
        struct timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec * 1e-9;
    };
    for (auto _ : state) {
        double start = now();
        CPdfFaxFilter filter;
        SPdfFaxParams params;
        params.nK = -1;
        params.nColumns = 2550;
        params.nRows = 3300;
        filter.Init(params);
        filter.PutData(g4.encoded.data(), g4.encoded.size(), true);
        const unsigned char* out = nullptr;
        size_t length = 0, filled = 0;
        // The size test keeps a filter that produces too much from writing past rows; output that
        // is too short shows up as filled being smaller than the page.
        while (filter.GetOutput(&out, &length) == 0 && length > 0 && filled + length <= rows.size()) {
            memcpy(rows.data() + filled, out, length);
            filled += length;
        }
        double t = now() - start;
        start = now();
        long read = libtiff.readEncodedStrip(tif, 0, strip.data(), (long)strip.size());
        benchmark::DoNotOptimize(strip.data());
        double p = now() - start;
        // Checked outside both timed spans. The filter's pixels are compared with the source page
        // and libtiff's result by its byte count; one mismatch marks the whole run as failed.
        same = same && filled == rows.size() && SamePixels(rows, g4.page, 2550) && read == (long)strip.size();
        // Only the filter's time is reported as the iteration time; libtiff's goes into the
        // counters.
        state.SetIterationTime(t);
        own += t;
        peer += p;
    }
    libtiff.close(tif);
    if (!same)
        state.SkipWithError("the filter's rows differ from the page");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)g4.page.size());
    state.counters["libtiff_ms"] = 1000 * peer / (double)state.iterations();
    state.counters["ratio"] = peer > 0 ? own / peer : 0;
}

}  // namespace

// Args: progressive (0/1), chunk size (0: whole stream).
BENCHMARK(BM_DctFilter)->Args({0, 0})->Args({0, 65536})->Args({1, 0})->Args({1, 65536})->Unit(benchmark::kMillisecond);
// The argument is the same progressive flag as the first one of BM_DctFilter, so the rates can be
// compared pair by pair.
BENCHMARK(BM_LibjpegDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxGroup4)->Unit(benchmark::kMillisecond);
// Manual time is needed here, or the reported time would also include libtiff's decode and the
// pixel comparison.
BENCHMARK(BM_FaxGroup4PageVsLibtiff)->Unit(benchmark::kMillisecond)->UseManualTime();
