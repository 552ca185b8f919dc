// SPDX-License-Identifier: MIT
#pragma once
// What a file is, told by its first bytes and never by its name: the
// containers libsndfile decodes (RIFF/RIFX/RF64/BW64, Sony Wave64, FORM
// AIFF/AIFC, caff, fLaC, OggS, ID3 or an MPEG audio frame sync).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qelp {

enum class SniffedContainer { Wav, W64, Rf64, Aiff, Aifc, Caf, Flac, Ogg, Mp3 };

// The container the bytes start as; nullopt when no container claims them
// (raw samples). At least 12 bytes are needed to tell most of them apart;
// fewer give nullopt unless they already decide.
std::optional<SniffedContainer> sniffContainer(std::span<const uint8_t> head);

// The name a message uses: "WAV", "W64", "RF64", "AIFF", "AIFF-C", "CAF",
// "FLAC", "Ogg", "MP3".
const char* containerName(SniffedContainer kind);

// Reads the first bytes of a regular file at `path`; nullopt when it cannot
// be read or no container claims it. Never blocks on a FIFO (opens with
// O_NONBLOCK and reads only a regular file).
std::optional<SniffedContainer> sniffContainerFile(const std::string& path);

}  // namespace qelp
