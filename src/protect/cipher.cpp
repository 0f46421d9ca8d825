// PURPOSE: ProtectCipher: RC4's key schedule and key stream, layered with a plain-byte
// feedback. Every record gets a fresh object, so each key stream starts from the beginning.
#include "protect/cipher.h"

#include "protect/work_area.h"

namespace {

// One RC4 output step. The generator positions live in the caller's locals during a pass:
// kept in the object, every store to the destination (which may alias anything) would force
// them back to memory. Always inlined: at -Os, which setup.exe is built with, GCC would
// otherwise call it for every key byte with the positions spilled to the stack.
__attribute__((always_inline)) inline unsigned StepKeyStream(unsigned char* permutation,
                                                             unsigned& x, unsigned& y)
{
    x = (x + 1) & 0xFF;
    const unsigned atX = permutation[x];
    y = (y + atX) & 0xFF;
    const unsigned atY = permutation[y];
    permutation[x] = static_cast<unsigned char>(atY);
    permutation[y] = static_cast<unsigned char>(atX);
    return permutation[(atX + atY) & 0xFF];
}

// One data byte of a depth-1 pass: the plain byte joins the feedback, then the pair (a, b)
// maps it to (feedback ^ a) + b.
__attribute__((always_inline)) inline unsigned char
EncryptByte(unsigned char* permutation, unsigned& x, unsigned& y, unsigned& chain, unsigned plain)
{
    chain ^= plain;
    const unsigned a = StepKeyStream(permutation, x, y);
    const unsigned b = StepKeyStream(permutation, x, y);
    return static_cast<unsigned char>((chain ^ a) + b);
}

__attribute__((always_inline)) inline unsigned char DecryptByte(unsigned char* permutation,
                                                                unsigned& x, unsigned& y,
                                                                unsigned& chain,
                                                                unsigned enciphered)
{
    const unsigned a = StepKeyStream(permutation, x, y);
    const unsigned b = StepKeyStream(permutation, x, y);
    const unsigned plain = (((enciphered - b) ^ a) ^ chain) & 0xFF;
    chain ^= plain;
    return static_cast<unsigned char>(plain);
}

}  // namespace

ProtectCipher::ProtectCipher(const unsigned char* key, int32_t keyLength, int32_t requestedDepth)
    : ready(false), i(0), j(0), depth(requestedDepth > 1 ? requestedDepth : 1),
      layerKeysA(inlineKeysA), layerKeysB(inlineKeysB), feedback(0)
{
    if (depth > kInlineLayers) {
        // A failed allocation leaves a null work area: Decrypt then refuses to run.
        layerKeysA = AllocateWorkArea(static_cast<uint32_t>(depth));
        layerKeysB = AllocateWorkArea(static_cast<uint32_t>(depth));
    }
    for (unsigned n = 0; n < 256; ++n)
        permutation[n] = static_cast<unsigned char>(n);
    if (!key || keyLength < 1)
        return;

    unsigned mixed = 0;
    int32_t k = 0;
    for (unsigned n = 0; n < 256; ++n) {
        unsigned char atN = permutation[n];
        mixed = (mixed + atN + key[k]) & 0xFF;
        permutation[n] = permutation[mixed];
        permutation[mixed] = atN;
        if (++k == keyLength)
            k = 0;
    }
    i = 0;
    j = 0;
    ready = true;
    // The first key byte never touches data: it only seeds the feedback.
    feedback = NextKeyByte();
}

ProtectCipher::~ProtectCipher()
{
    if (layerKeysA != inlineKeysA)
        ReleaseWorkArea(layerKeysA);
    if (layerKeysB != inlineKeysB)
        ReleaseWorkArea(layerKeysB);
}

unsigned char ProtectCipher::NextKeyByte()
{
    if (!ready)
        return 0;
    unsigned x = i;
    unsigned y = j;
    const unsigned keyByte = StepKeyStream(permutation, x, y);
    i = static_cast<unsigned char>(x);
    j = static_cast<unsigned char>(y);
    return static_cast<unsigned char>(keyByte);
}

bool ProtectCipher::Encrypt(const void* source, void* destination, uint32_t length)
{
    if (!source || !destination || length == 0 || !ready)
        return false;
    const unsigned char* in = static_cast<const unsigned char*>(source);
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (depth == 1)
        EncryptOneLayer(in, out, length);
    else
        EncryptLayers(in, out, length);
    return true;
}

