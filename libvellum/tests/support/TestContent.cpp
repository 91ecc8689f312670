/*
 * Assembles PDF test input as strings: compressed data, stream objects and whole one-page files.
 */
#include "TestContent.h"

#include "TestPdfBuilder.h"

#include <zlib.h>

std::string FlateEncode(const std::string& data)
{
    // compressBound gives the worst-case size; compress then sets n to the real length, to which
    // the string is cut.
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    if (compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK)
        return std::string();
    out.resize(n);
    return out;
}

std::string StreamObject(const std::string& data, const std::string& extra)
{
    // /Length counts the data alone, without the newline before endstream: "abc" gives 3.
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

std::string OnePagePdf(const std::string& pageEntries, const std::vector<std::string>& objects)
{
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    return BuildPdf(all);
}
