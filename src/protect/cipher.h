// PURPOSE: the keyed stream cipher of protected values. Its key stream is RC4's; each data
// byte goes through `depth` layers of (xor, add) with a running feedback of the plain bytes,
// so a changed byte changes everything after it.
//
// Portable: no <windows.h>, no runtime library. The same object code goes into setup.exe
// (no C runtime) and into preinst and the native tests.
#ifndef SETUP_PROTECT_CIPHER_H
#define SETUP_PROTECT_CIPHER_H

#include <stdint.h>

class ProtectCipher {
public:
    // Runs the key schedule over keyLength bytes of key and draws the first key byte as the
    // feedback seed. A depth below 2 gives depth 1. A missing key or a keyLength below 1
    // leaves the cipher not ready: it then refuses to encrypt or decrypt.
    ProtectCipher(const unsigned char* key, int32_t keyLength, int32_t depth = 1);
    ~ProtectCipher();

    ProtectCipher(const ProtectCipher&) = delete;
    ProtectCipher& operator=(const ProtectCipher&) = delete;

    // One step of the key stream generator; 0 while the cipher is not ready.
    unsigned char NextKeyByte();

    // Both take 2 * depth key bytes per data byte, and the key stream runs on across calls.
    // Source and destination may be the same buffer. False, with nothing written, for a
    // missing buffer, a length of 0 or a cipher that is not ready; Decrypt also fails when
    // its work areas could not be allocated.
    bool Encrypt(const void* source, void* destination, uint32_t length);
    bool Decrypt(const void* source, void* destination, uint32_t length);

private:
    // The passes proper, after the arguments have been checked.
    void EncryptOneLayer(const unsigned char* in, unsigned char* out, uint32_t length);
    void EncryptLayers(const unsigned char* in, unsigned char* out, uint32_t length);
    void DecryptOneLayer(const unsigned char* in, unsigned char* out, uint32_t length);
    void DecryptLayers(const unsigned char* in, unsigned char* out, uint32_t length);

    // Depths up to this many layers keep their work areas inside the object, so the depth 1
    // of both stored forms never allocates.
    static const int32_t kInlineLayers = 5;

    bool ready;
    unsigned char permutation[256];
    unsigned char i;
    unsigned char j;
    int32_t depth;
    unsigned char* layerKeysA;  // Decrypt: first key byte of each layer for the byte in hand
    unsigned char* layerKeysB;  // Decrypt: second key byte of each layer
    unsigned char inlineKeysA[kInlineLayers];
    unsigned char inlineKeysB[kInlineLayers];
    unsigned char feedback;  // the seed byte xor every plain byte so far
};

#endif
