/*
 * Reads and writes binary netpbm pictures held in memory strings. The magic word picks the header
 * syntax, after which one set of size checks and one sample loop serve the four formats. A bad
 * header or a raster that is too short ends in the empty picture.
 */
#include "TestPnm.h"

#include <sstream>

namespace {

// The next header number, past white space and comments.
int HeaderNumber(std::istringstream& in)
{
    for (;;) {
        int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            in.get();
        } else {
            break;
        }
    }
    // Extraction stops at the first non-digit and leaves it in the stream; with no number there n
    // is 0, which ReadPnm refuses.
    int n = 0;
    in >> n;
    return n;
}

}  // namespace

SPnmImage ReadPnm(const std::string& bytes)
{
    SPnmImage p;
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    if (magic == "P7") {
        std::string key;
        // An unknown key such as TUPLTYPE has its value read into key and dropped.
        while (in >> key && key != "ENDHDR") {
            if (key == "WIDTH")
                in >> p.width;
            else if (key == "HEIGHT")
                in >> p.height;
            else if (key == "DEPTH")
                in >> p.components;
            else if (key == "MAXVAL")
                in >> p.maxval;
            else
                in >> key;
        }
    } else if (magic == "P5" || magic == "P6") {
        p.width = HeaderNumber(in);
        p.height = HeaderNumber(in);
        p.maxval = HeaderNumber(in);
        p.components = magic == "P5" ? 1 : 3;
    } else if (magic == "P4") {
        p.width = HeaderNumber(in);
        p.height = HeaderNumber(in);
        p.components = 1;
        p.maxval = 1;
    } else {
        return SPnmImage();
    }
    // One white space byte ends the header. Skipping more would eat samples that happen to be 10
    // or 32.
    in.get();
    if (!in || p.width <= 0 || p.height <= 0 || p.components <= 0 || p.maxval <= 0)
        return SPnmImage();
    const size_t n = static_cast<size_t>(p.width) * p.height * p.components;
    // P4 rows are padded to whole bytes: width 10 takes (10 + 7) / 8 = 2 bytes.
    const size_t nRow = (static_cast<size_t>(p.width) + 7) / 8;
    const int nBytes = p.maxval > 255 ? 2 : 1;
    std::string data(magic == "P4" ? nRow * p.height : n * nBytes, '\0');
    in.read(&data[0], static_cast<std::streamsize>(data.size()));
    if (static_cast<size_t>(in.gcount()) != data.size())
        return SPnmImage();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data());
    for (size_t i = 0; i < n; ++i) {
        if (magic == "P4") {
            const size_t x = i % p.width, y = i / p.width;
            // The leftmost pixel is the top bit: x = 10 reads byte 1 of the row, shifted right by
            // 5.
            p.samples.push_back(b[y * nRow + x / 8] >> (7 - x % 8) & 1);
        } else {
            // Two-byte samples are big-endian: bytes 1 and 2 give 258.
            p.samples.push_back(nBytes == 2 ? b[2 * i] << 8 | b[2 * i + 1] : b[i]);
        }
    }
    return p;
}

std::string WritePnm(const SPnmImage& p)
{
    // A component count other than 1 gets the P6 magic, so the caller must pass 1 or 3.
    std::string out = (p.components == 1 ? "P5\n" : "P6\n") + std::to_string(p.width) + " " +
                      std::to_string(p.height) + "\n" + std::to_string(p.maxval) + "\n";
    for (int v : p.samples) {
        if (p.maxval > 255)
            out += static_cast<char>(v >> 8);
        out += static_cast<char>(v & 0xFF);
    }
    return out;
}
