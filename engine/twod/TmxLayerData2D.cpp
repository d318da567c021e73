/*
 * Turns a layer's data element into exactly count raw 32-bit gids, flag bits untouched.
 * DecodeTileLayerData picks the path from the encoding attribute: tile elements are read directly,
 * CSV goes through DecodeCsv, and base64 goes through DecodeBase64 and, when compressed,
 * InflateExactly, before the bytes are read as integers. A stage that fails returns false and ends
 * the decoding; the reason goes out through Fail, except that DecodeBase64 gives none and leaves
 * the wording to its caller.
 */
#include "twod/TmxLayerData2D.h"

#include "core/ErrorReport.h"
#include "io/MemoryBuffer.h"

#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Kelo
{

namespace
{
// Returns -1 for '=' as well as for foreign characters, so the caller has to deal with padding
// before asking for a value.
int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Appends without clearing and refuses only a surplus; too few numbers are left to the caller's
// last size check. A trailing comma is accepted because the loop ends at the terminator: "1,2,"
// gives two gids, and blank text gives none.
bool DecodeCsv(const char* text, std::size_t count, std::vector<unsigned>& gids, std::string* error)
{
    const char* p = text;
    while (true)
    {
        while (std::isspace((unsigned char)*p))
            ++p;
        if (!*p)
            break;
        // Tested before strtoull, which would accept a sign and turn "-1" into a huge value. An
        // empty field, as in "1,,2", also stops here.
        if (!std::isdigit((unsigned char)*p))
            return Fail(error, "CSV data holds \"" + std::string(p, std::min<std::size_t>(std::strlen(p), 12)) +
                                   "\" where a tile number should be");
        // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE
        // would refuse a good number. The range test is still needed after it: 4294967296 fits in
        // 64 bits without any error.
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(p, &end, 10);
        if (errno == ERANGE || value > 0xffffffffull)
            return Fail(error, "CSV data holds a tile number past 32 bits");
        if (gids.size() == count)
            return Fail(error, "CSV data holds more tiles than the layer's " + std::to_string(count));
        gids.push_back((unsigned)value);
        p = end;
        while (std::isspace((unsigned char)*p))
            ++p;
        if (*p == ',')
            ++p;
        else if (*p)
            return Fail(error, std::string("CSV data holds '") + *p + "' between tile numbers");
    }
    return true;
}
} // namespace

bool DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    // New bits enter at the low end and only the low `bits` of them are still owed to the output;
    // older ones drop out in the cast to a byte. For "TW" the values 19 and 22 make 19 * 64 + 22 =
    // 1238 in 12 bits, and 1238 >> 4 gives 77, the letter 'M', with 4 bits left over.
    unsigned buffer = 0;
    int bits = 0;
    int padding = 0;
    for (unsigned char c : text)
    {
        if (std::isspace(c))
            continue;
        if (c == '=')
        {
            ++padding;
            continue;
        }
        const int value = Base64Value(c);
        // Nothing may follow the padding.
        if (value < 0 || padding)
            return false;
        buffer = (buffer << 6) | (unsigned)value;
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            bytes.push_back((unsigned char)(buffer >> bits));
        }
    }
    // Six bits left over cannot come from whole bytes; more than two pad characters are no padding.
    return bits < 6 && padding <= 2;
}

