#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Kelo
{

/// Writes 16-bit PCM to a RIFF WAVE file as it arrives. The header is brought up to date on every
/// Flush, so a run that ends abruptly still leaves a playable file.
class WavWriter
{
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /// Create (or truncate) the file. False if it cannot be opened for writing.
    bool Open(const std::string& fileName, unsigned frequency, unsigned channels);
    /// Append interleaved samples (frames times channels values).
    bool Write(const int16_t* samples, size_t count);
    /// Patch the sizes in the header and flush to disk.
    bool Flush();
    /// Flush and close. Returns false if any write failed.
    bool Close();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& GetFileName() const { return fileName_; }
    /// Samples written so far (all channels).
    size_t GetSamplesWritten() const { return samples_; }

private:
    bool WriteHeader();

    std::FILE* file_{};
    std::string fileName_;
    unsigned frequency_{};
    unsigned channels_{};
    size_t samples_{};
    bool failed_{};
};

} // namespace Kelo
