/*
 * Shared helpers for the cipher tests: hex conversion, reproducible random bytes, a reference
 * cipher on OpenSSL's EVP and a wrapper that drives the engine's AES. Tests usually pick an
 * AesMode, compute the expected bytes with EvpCrypt and EvpAesCipher, then feed the same key, IV
 * and data to an AesModeStream, whole or in pieces. The AesMode values also index the name and
 * cipher tables, so the enum and those tables have to change together.
 */
#ifndef VELLUM_TESTS_FILTERS_CIPHERTESTSUPPORT_H
#define VELLUM_TESTS_FILTERS_CIPHERTESTSUPPORT_H

#include "TestHex.h"

#include "filters/Aes.h"

#include <openssl/evp.h>

#include <algorithm>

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
    // Two digits make a byte; an unpaired digit at the end is dropped, so "2b7e1" gives 2b 7e.
    // std::stoul throws if a pair does not start with something it can parse as hex.
    for (size_t n = 0; n + 1 < digits.size(); n += 2)
        out.push_back((unsigned char)std::stoul(digits.substr(n, 2), nullptr, 16));
    return out;
}

inline std::string ToHex(const Bytes& bytes) { return LowerHex(bytes.data(), bytes.size()); }

// Spends one generator draw per byte and keeps its low 8 bits. The generator is passed by
// reference, so the length asked for also determines what later draws return.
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
    // Leaves slack beyond the input for whatever the update and final steps write; the resize at
    // the end cuts it off.
    Bytes out(in.size() + 32);
    int produced = 0;
    int tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The chain stops at the first step that fails, including a null context. An empty IV is
    // passed as nullptr, which is what ECB needs.
    bool ok = ctx && EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                                       encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &produced, in.data(), (int)in.size()) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + produced, &tail) == 1;
    // Reached on success and failure alike; OpenSSL accepts a null pointer here.
    EVP_CIPHER_CTX_free(ctx);
    // An empty result stands for failure but is also the right answer for empty input, so callers
    // compare the size with that of their input.
    if (!ok)
        return Bytes();
    out.resize((size_t)(produced + tail));
    return out;
}

// The order is fixed by the tables in ModeName and EvpAesCipher, and random tests cast 0 to 4 to
// this type.
enum AesMode { kEcb, kCbc, kCfb, kOfb, kCtr };

inline const char* ModeName(AesMode mode)
{
    static const char* const names[] = {"ECB", "CBC", "CFB128", "OFB", "CTR"};
    return names[mode];
}

// These modes take only whole blocks and need the inverse key schedule to decrypt.
inline bool IsBlockMode(AesMode mode)
{
    return mode == kEcb || mode == kCbc;
}

// The counter as one 128-bit big-endian number, as OpenSSL and the NIST vectors count.
inline void IncrementBigEndian(unsigned char counter[kAesBlockSize])
{
    // Starts at the last byte and moves left only while a byte wraps to 0: ... fe ff becomes ...
    // ff 00. A counter of all ff bytes wraps round to all zeros.
    for (int n = kAesBlockSize - 1; n >= 0 && ++counter[n] == 0; --n) {
    }
}

inline const EVP_CIPHER* EvpAesCipher(AesMode mode, size_t keyLength)
{
    // Picks the table column; any length other than 16 or 24 falls to the 256-bit ciphers.
    int size = keyLength == 16 ? 0 : keyLength == 24 ? 1 : 2;
    typedef const EVP_CIPHER* (*Factory)();
    static const Factory factories[5][3] = {
        {EVP_aes_128_ecb, EVP_aes_192_ecb, EVP_aes_256_ecb},
        {EVP_aes_128_cbc, EVP_aes_192_cbc, EVP_aes_256_cbc},
        {EVP_aes_128_cfb128, EVP_aes_192_cfb128, EVP_aes_256_cfb128},
        {EVP_aes_128_ofb, EVP_aes_192_ofb, EVP_aes_256_ofb},
        {EVP_aes_128_ctr, EVP_aes_192_ctr, EVP_aes_256_ctr},
    };
    return factories[mode][size]();
}

// One cipher stream of the engine's AES: a context and the IV (or counter) variable it carries
// between calls. Failed() tells whether the key or any call was refused.
class AesModeStream {
public:
    AesModeStream(AesMode mode, const Bytes& key, bool encrypt, const Bytes& iv)
        : m_mode(mode), m_encrypt(encrypt), m_iv(iv)
    {
        // The AES functions read and write a full block through this buffer, so a shorter IV is
        // padded with zeros and a longer one cut.
        m_iv.resize(kAesBlockSize);
        // Only the block modes decrypt with the inverse cipher.
        bool inverse = IsBlockMode(mode) && !encrypt;
        int keyLength = (int)key.size();
        m_failed = (inverse ? AesSetDecryptKey(key.data(), keyLength, &m_ctx)
                            : AesSetEncryptKey(key.data(), keyLength, &m_ctx)) != 0;
    }

    // Passes the stream's own IV buffer, so whatever the call changes there is the starting point
    // of the next one. OFB and CTR have a single function because XORing with the keystream both
    // encrypts and decrypts.
    int Run(const unsigned char* in, unsigned char* out, size_t length)
    {
        unsigned char* iv = m_iv.data();
        int status = 1;
        switch (m_mode) {
        case kEcb:
            status = m_encrypt ? AesEcbEncrypt(in, out, length, &m_ctx) : AesEcbDecrypt(in, out, length, &m_ctx);
            break;
        case kCbc:
            status = m_encrypt ? AesCbcEncrypt(in, out, length, iv, &m_ctx)
                               : AesCbcDecrypt(in, out, length, iv, &m_ctx);
            break;
        case kCfb:
            status = m_encrypt ? AesCfbEncrypt(in, out, length, iv, &m_ctx)
                               : AesCfbDecrypt(in, out, length, iv, &m_ctx);
            break;
        case kOfb:
            status = AesOfbCrypt(in, out, length, iv, &m_ctx);
            break;
        case kCtr:
            status = AesCtrCrypt(in, out, length, iv, IncrementBigEndian, &m_ctx);
            break;
        }
        // Failure sticks: a later successful call does not clear it.
        m_failed = m_failed || status != 0;
        return status;
    }

    // The whole input in consecutive calls of the given sizes (the last one repeats).
    Bytes RunInPieces(const Bytes& in, const std::vector<size_t>& sizes)
    {
        Bytes out(in.size());
        size_t done = 0;
        for (size_t n = 0; done < in.size(); ++n) {
            // Past the end of the list the last size is reused, so sizes must not be empty. A size
            // of 0 counts as 1, or the loop would never finish, and the last piece is cut to what
            // remains: 64 bytes with {17, 3, 29} run as 17, 3, 29 and 15.
            size_t piece = std::min(std::max<size_t>(sizes[std::min(n, sizes.size() - 1)], 1), in.size() - done);
            Run(in.data() + done, out.data() + done, piece);
            done += piece;
        }
        return out;
    }

    // The current value as the last Run left it, not the one given to the constructor.
    const Bytes& Iv() const { return m_iv; }
    bool Failed() const { return m_failed; }

private:
    AesMode m_mode;
    bool m_encrypt;
    Bytes m_iv;
    AesContext m_ctx;
    bool m_failed;
};

#endif