bool ProtectCipher::Decrypt(const void* source, void* destination, uint32_t length)
{
    if (!source || !destination || length == 0 || !ready || !layerKeysA || !layerKeysB)
        return false;
    const unsigned char* in = static_cast<const unsigned char*>(source);
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (depth == 1)
        DecryptOneLayer(in, out, length);
    else
        DecryptLayers(in, out, length);
    return true;
}

// Depth 1 is the depth of both stored forms, so its passes have loops of their own with the
// two key bytes in registers, four data bytes a round: spreading the loop's own work over
// more bytes is worth a fifth of the speed. They are kept out of line: inlined next to the
// loops of the deeper layers, Clang runs out of registers and reloads the pass's pointers for
// every byte. Each byte is read before its own result is written, so in place is sound.
__attribute__((noinline)) void ProtectCipher::EncryptOneLayer(const unsigned char* in,
                                                              unsigned char* out, uint32_t length)
{
    unsigned char* state = permutation;
    unsigned x = i;
    unsigned y = j;
    unsigned chain = feedback;
    for (; length >= 4; length -= 4, in += 4, out += 4) {
        out[0] = EncryptByte(state, x, y, chain, in[0]);
        out[1] = EncryptByte(state, x, y, chain, in[1]);
        out[2] = EncryptByte(state, x, y, chain, in[2]);
        out[3] = EncryptByte(state, x, y, chain, in[3]);
    }
    for (; length; --length)
        *out++ = EncryptByte(state, x, y, chain, *in++);
    i = static_cast<unsigned char>(x);
    j = static_cast<unsigned char>(y);
    feedback = static_cast<unsigned char>(chain);
}

__attribute__((noinline)) void ProtectCipher::DecryptOneLayer(const unsigned char* in,
                                                              unsigned char* out, uint32_t length)
{
    unsigned char* state = permutation;
    unsigned x = i;
    unsigned y = j;
    unsigned chain = feedback;
    for (; length >= 4; length -= 4, in += 4, out += 4) {
        out[0] = DecryptByte(state, x, y, chain, in[0]);
        out[1] = DecryptByte(state, x, y, chain, in[1]);
        out[2] = DecryptByte(state, x, y, chain, in[2]);
        out[3] = DecryptByte(state, x, y, chain, in[3]);
    }
    for (; length; --length)
        *out++ = DecryptByte(state, x, y, chain, *in++);
    i = static_cast<unsigned char>(x);
    j = static_cast<unsigned char>(y);
    feedback = static_cast<unsigned char>(chain);
}

void ProtectCipher::EncryptLayers(const unsigned char* in, unsigned char* out, uint32_t length)
{
    unsigned char* state = permutation;
    const int32_t layers = depth;
    unsigned x = i;
    unsigned y = j;
    unsigned chain = feedback;
    for (uint32_t n = 0; n < length; ++n) {
        chain ^= in[n];
        unsigned c = chain;
        for (int32_t r = 0; r < layers; ++r) {
            const unsigned a = StepKeyStream(state, x, y);
            const unsigned b = StepKeyStream(state, x, y);
            c = ((c ^ a) + b) & 0xFF;
        }
        out[n] = static_cast<unsigned char>(c);
    }
    i = static_cast<unsigned char>(x);
    j = static_cast<unsigned char>(y);
    feedback = static_cast<unsigned char>(chain);
}

void ProtectCipher::DecryptLayers(const unsigned char* in, unsigned char* out, uint32_t length)
{
    unsigned char* state = permutation;
    unsigned char* keysA = layerKeysA;
    unsigned char* keysB = layerKeysB;
    const int32_t layers = depth;
    unsigned x = i;
    unsigned y = j;
    unsigned chain = feedback;
    for (uint32_t n = 0; n < length; ++n) {
        // The layers were applied first to last, so they come off last to first; the key
        // bytes are drawn in the order Encrypt drew them.
        for (int32_t r = 0; r < layers; ++r) {
            keysA[r] = static_cast<unsigned char>(StepKeyStream(state, x, y));
            keysB[r] = static_cast<unsigned char>(StepKeyStream(state, x, y));
        }
        unsigned c = in[n];  // read before the write: in place is sound
        for (int32_t r = layers - 1; r >= 1; --r)
            c = ((c - keysB[r]) ^ keysA[r]) & 0xFF;
        const unsigned plain = (((c - keysB[0]) ^ keysA[0]) ^ chain) & 0xFF;
        out[n] = static_cast<unsigned char>(plain);
        chain ^= plain;
    }
    i = static_cast<unsigned char>(x);
    j = static_cast<unsigned char>(y);
    feedback = static_cast<unsigned char>(chain);
}
