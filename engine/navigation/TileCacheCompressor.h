#pragma once

#include <DetourTileCacheBuilder.h>

namespace Kelo
{

/// zlib at its fastest level for the tile cache's layers: layers are mostly runs of equal bytes,
/// so they shrink several times, which keeps memory and saved scenes small.
struct TileCacheCompressor : public dtTileCacheCompressor
{
    int maxCompressedSize(const int bufferSize) override;
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override;
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override;
};

} // namespace Kelo
