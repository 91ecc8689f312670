#include "TestPeerRender.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <unistd.h>

namespace {

SRgbImage RenderWithPeer(const std::string& command, const std::string& out)
{
    int exitCode = -1;
    RunCommand(command + " 2>&1", &exitCode);
    SRgbImage image = exitCode == 0 ? ReadPpm(ReadWholeFile(out)) : SRgbImage();
    unlink(out.c_str());
    return image;
}

} // namespace

SRgbImage RenderPdfWithTool(const std::string& pdf, const std::string& options, SToolRun* pRun)
{
    std::string out = TempPath("render.ppm");
    SToolRun run = RunVellumTool("render " + QuoteArgument(pdf) + " 0 " + QuoteArgument(out) + " " + options);
    SRgbImage image = ReadPpm(ReadWholeFile(out));
    unlink(out.c_str());
    if (pRun)
        *pRun = run;
    return image;
}

SRgbImage RenderPdfWithMutool(const std::string& pdf, int nDpi)
{
    std::string out = TempPath("mutool.ppm");
    return RenderWithPeer("mutool draw -q -r " + std::to_string(nDpi) + " -A 8 -N -o " + QuoteArgument(out) + " " +
                              QuoteArgument(pdf) + " 1",
                          out);
}

SRgbImage RenderPdfWithPdftoppm(const std::string& pdf, int nDpi)
{
    std::string root = TempPath("pdftoppm");
    return RenderWithPeer("pdftoppm -r " + std::to_string(nDpi) + " -cropbox -hide-annotations -singlefile " +
                              QuoteArgument(pdf) + " " + QuoteArgument(root),
                          root + ".ppm");
}

SRgbImage RenderPdfWithGs(const std::string& pdf, int nDpi)
{
    std::string out = TempPath("gs.ppm");
    return RenderWithPeer("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -dGraphicsAlphaBits=4 -dFirstPage=1 "
                          "-dLastPage=1 -r" +
                              std::to_string(nDpi) + " -sOutputFile=" + QuoteArgument(out) + " " + QuoteArgument(pdf),
                          out);
}
