#include "navigation/TileCacheCompressor.h"

#include <zlib.h>

namespace Kelo
{

int TileCacheCompressor::maxCompressedSize(const int bufferSize)
{
    return static_cast<int>(compressBound(static_cast<uLong>(bufferSize)));
}

dtStatus TileCacheCompressor::compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                                       const int maxCompressedSize, int* compressedSize)
{
    uLongf size = static_cast<uLongf>(maxCompressedSize);
    if (compress2(compressed, &size, buffer, static_cast<uLong>(bufferSize), Z_BEST_SPEED) != Z_OK)
        return DT_FAILURE;
    *compressedSize = static_cast<int>(size);
    return DT_SUCCESS;
}

dtStatus TileCacheCompressor::decompress(const unsigned char* compressed, const int compressedSize,
                                         unsigned char* buffer, const int maxBufferSize, int* bufferSize)
{
    // A damaged layer (from a loaded scene, say) fails here instead of overrunning the buffer. The
    // tile cache hands over room for four grids of which a layer fills three (heights, areas,
    // neighbours; regions come later): a short layer would leave cells unset.
    uLongf size = static_cast<uLongf>(maxBufferSize);
    if (uncompress(buffer, &size, compressed, static_cast<uLong>(compressedSize)) != Z_OK ||
        size * 4 != static_cast<uLongf>(maxBufferSize) * 3)
        return DT_FAILURE;
    *bufferSize = static_cast<int>(size);
    return DT_SUCCESS;
}

} // namespace Kelo
