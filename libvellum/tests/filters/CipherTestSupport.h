#ifndef VELLUM_TESTS_FILTERS_CIPHERTESTSUPPORT_H
#define VELLUM_TESTS_FILTERS_CIPHERTESTSUPPORT_H

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// "2b7e15 16..." -> bytes; spaces are ignored.
inline Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c != ' ')
            digits += c;
    }
    for (size_t n = 0; n + 1 < digits.size(); n += 2)
        out.push_back((unsigned char)std::stoul(digits.substr(n, 2), nullptr, 16));
    return out;
}

inline std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline Bytes RandomBytes(std::mt19937& rng, size_t length)
{
    Bytes out(length);
    for (unsigned char& b : out)
        b = (unsigned char)rng();
    return out;
}

// The whole input through one OpenSSL EVP cipher without padding; the independent reference.
inline Bytes EvpCrypt(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt)
{
    Bytes out(in.size() + 32);
    int produced = 0;
    int tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    bool ok = ctx && EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                                       encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &produced, in.data(), (int)in.size()) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + produced, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return Bytes();
    out.resize((size_t)(produced + tail));
    return out;
}

#endif
