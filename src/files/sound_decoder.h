// SPDX-License-Identifier: MIT
#pragma once
// The opening half of every decode by content (Import, qelp-batch --info):
// the container told by the first bytes, the header checks libsndfile does
// not make (a truncated or malformed header, a rate outside what Import
// reads, hundreds of channels), then libsndfile reading the input through
// its virtual I/O.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/container_header.h"
#include "files/container_sniff.h"
#include "files/input_source.h"
#include "files/sndfile_input.h"

namespace qelp {

struct OpenedDecoder {
  std::unique_ptr<SndFileInput> file;  // null when refused
  std::string reason;                  // why, when refused
  std::optional<SniffedContainer> container;
  ContainerHeader header;
  double rate = 0.0;  // as stored (CAF's and AIFF's exact value), else libsndfile's
  // Whether libsndfile's frame count is one the decode must reach: not for a
  // stream's FLAC (no total at all) nor an MP3 without a Xing, Info or VBRI
  // header, whose length mpg123 estimates from the first frame.
  bool exactLength = true;
};

// Refuses content no container claims ("not an audio file that Import
// decodes"). `input` must outlive the result.
OpenedDecoder openDecoder(const InputSource& input);

// "WAV", "AIFF-C", "FLAC", "Ogg", "MP3", ... for libsndfile's format.
std::string soundTypeName(int format, std::optional<SniffedContainer> container);
// "16-bit", "32-bit float", "µ-law", "Vorbis", "MPEG layer III", ...
std::string soundEncodingName(int format);
// "24-bit FLAC", "Ogg Vorbis", "MP3".
std::string soundDescription(int format, std::optional<SniffedContainer> container);

// "truncated: the header promises N samples (or frames), the file <verb> M".
std::string truncatedText(uint64_t promised, uint64_t held, int channels, const char* verb);

}  // namespace qelp
