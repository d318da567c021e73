#pragma once

#include <vector>

namespace Kelo::AssetGen
{

/// Stereo float track whose end runs straight into its start when played on a loop.
struct StereoTrack
{
    int frames{};
    std::vector<float> left;
    std::vector<float> right;
};

/// Mixes voices into a fixed-length circular buffer: whatever rings past the end wraps to the
/// start, which is what makes the finished loop seamless.
class LoopMixer
{
public:
    explicit LoopMixer(int frames) : left_(static_cast<std::size_t>(frames)), right_(static_cast<std::size_t>(frames))
    {
    }

    int Frames() const { return static_cast<int>(left_.size()); }
    void Add(long frame, float left, float right)
    {
        long n = static_cast<long>(left_.size());
        long i = frame % n;
        if (i < 0)
            i += n;
        left_[static_cast<std::size_t>(i)] += left;
        right_[static_cast<std::size_t>(i)] += right;
    }
    /// Add a mono voice panned from -1 (left) to 1 (right).
    void AddVoice(long startFrame, const std::vector<float>& voice, float gain, float pan);
    StereoTrack Finish(float peak) const;
    const std::vector<float>& Left() const { return left_; }

private:
    std::vector<float> left_;
    std::vector<float> right_;
};

/// The looping background track: pentatonic plucked melody over pad, bass and drums.
StereoTrack ComposeLoopTrack();

} // namespace Kelo::AssetGen
