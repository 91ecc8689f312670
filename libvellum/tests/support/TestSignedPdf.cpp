/*
 * Signs a small PDF in place. The file is built with fixed-width placeholders for /ByteRange and
 * /Contents, and both are overwritten without changing its length, so offsets measured once stay
 * right. The ranges must be filled in before the signing function runs, because they are among the
 * signed bytes; the hex digits go last, into the gap the ranges leave out.
 */
#include "TestSignedPdf.h"

#include "TestPdfBuilder.h"

#include <stdio.h>

STestSignedPdf BuildSignedPdf(const std::string& subFilter, const std::function<std::string(const std::string&)>& sign,
                              unsigned nPlaceholder)
{
    const std::string kRangePlaceholder = "[0 0000000000 0000000000 0000000000]";
    const bool bTimeStamp = subFilter == "ETSI.RFC3161";
    STestSignedPdf pdf = {};
    std::string file = BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R /T (Sig1) /V 5 0 R >>",
        std::string("<< /Type /") + (bTimeStamp ? "DocTimeStamp" : "Sig") + " /Filter /Adobe.PPKLite /SubFilter /" +
            subFilter + " /ByteRange " + kRangePlaceholder + " /Contents <" + std::string(2 * nPlaceholder, '0') +
            "> /M (D:20240101000000Z) >>",
    });
    // Adding 10 moves from the slash to the '<'. The gap covers both brackets and two digits per
    // byte: with nLt 1000 and 8192 bytes, nAfter is 17386.
    const size_t nLt = file.find("/Contents <") + 10;
    const size_t nAfter = nLt + 2 * nPlaceholder + 2;
    pdf.ranges[0] = 0;
    pdf.ranges[1] = static_cast<int>(nLt);
    pdf.ranges[2] = static_cast<int>(nAfter);
    pdf.ranges[3] = static_cast<int>(file.size() - nAfter);
    char ranges[64];
    // Ten digits per number keep this text as long as the placeholder, 36 characters.
    snprintf(ranges, sizeof(ranges), "[0 %010d %010d %010d]", pdf.ranges[1], pdf.ranges[2], pdf.ranges[3]);
    file.replace(file.find(kRangePlaceholder), kRangePlaceholder.size(), ranges);
    pdf.value = sign(file.substr(0, nLt) + file.substr(nAfter));
    // The ranges and the value are still returned here, while bytes and contents stay empty.
    if (pdf.value.empty() || pdf.value.size() > nPlaceholder)
        return pdf;
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < pdf.value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(pdf.value[i]);
        file[nLt + 1 + 2 * i] = kDigits[c >> 4];
        file[nLt + 2 + 2 * i] = kDigits[c & 15];
    }
    pdf.contents = pdf.value + std::string(nPlaceholder - pdf.value.size(), '\0');
    pdf.bytes = file;
    return pdf;
}
