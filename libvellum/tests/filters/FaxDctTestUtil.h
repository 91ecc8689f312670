#ifndef VELLUM_TESTS_FILTERS_FAXDCTTESTUTIL_H
#define VELLUM_TESTS_FILTERS_FAXDCTTESTUTIL_H

// Helpers of the fax and DCT filter tests: files, outside encoders, PNM images, and feeding a
// filter in chunks the way a stream's filter chain does.

#include <stddef.h>

#include <string>
#include <vector>

class CPdfFilter;

namespace faxdct {

using Bytes = std::vector<unsigned char>;

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);
// Runs a shell command line (ours, built from fixed words and temporary paths); its exit status.
int Run(const std::string& command);

struct Decoded {
    int status = 0;  // the first failing status, or 0
    Bytes bytes;
    std::vector<size_t> pieces;  // lengths of the nonempty pieces handed out
};

// Feeds `data` in chunks of `chunk` bytes (0: one chunk), draining the output after each.
Decoded Feed(CPdfFilter& filter, const Bytes& data, size_t chunk);

struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;  // 0 for a bitmap (P4)
    Bytes pixels;      // P4 rows are packed, padded to whole bytes
};

// Parses P4, P5 and P6 images with a maximum value of at most 255; false when it cannot.
bool ParsePnm(const Bytes& file, Pnm* image);

}  // namespace faxdct

#endif
