/*
 * Runs the OpenJPEG command line tools to make JPEG 2000 data from a picture and to decode it
 * again as a reference. Both directions pass the data through temporary files, which are removed
 * whether or not the tool succeeds. One and three components travel as PGM and PPM, four as raw
 * planes without a header, so their size has to be supplied separately.
 */
#include "TestJpx.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <unistd.h>

bool OpenJpegToolsAvailable()
{
    int exitCode = -1;
    RunCommand("command -v opj_compress >/dev/null && command -v opj_decompress >/dev/null", &exitCode);
    return exitCode == 0;
}

std::string CompressWithOpenJpeg(const SPnmImage& p, const std::string& extension, const std::string& options)
{
    std::string input, format;
    if (p.components == 4) {
        input = TempPath("jpx-in.raw");
        std::string raw;
        // Planar, one byte per sample.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < p.width * p.height; ++i)
                raw += static_cast<char>(p.samples[static_cast<size_t>(i) * 4 + c]);
        WriteWholeFile(input, raw);
        // The raw file has no header, so this states its size, 4 components, 8 bits and unsigned
        // samples.
        format = " -F " + std::to_string(p.width) + "," + std::to_string(p.height) + ",4,8,u";
    } else {
        input = TempPath(p.components == 1 ? "jpx-in.pgm" : "jpx-in.ppm");
        WriteWholeFile(input, WritePnm(p));
    }
    const std::string output = TempPath("jpx-out." + extension);
    int exitCode = -1;
    // The options stay unquoted so that the shell splits them into separate arguments.
    RunCommand("opj_compress -i '" + input + "' -o '" + output + "'" + format + " " + options + " >/dev/null 2>&1",
               &exitCode);
    std::string bytes = exitCode == 0 ? ReadWholeFile(output) : std::string();
    unlink(input.c_str());
    unlink(output.c_str());
    return bytes;
}

// opj_decompress's picture at the reduce factor; four components come as raw planes of the
// reduced size (the tool writes no PAM).
SPnmImage DecompressWithOpenJpeg(const std::string& codestream, const std::string& extension, int nFactor, const SPnmImage& full)
{
    const int n = full.components;
    const std::string input = TempPath("jpx-dec." + extension);
    const std::string output = TempPath(n == 4 ? "jpx-dec.raw" : n == 1 ? "jpx-dec.pgm" : "jpx-dec.ppm");
    WriteWholeFile(input, codestream);
    int exitCode = -1;
    RunCommand("opj_decompress -i '" + input + "' -o '" + output + "' -r " + std::to_string(nFactor) +
                   " >/dev/null 2>&1",
               &exitCode);
    SPnmImage p;
    const std::string bytes = exitCode == 0 ? ReadWholeFile(output) : std::string();
    if (n != 4) {
        p = ReadPnm(bytes);
    } else {
        // Reduced sizes round up: a width of 5 at factor 1 gives (5 + 1) >> 1 = 3.
        p.width = (full.width + (1 << nFactor) - 1) >> nFactor;
        p.height = (full.height + (1 << nFactor) - 1) >> nFactor;
        p.components = 4;
        p.maxval = 255;
        const size_t plane = static_cast<size_t>(p.width) * p.height;
        // Output of another size, such as the empty string of a failed run, gives an empty
        // picture. Otherwise the planes are interleaved again.
        if (bytes.size() == plane * 4)
            for (size_t i = 0; i < plane; ++i)
                for (int c = 0; c < 4; ++c)
                    p.samples.push_back(static_cast<unsigned char>(bytes[c * plane + i]));
        else
            p = SPnmImage();
    }
    unlink(input.c_str());
    unlink(output.c_str());
    return p;
}