bool InflateExactly(const std::vector<unsigned char>& compressed, bool gzip, std::size_t size,
                    std::vector<unsigned char>& bytes, std::string* error)
{
    // The output is sized before inflating, so the stream writes into a fixed buffer that cannot
    // grow.
    bytes.assign(size, 0);
    z_stream stream{};
    // 15 window bits read zlib; 16 more read gzip instead.
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK)
        return Fail(error, "the decompressor could not start");
    // The cast is there because zlib may declare next_in without const; inflate only reads the
    // input.
    stream.next_in = const_cast<unsigned char*>(compressed.data());
    stream.avail_in = (uInt)compressed.size();
    stream.next_out = bytes.data();
    stream.avail_out = (uInt)size;
    int result = inflate(&stream, Z_FINISH);
    // Taken before the probe below replaces avail_out, after which the difference would no longer
    // count the bytes in the buffer.
    std::size_t produced = size - stream.avail_out;
    if (result != Z_STREAM_END && stream.avail_out == 0)
    {
        // The output is full but the stream goes on: see whether even one byte more comes out.
        unsigned char probe;
        stream.next_out = &probe;
        stream.avail_out = 1;
        // A stream that had only its end left to process finishes here with Z_STREAM_END and
        // leaves the probe unwritten, so a layer of exactly the right size passes.
        result = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0)
        {
            inflateEnd(&stream);
            bytes.clear();
            return Fail(error, "the compressed data inflates past the layer's " + std::to_string(size) + " bytes");
        }
    }
    inflateEnd(&stream);
    // Comes before the size check so that a truncated stream, which also yields too few bytes, is
    // reported as damaged rather than as short.
    if (result != Z_STREAM_END)
    {
        bytes.clear();
        return Fail(error, std::string(gzip ? "gzip" : "zlib") + " data is corrupt or cut short");
    }
    if (produced != size)
    {
        bytes.clear();
        return Fail(error, "the compressed data inflates to " + std::to_string(produced) + " bytes, the layer needs " +
                               std::to_string(size));
    }
    return true;
}

// After a false return gids may hold part of the layer, so callers should use it only on success.
bool DecodeTileLayerData(pugi::xml_node data, std::size_t count, std::vector<unsigned>& gids, std::string* error)
{
    gids.clear();
    const std::string encoding = data.attribute("encoding").as_string();
    const std::string compression = data.attribute("compression").as_string();
    if (data.child("chunk"))
        return Fail(error, "chunked data (infinite maps) is not supported");
    if (encoding.empty())
    {
        if (!compression.empty())
            return Fail(error, "XML tile data cannot be compressed");
        for (pugi::xml_node tile : data.children("tile"))
        {
            if (gids.size() == count)
                return Fail(error, "the data holds more tiles than the layer's " + std::to_string(count));
            // A tile element without a gid attribute still takes its place in the layer, as gid 0.
            gids.push_back(tile.attribute("gid").as_uint(0));
        }
    }
    else if (encoding == "csv")
    {
        if (!compression.empty())
            return Fail(error, "CSV data cannot be compressed");
        if (!DecodeCsv(data.child_value(), count, gids, error))
            return false;
    }
    else if (encoding == "base64")
    {
        std::vector<unsigned char> raw;
        if (!DecodeBase64(data.child_value(), raw))
            return Fail(error, "the base64 data holds characters or padding that are not base64");
        std::vector<unsigned char> inflated;
        // Points at whichever buffer holds the final bytes, so the size check and the reading
        // below serve plain and compressed data alike.
        const std::vector<unsigned char>* bytes = &raw;
        if (compression == "zlib" || compression == "gzip")
        {
            if (!InflateExactly(raw, compression == "gzip", count * 4, inflated, error))
                return false;
            bytes = &inflated;
        }
        else if (!compression.empty())
            return Fail(error, "compression \"" + compression + "\" is not supported (only zlib and gzip)");
        // Four bytes go to each gid: a 10 x 10 layer needs 400. Passing this check is what keeps
        // the reads below within the buffer.
        if (bytes->size() != count * 4)
            return Fail(error, "the data holds " + std::to_string(bytes->size() / 4) + " tiles, the layer needs " +
                                   std::to_string(count));
        gids.resize(count);
        // Little-endian 32-bit gids.
        MemoryBuffer in(*bytes);
        for (unsigned& gid : gids)
            gid = in.ReadUInt();
    }
    else
        return Fail(error, "encoding \"" + encoding + "\" is not supported (only XML, csv and base64)");
    // Catches XML and CSV data that ran out early; their own loops refuse only a surplus.
    if (gids.size() != count)
        return Fail(error, "the data holds " + std::to_string(gids.size()) + " tiles, the layer needs " +
                               std::to_string(count));
    return true;
}

} // namespace Kelo
