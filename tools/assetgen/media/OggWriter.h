#pragma once

#include "MusicComposer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kelo::AssetGen
{

/// Ogg Vorbis (VBR at the given quality, -0.1..1) of a stereo track. The stream serial number is
/// fixed so identical input gives identical bytes. Empty on encoder failure.
std::vector<unsigned char> EncodeOggVorbis(const StereoTrack& track, int sampleRate, float quality, uint32_t serial,
                                           const std::string& title);

} // namespace Kelo::AssetGen
