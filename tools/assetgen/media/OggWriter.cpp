/*
 * Turns a stereo float track into a complete Ogg Vorbis file in memory. Samples pass through the
 * Vorbis analysis state to blocks, packets and Ogg pages, and finished pages are appended to one
 * byte vector. The three header packets must go in before any audio, and a zero-length write marks
 * the end.
 */
#include "OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace Kelo::AssetGen
{

namespace
{

void AppendPage(std::vector<unsigned char>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<unsigned char> EncodeOggVorbis(const StereoTrack& track, int sampleRate, float quality, uint32_t serial,
                                           const std::string& title)
{
    std::vector<unsigned char> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Only info has been set up here, so it alone is cleared before the empty result goes back.
    if (vorbis_encode_init_vbr(&info, 2, sampleRate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", title.c_str());

    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Headers get pages of their own, as decoders expect.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    const int chunk = 4096;
    int written = 0;
    bool done = false;
    while (!done)
    {
        // Zero once all frames are consumed, or at once for an empty track, which leads to the end
        // marker. Both channels must hold at least track.frames samples.
        int count = std::min(chunk, track.frames - written);
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            std::copy_n(track.left.begin() + written, count, buffer[0]);
            std::copy_n(track.right.begin() + written, count, buffer[1]);
            vorbis_analysis_wrote(&dsp, count);
            written += count;
        }
        else
            vorbis_analysis_wrote(&dsp, 0); // end of stream

        // One write may complete no block or several, so each level is drained before more samples
        // go in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    AppendPage(out, page);
                    // Only the final page carries this flag, and it ends the outer loop.
                    if (ogg_page_eos(&page))
                        done = true;
                }
            }
        }
    }

    // Torn down in dependency order: the block belongs to dsp, and dsp refers to info, so info
    // goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace Kelo::AssetGen
