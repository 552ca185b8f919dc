// SPDX-License-Identifier: MIT
#pragma once
// The command line of qelp-batch, parsed completely before anything is read or
// written, so that a usage error touches no file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_choice.h"
#include "dsp/harmonic.h"

namespace qelp::batch {

enum class StepKind { Resample, Am, Lsb, Usb, Pm, Hd, Gain, Norm, Loudness, Revert, Play, Info };

struct Step {
  StepKind kind{};
  std::string name;  // as typed, for messages
  float factor = 0.0f;            // resample
  float carrier = 0.0f;           // am, lsb, usb, pm
  float index = 0.0f;             // am, lsb, usb, pm
  float envRate = 0.0f;           // pm, before holding
  HdParams hd;                    // hd, before holding
  float level = 0.0f;             // gain (dB), norm (dBFS), loudness (LUFS), before holding
  std::optional<double> seconds;  // play
};

struct Plan {
  std::optional<double> rate;
  uint32_t frames = 256;  // --frames: frames per device buffer at 48 kHz, for play
  bool swap = false;
  bool normalize = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
  bool info = false;  // --info: describe INFILE as stored; nothing else runs
  int channel = 0;    // --channel: 0 mixes the channels, N (1-based) takes that one
  std::optional<std::string> inType;  // -t before INFILE
  std::optional<std::string> outType;  // -t before OUTFILE
  std::string infile;
  std::string outfile;
  std::optional<int> outBits;              // -b 16|24|32
  std::optional<std::string> outEncoding;  // -e signed|float
  bool dither = true;                      // --no-dither: off
  OutputChoice output;                     // what OUTFILE and the four above make
  std::vector<Step> steps;
};

struct ParseResult {
  std::optional<Plan> plan;
  std::string error;  // set when plan is empty
};

ParseResult parseCommandLine(const std::vector<std::string>& args);

// The words `-t` takes before INFILE: "raw" and the containers Import decodes.
bool isInputType(const std::string& type);

extern const char* const kUsage;

}  // namespace qelp::batch
