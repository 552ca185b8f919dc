// SPDX-License-Identifier: MIT
#pragma once
// Sound files for the reader and writer tests, made at run time: directly
// with libsndfile, or by the peers ffmpeg and sox from raw float samples.

#include <sndfile.h>

#include <string>
#include <vector>

namespace qelp::test {

// Writes interleaved `samples` with libsndfile in the given format.
void writeSoundFile(const std::string& path, int format, int channels, int rate,
                    const std::vector<float>& samples);

// `ffmpeg -f f32le -ar rate -ac channels -i raw <codecAndFormat> path`.
bool ffmpegMake(const std::string& path, const std::string& codecAndFormat, int channels, int rate,
                const std::vector<float>& samples, const std::string& scratch);

// `sox -t f32 -r rate -c channels raw <output options> path`.
bool soxMake(const std::string& path, const std::string& outputOptions, int channels, int rate,
             const std::vector<float>& samples, const std::string& scratch);

// The samples ffmpeg decodes from a file, exactly (32-bit float, host order).
std::vector<float> ffmpegSamples(const std::string& path);

// The samples sox decodes from a file (it goes through integers).
std::vector<float> soxSamples(const std::string& path);

// One stream property as ffprobe reports it ("codec_name", "sample_rate", ...).
std::string ffprobeField(const std::string& path, const std::string& field);

// One line of `soxi` output with the given label ("Channels", ...), the value part.
std::string soxiField(const std::string& path, const std::string& label);

// The 80-bit extended float AIFF stores a rate in (positive normal values,
// zero, infinity and NaN).
void encodeExtended(double value, unsigned char (&bytes)[10]);

// Damage done to the files our writer makes, for the refusal tests. The
// chunk is found by its name; the samples used must not spell one.
size_t chunkAt(const std::vector<uint8_t>& bytes, const char* id);
void setCafRate(std::vector<uint8_t>& bytes, double rate);
void setAiffRate(std::vector<uint8_t>& bytes, double rate);
void setAiffSampleSize(std::vector<uint8_t>& bytes, int bits);

}  // namespace qelp::test
