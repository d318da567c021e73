/*
 * Streams 16-bit samples to disk behind a 44-byte header that is rewritten in place as the sample
 * count grows. Open writes a header for zero samples, Write appends and counts, and Flush and
 * Close go back to patch the sizes. A failed step sets failed_, which stays set until another file
 * is opened, so Close reports on the whole run.
 */
#include "audio/WavWriter.h"

#include <cstring>
#include <limits>

namespace Kelo
{

namespace
{
// Low byte first, as RIFF requires: 44100 (0xAC44) is stored as 44 AC.
void PutU16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

void PutU32(unsigned char* p, uint32_t v)
{
    PutU16(p, v & 0xffff);
    PutU16(p + 2, v >> 16);
}

constexpr size_t HEADER_SIZE = 44;
/// A RIFF file cannot describe more data than this.
constexpr size_t MAX_DATA_BYTES = std::numeric_limits<uint32_t>::max() - HEADER_SIZE;
} // namespace

WavWriter::~WavWriter()
{
    Close();
}

bool WavWriter::Open(const std::string& fileName, unsigned frequency, unsigned channels)
{
    Close();
    file_ = std::fopen(fileName.c_str(), "wb");
    if (!file_)
        return false;
    fileName_ = fileName;
    frequency_ = frequency;
    channels_ = channels;
    samples_ = 0;
    failed_ = false;
    return WriteHeader();
}

bool WavWriter::WriteHeader()
{
    const size_t dataBytes = samples_ * sizeof(int16_t);
    unsigned char h[HEADER_SIZE];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the 8 bytes up to and including itself, hence 44 - 8 = 36 plus the
    // data.
    PutU32(h + 4, static_cast<uint32_t>(36 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1); // PCM
    PutU16(h + 22, channels_);
    PutU32(h + 24, frequency_);
    // For 44100 Hz stereo this is 176400 bytes per second, and the next field is 4 bytes per
    // frame.
    PutU32(h + 28, frequency_ * channels_ * 2);
    PutU16(h + 32, channels_ * 2);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, static_cast<uint32_t>(dataBytes));
    // On Open the position is 0 and the file is left just after the new header. Later calls return
    // to the old end, so that the next Write appends instead of overwriting samples.
    const long end = std::ftell(file_);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, HEADER_SIZE, file_) != HEADER_SIZE)
        failed_ = true;
    if (end > 0 && std::fseek(file_, end, SEEK_SET) != 0)
        failed_ = true;
    return !failed_;
}

bool WavWriter::Write(const int16_t* samples, size_t count)
{
    if (!file_ || !count)
        return file_ != nullptr;
    // Past the format's 4 GB limit the rest is dropped rather than writing a corrupt header.
    const size_t room = (MAX_DATA_BYTES - samples_ * sizeof(int16_t)) / sizeof(int16_t);
    if (count > room)
        count = room;
    if (std::fwrite(samples, sizeof(int16_t), count, file_) != count)
        failed_ = true;
    samples_ += count;
    return !failed_;
}

bool WavWriter::Flush()
{
    if (!file_)
        return false;
    WriteHeader();
    if (std::fflush(file_) != 0)
        failed_ = true;
    return !failed_;
}

bool WavWriter::Close()
{
    if (!file_)
        return false;
    Flush();
    if (std::fclose(file_) != 0)
        failed_ = true;
    // fclose ends the stream even when it reports an error, so the pointer is dropped either way.
    file_ = nullptr;
    return !failed_;
}

} // namespace Kelo
