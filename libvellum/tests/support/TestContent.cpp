#include "TestContent.h"

#include "TestPdfBuilder.h"

std::string StreamObject(const std::string& data, const std::string& extra)
{
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

std::string OnePagePdf(const std::string& pageEntries, const std::vector<std::string>& objects)
{
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    return BuildPdf(all);
}
