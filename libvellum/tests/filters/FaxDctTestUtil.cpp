/*
 * Runs outside tools and drives a filter the way a stream would, so that tests can compare the two
 * results. Temporary directories hold the files passed to and from shell commands, and ParsePnm
 * turns a tool's image into bare rows. Feed alternates PutData with Drain, which collects both the
 * bytes and the length of each piece. The first nonzero status ends feeding, and output gathered
 * before it is kept.
 */
#include "FaxDctTestUtil.h"

#include "filters/PdfFilter.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

namespace faxdct {

TempDir::TempDir()
{
    char pattern[] = "/tmp/vellum_faxdct_XXXXXX";
    const char* made = mkdtemp(pattern);
    m_path = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    // When mkdtemp failed the path is the shared /tmp itself, which must not be deleted.
    if (m_path != "/tmp")
        Run("rm -rf '" + m_path + "'");
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)data.data(), (std::streamsize)data.size());
}

int Run(const std::string& command)
{
    // The parentheses make the silencing cover the whole command line, while a redirection inside
    // it, such as > 'file', still takes effect.
    int status = system(("(" + command + ") >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static int Drain(CPdfFilter& filter, Decoded* out)
{
    for (;;) {
        const unsigned char* data = nullptr;
        size_t length = 0;
        int status = filter.GetOutput(&data, &length);
        if (status != 0)
            return status;
        // Success with zero length means the filter has nothing more until further input arrives.
        if (length == 0)
            return 0;
        out->bytes.insert(out->bytes.end(), data, data + length);
        out->pieces.push_back(length);
    }
}

Decoded Feed(CPdfFilter& filter, const Bytes& data, size_t chunk)
{
    Decoded out;
    if (chunk == 0)
        chunk = data.size() ? data.size() : 1;
    size_t pos = 0;
    // The body runs once even for empty data, so the filter still gets a PutData call with the
    // last flag set. Ten bytes in chunks of 4 go in as 4, 4 and 2, the last one flagged.
    do {
        size_t n = data.size() - pos < chunk ? data.size() - pos : chunk;
        bool last = pos + n == data.size();
        out.status = filter.PutData(data.data() + pos, n, last);
        if (out.status == 0)
            out.status = Drain(filter, &out);
        pos += n;
        if (out.status != 0)
            break;
    } while (pos < data.size());
    return out;
}

// Skips white space and # comments, then leaves *pos on the first byte after the digits.
static bool ReadNumber(const Bytes& file, size_t* pos, int* value)
{
    while (*pos < file.size()) {
        unsigned char c = file[*pos];
        if (c == '#') {
            while (*pos < file.size() && file[*pos] != '\n')
                ++*pos;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++*pos;
        } else {
            break;
        }
    }
    if (*pos >= file.size() || file[*pos] < '0' || file[*pos] > '9')
        return false;
    *value = 0;
    while (*pos < file.size() && file[*pos] >= '0' && file[*pos] <= '9')
        *value = *value * 10 + (file[(*pos)++] - '0');
    return true;
}

bool ParsePnm(const Bytes& file, Pnm* image)
{
    if (file.size() < 3 || file[0] != 'P')
        return false;
    char kind = (char)file[1];
    size_t pos = 2;
    int maxval = 1;
    if (!ReadNumber(file, &pos, &image->width) || !ReadNumber(file, &pos, &image->height))
        return false;
    // P4 has no maximum value field; reading one would consume raster bytes.
    if (kind != '4' && (!ReadNumber(file, &pos, &maxval) || maxval > 255))
        return false;
    // Skipping more would lose pixels whose values look like white space.
    ++pos;  // the single white-space byte before the raster
    size_t rowBytes;
    if (kind == '4') {
        image->channels = 0;
        // Rounds up to whole bytes: 37 columns take 5.
        rowBytes = ((size_t)image->width + 7) / 8;
    } else if (kind == '5' || kind == '6') {
        image->channels = kind == '5' ? 1 : 3;
        rowBytes = (size_t)image->width * (size_t)image->channels;
    } else {
        return false;
    }
    size_t size = rowBytes * (size_t)image->height;
    if (pos + size > file.size())
        return false;
    image->pixels.assign(file.begin() + (long)pos, file.begin() + (long)(pos + size));
    return true;
}

}  // namespace faxdct
