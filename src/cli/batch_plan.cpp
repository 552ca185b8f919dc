// SPDX-License-Identifier: MIT
#include "cli/batch_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <limits>

#include "core/number_text.h"
#include "core/rate_rules.h"
#include "playback/call_frames.h"

namespace qelp::batch {

// Turns the words of a command line into a Plan, or into one message saying why they cannot be
// used. parseCommandLine walks the words once with an index: options, INFILE, the output's own
// options, OUTFILE, then the steps, which a Cursor reads from where the index stopped. The helpers
// for options report a problem as text to their caller, while those for steps throw a StepError
// that parseCommandLine turns into the same kind of result. The first problem ends the parse, and
// no partly filled Plan is handed out with it.
const char* const kUsage =
    "Usage: qelp-batch [OPTIONS] [-t TYPE] INFILE [-t TYPE] [-b BITS] [-e ENCODING]\n"
    "                  OUTFILE [STEP [ARG...]]...\n"
    "   or: qelp-batch [OPTIONS] --info INFILE\n"
    "\n"
    "Loads INFILE, runs the steps left to right and writes OUTFILE.\n"
    "\n"
    "Options:\n"
    "  --rate HZ      sample rate of the run, a whole number of Hz from 1 to\n"
    "                 2147483647; an audio file at another rate is converted\n"
    "                 to it (libsoxr, very high quality). Default: an audio\n"
    "                 file's own rate; raw samples 48000\n"
    "  --channel C    mix (the default) averages an audio file's channels into\n"
    "                 one; a number N (from 1) takes channel N alone\n"
    "  -t TYPE        the type of the file that follows. Before INFILE: raw\n"
    "                 reads raw 32-bit floats whatever the content; wav, w64,\n"
    "                 rf64, aiff, aifc, caf, flac, ogg, opus, mp3 decode it\n"
    "                 (also a stream on standard input). Before OUTFILE: the\n"
    "                 output's type, whatever its name: caf, aif (AIFF-C),\n"
    "                 aifc, aiff, wav, flac, ogg (Vorbis), opus, mp3 or raw\n"
    "  --info         print INFILE's type, encoding, rate, channels, frames,\n"
    "                 duration, peak and RMS (dBFS) and the count of samples\n"
    "                 beyond full scale, all channels as stored, and stop\n"
    "  --frames N     frames per device buffer for play, 32 to 4096 (default\n"
    "                 256, about 5.3 ms), counted at 48 kHz and scaled with the\n"
    "                 rate; a JACK server plays in its own period instead\n"
    "  --swap         raw input: reverse the bytes of every sample\n"
    "  --normalize    always scale the loaded sound to a peak of 1/1.1\n"
    "  -b BITS        16, 24 or 32 bits per sample (32: float) for CAF, AIFF,\n"
    "                 WAV and FLAC (16 or 24); default 16, CAF 32\n"
    "  -e ENCODING    signed (integers) or float\n"
    "  --no-dither    round to 16 or 24 bits without TPDF dither\n"
    "  -v, --verbose  diagnostic lines on standard error\n"
    "  -h, --help     this text\n"
    "  --version      the version\n"
    "\n"
    "Arguments:\n"
    "  INFILE         decoded by its content, whatever its name: WAV, W64,\n"
    "                 RF64, AIFF, AIFF-C, CAF, FLAC, Ogg Vorbis, Opus or MP3, in\n"
    "                 any sample encoding; content no container claims is read\n"
    "                 as raw 32-bit floats. '-' reads raw 32-bit floats from\n"
    "                 standard input (decoded after -t TYPE). Pipes, FIFOs and\n"
    "                 devices are read to their end, within the free memory.\n"
    "  OUTFILE        the extension names the type, in any case: .caf and .aif\n"
    "                 write 32-bit float CAF and AIFF-C, .aifc AIFF-C, .aiff\n"
    "                 AIFF, .wav WAV, .flac FLAC, .ogg Ogg Vorbis, .opus Opus\n"
    "                 (at 8, 12, 16, 24 or 48 kHz; another rate is converted to\n"
    "                 48 kHz), .mp3 MP3, .raw raw 32-bit floats; a name without\n"
    "                 an extension writes raw 32-bit floats, one with another\n"
    "                 extension is a usage error unless -t names the type. '-n'\n"
    "                 writes nothing, '-' writes raw 32-bit floats (or -t's type)\n"
    "                 to standard output. Samples beyond full scale are kept in\n"
    "                 float files; for integer and lossy ones their count and\n"
    "                 the peak are said, and they are clipped. A file is\n"
    "                 replaced only once the new one is complete, keeping its\n"
    "                 permissions and owner (a file with other hard links is\n"
    "                 then written in place); a device or a FIFO is written into\n"
    "                 as it is.\n"
    "\n"
    "Steps:\n"
    "  resample FACTOR         FACTOR above 0\n"
    "  am CARRIER INDEX        amplitude modulation\n"
    "  lsb CARRIER INDEX       lower sideband\n"
    "  usb CARRIER INDEX       upper sideband\n"
    "  pm CARRIER INDEX ENVRATE\n"
    "                          phase modulation following the envelope,\n"
    "                          ENVRATE held to 4..32 Hz\n"
    "  hd HARM ATTACK SLOPE MIX SCALE HPMODE KNEE COMP\n"
    "                          harmonic distortion; HARM 2, 4, 2+4 or none;\n"
    "                          SCALE 0/1; HPMODE 0/1/2\n"
    "  gain DB                 scale by DB decibels, held to -96..96\n"
    "  norm [DBFS]             scale to a peak of DBFS (default -0.1), held to\n"
    "                          -96..0\n"
    "  loudness LUFS           scale to an integrated loudness of LUFS (EBU\n"
    "                          R128), held to -70..0\n"
    "  revert                  exchange the sound and the snapshot\n"
    "  play [SECONDS]          play through the default output\n"
    "  info                    print the figures of --info for the sound at this\n"
    "                          point, on standard error\n"
    "Each step takes the revert snapshot just before it runs, when a later revert\n"
    "can use it. Numbers are written with '.' as the decimal point, in every\n"
    "locale, and must be finite.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the input, a step or the output failed\n"
    "  2  usage error\n";

namespace {

// norm without DBFS: just below full scale.
constexpr float kDefaultPeak = -0.1f;

// Looks at the first character alone, so "-0.1x", "1e" and a bare "+" count while "play" does not.
// The empty test comes first because an empty word has no first character to look up.
bool startsAsANumber(const std::string& word) {
  return !word.empty() && std::string_view("+-.0123456789").find(word[0]) != std::string::npos;
}

// Why a number argument was refused, in the form "WHAT <reason>: 'TEXT'".
std::string refusal(const std::string& what, const std::string& text, NumberFault fault) {
  // Every fault other than the two named ones ends as "is not a number", NumberFault::none
  // included, so callers must test for none before asking for a refusal.
  const char* reason = fault == NumberFault::outOfRange  ? "is out of range"
                       : fault == NumberFault::notFinite ? "is not a finite number"
                                                         : "is not a number";
  return what + " " + reason + ": '" + text + "'";
}

// A forward-only reader over the argument list, passed by reference so that each helper goes on
// where the last one stopped. It keeps a reference to the list, which must outlive it. Neither
// peek nor next checks the end: ask done() first.
class Cursor {
 public:
  Cursor(const std::vector<std::string>& args, size_t at) : args_(args), at_(at) {}
  bool done() const { return at_ >= args_.size(); }
  const std::string& peek() const { return args_[at_]; }
  // The position moves on but the returned reference is to the word just read, and it stays valid
  // because it points into the caller's list rather than into the cursor.
  const std::string& next() { return args_[at_++]; }

 private:
  const std::vector<std::string>& args_;
  size_t at_;
};

// Carries a finished message out of nested helpers, so that takeStep and the functions below it
// can return plain values. It is caught in parseCommandLine and must not be thrown outside its try
// block.
struct StepError {
  std::string text;
};

// Every number of a step is finite: what a step cannot use is refused here,
// before anything is read, rather than by the step after the input is loaded.
template <typename T>
T takeNumber(Cursor& in, const std::string& step, const char* what) {
  // Must come before next(), which would otherwise read past the end when a step's arguments run
  // out.
  if (in.done()) throw StepError{step + ": missing " + what};
  const std::string& text = in.next();
  // "Whole" is about the text, not the value: fractions pass, which is why takeRate and takeFrames
  // test for them separately.
  const NumberRead<T> read = readWholeNumber<T>(text);
  if (read.fault != NumberFault::none) {
    // The step and the argument are joined into the subject of the message, giving for instance
    // "am: CARRIER is not a number: 'x'".
    throw StepError{refusal(step + ": " + what, text, read.fault)};
  }
  return read.value;
}

// Reads the two arguments that am, lsb, usb and pm have in common, in the order they are typed.
// step.name must already be set, since it starts each message.
void takeModulation(Cursor& in, Step& step) {
  step.carrier = takeNumber<float>(in, step.name, "CARRIER");
  step.index = takeNumber<float>(in, step.name, "INDEX");
  // Written as a negation so that a NaN would be refused along with zero and negative values.
  // INDEX differs from CARRIER in that zero is allowed.
  if (!(step.carrier > 0.0f)) throw StepError{step.name + ": CARRIER must be above 0"};
  if (step.index < 0.0f) throw StepError{step.name + ": INDEX must not be negative"};
}

// For example 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647. The value must not be NaN,
// which would pass both limit tests and reach the cast.
int32_t truncateTo32(double value) {
  // A field's integer value: truncated toward zero, held inside 32 bits.
  const double t = std::trunc(value);
  // The limits are tested before the cast because converting a double that does not fit into
  // int32_t is undefined behaviour in C++.
  if (t <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (t >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(t);
}

// Takes eight words in a fixed order, HARM by its exact text and the other seven as numbers. The
// order of the calls is the order on the command line, so moving one changes what the user's words
// mean.
void takeHd(Cursor& in, Step& step) {
  if (in.done()) throw StepError{"hd: missing HARM"};
  const std::string harm = in.next();
  if (harm == "2") {
    step.hd.two = true;
  } else if (harm == "4") {
    step.hd.four = true;
  } else if (harm == "2+4") {
    step.hd.two = step.hd.four = true;
  } else if (harm != "none") {
    // "none" passes the test above without setting either flag; any other spelling, such as "4+2",
    // ends here.
    throw StepError{"hd: HARM must be 2, 4, 2+4 or none, not '" + harm + "'"};
  }
  // Read as a double first, so a fraction is cut ("12.7" gives 12) and a value beyond 32 bits is
  // held at the limit instead of being refused.
  step.hd.hpfAttack = truncateTo32(takeNumber<double>(in, "hd", "ATTACK"));
  step.hd.hpfSlope = takeNumber<double>(in, "hd", "SLOPE");
  step.hd.mix = takeNumber<float>(in, "hd", "MIX");
  // Kept as an int until it has been checked, so that 2 is refused rather than turning into true.
  const int scale = takeNumber<int>(in, "hd", "SCALE");
  if (scale != 0 && scale != 1) throw StepError{"hd: SCALE must be 0 or 1"};
  step.hd.scale = scale == 1;
  const int hpMode = takeNumber<int>(in, "hd", "HPMODE");
  if (hpMode < 0 || hpMode > 2) throw StepError{"hd: HPMODE must be 0, 1 or 2"};
  step.hd.hpMode = hpMode;
  step.hd.knee = takeNumber<float>(in, "hd", "KNEE");
  step.hd.comp = takeNumber<float>(in, "hd", "COMP");
}

// The run's rate: one the files can store, and a whole number of hertz, as
// they store it.
std::optional<double> takeRate(const std::string& text, std::string& problem) {
  const NumberRead<double> read = readWholeNumber<double>(text);
  if (read.fault != NumberFault::none) {
    problem = refusal("--rate", text, read.fault);
    return std::nullopt;
  }
  // rateProblem supplies the middle of the sentence, so its text has to read on from "--rate" and
  // lead up to the quoted word.
  if (auto reason = rateProblem(read.value)) {
    problem = "--rate " + *reason + ": '" + text + "'";
    return std::nullopt;
  }
  // 44100.5 can pass the tests above and is refused here; the rate stays a double, but from here
  // on it holds an integer value.
  if (read.value != std::trunc(read.value)) {
    problem = "--rate must be a whole number of Hz: '" + text + "'";
    return std::nullopt;
  }
  return read.value;
}

// Frames per device buffer: a whole number within the setting's range.
std::optional<uint32_t> takeFrames(const std::string& text, std::string& problem) {
  const NumberRead<double> read = readWholeNumber<double>(text);
  if (read.fault != NumberFault::none) {
    problem = refusal("--frames", text, read.fault);
    return std::nullopt;
  }
  // The fraction test runs first, so framesSettingAllowed is asked about integers alone. The clamp
  // makes the cast to int64_t defined for huge input: 1e300 is asked about as 1000000000, and -5
  // as -1.
  if (read.value != std::trunc(read.value) || !framesSettingAllowed(static_cast<int64_t>(
                                                  std::clamp(read.value, -1.0, 1e9)))) {
    problem = "--frames must be a whole number from " + std::to_string(kFewestFramesAt48k) +
              " to " + std::to_string(kMostFramesAt48k) + ": '" + text + "'";
    return std::nullopt;
  }
  // This casts the value as read, not the clamped one, so it relies on framesSettingAllowed
  // refusing both ends of the clamp, -1 and 1e9.
  return static_cast<uint32_t>(read.value);
}

// Consumes one step's name and exactly the arguments that belong to it, leaving the cursor on the
// next step's name. The cursor must not be at its end on entry, as the name is taken unchecked.
Step takeStep(Cursor& in) {
  Step step;
  step.name = in.next();
  const std::string& n = step.name;
  if (n == "resample") {
    step.kind = StepKind::Resample;
    step.factor = takeNumber<float>(in, n, "FACTOR");
    if (!(step.factor > 0.0f)) throw StepError{"resample: FACTOR must be above 0"};
  } else if (n == "am" || n == "lsb" || n == "usb") {
    step.kind = n == "am" ? StepKind::Am : n == "lsb" ? StepKind::Lsb : StepKind::Usb;
    takeModulation(in, step);
  } else if (n == "pm") {
    step.kind = StepKind::Pm;
    takeModulation(in, step);
    // Any finite number is accepted here; unlike CARRIER and INDEX it gets no range test in the
    // parser.
    step.envRate = takeNumber<float>(in, n, "ENVRATE");
  } else if (n == "hd") {
    step.kind = StepKind::Hd;
    takeHd(in, step);
  } else if (n == "gain") {
    step.kind = StepKind::Gain;
    step.level = takeNumber<float>(in, n, "DB");
  } else if (n == "norm") {
    step.kind = StepKind::Norm;
    // DBFS is optional, as play's SECONDS is. No step's name starts as a
    // number does, so a word that does ("-0.1x") was meant as DBFS.
    step.level = kDefaultPeak;
    // The word is only peeked at, so in "norm play" it stays for the next step and the default
    // level stands. A number that is out of range or not finite still goes to takeNumber, which
    // gives the exact reason instead of letting it fail later as an unknown step.
    if (!in.done() && (readWholeNumber<double>(in.peek()).fault != NumberFault::notANumber ||
                       startsAsANumber(in.peek()))) {
      step.level = takeNumber<float>(in, n, "DBFS");
    }
  } else if (n == "loudness") {
    step.kind = StepKind::Loudness;
    step.level = takeNumber<float>(in, n, "LUFS");
  } else if (n == "revert") {
    step.kind = StepKind::Revert;
  } else if (n == "info") {
    step.kind = StepKind::Info;
  } else if (n == "play") {
    step.kind = StepKind::Play;
    // SECONDS is optional: a word that is no number at all is the next step.
    // No step's name starts as a number does, so a word that does ("1e") was
    // meant as SECONDS, as with norm's DBFS.
    if (!in.done() && (readWholeNumber<double>(in.peek()).fault != NumberFault::notANumber ||
                       startsAsANumber(in.peek()))) {
      const double seconds = takeNumber<double>(in, n, "SECONDS");
      if (!(seconds >= 0.0)) throw StepError{"play: SECONDS must be a number of 0 or more"};
      // Assigned only when SECONDS was typed, so a play without it keeps the field's initial
      // value; 0 is accepted and is stored like any other length.
      step.seconds = seconds;
    }
  } else {
    // A surplus argument ends up here as well: in "gain 3 4" the 4 is read as the name of a step
    // and reported as unknown.
    throw StepError{"unknown step '" + n + "'"};
  }
  return step;
}

// Decides which words may go to takeOutputOption. parseCommandLine asks it both before INFILE and
// before OUTFILE, so these options work in either place.
bool isOutputOption(const std::string& a) {
  return a == "-b" || a == "-e" || a == "--no-dither";
}

// -b BITS, -e ENCODING or --no-dither at args[i]; i ends on its last word.
std::optional<std::string> takeOutputOption(const std::vector<std::string>& args, size_t& i,
                                            Plan& plan) {
  // The result here is the problem, so nullopt means success, the opposite of takeRate, takeFrames
  // and takeChannel. The reference stays on the option's own word when i moves on to its value.
  const std::string& a = args[i];
  if (a == "--no-dither") {
    plan.dither = false;
    return std::nullopt;
  }
  if (a == "-b") {
    if (i + 1 >= args.size()) return "-b needs 16, 24 or 32";
    const std::string& bits = args[++i];
    // Comparing the text itself leaves three possible strings, so std::stoi below cannot throw,
    // and forms such as "016" or "16.0" are refused.
    if (bits != "16" && bits != "24" && bits != "32") {
      return "-b must be 16, 24 or 32: '" + bits + "'";
    }
    plan.outBits = std::stoi(bits);
    return std::nullopt;
  }
  // Whatever is neither --no-dither nor -b is treated as -e, so a new option in isOutputOption
  // needs its own branch above this line.
  if (i + 1 >= args.size()) return "-e needs signed or float";
  const std::string& encoding = args[++i];
  if (encoding != "signed" && encoding != "float") {
    return "-e must be signed or float: '" + encoding + "'";
  }
  plan.outEncoding = encoding;
  return std::nullopt;
}

// --channel: "mix" or a channel number from 1.
std::optional<int> takeChannel(const std::string& text, std::string& problem) {
  // 0 stands for the mix, which is why channel numbers start at 1 and a typed 0 is refused below.
  if (text == "mix") return 0;
  const NumberRead<double> read = readWholeNumber<double>(text);
  // All the tests precede the cast to int, which would be undefined for a value outside its range.
  // 2.5 and 0 are refused, while 2147483647, which a double holds exactly, is accepted.
  if (read.fault != NumberFault::none || read.value != std::trunc(read.value) ||
      read.value < 1.0 || read.value > std::numeric_limits<int>::max()) {
    problem = "--channel must be mix or a channel number from 1: '" + text + "'";
    return std::nullopt;
  }
  return static_cast<int>(read.value);
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; false
// when it is missing.
bool optionValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
                 std::string& value) {
  // Call this only after isOption has matched the same word. On return i is on the last word used,
  // so the caller's loop steps past the value.
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
  }
  // The extra 1 skips the equals sign: "--channel" has 9 characters, so "--channel=2" is cut at 10
  // and leaves "2". With nothing after the sign the value is empty and still counts as given, so
  // refusing it is up to the caller.
  value = a.substr(name.size() + 1);
  return true;
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
// The equals sign is part of the prefix, so "--channels" is not taken for "--channel".
bool isOption(const std::string& a, const std::string& name) {
  return a == name || a.rfind(name + "=", 0) == 0;
}

}  // namespace

// The match is exact and in lower case, so "WAV" is refused. The same names are spelled out in the
// message for -t in parseCommandLine, and the two lists have to be changed together.
bool isInputType(const std::string& type) {
  for (const char* known :
       {"raw", "wav", "w64", "rf64", "aiff", "aif", "aifc", "caf", "flac", "ogg", "opus", "mp3"}) {
    if (type == known) return true;
  }
  return false;
}

// Success is a Plan with an empty message, failure is no Plan and a message. Each branch that
// takes a value leaves i on that value, since the loop's own increment moves past it. An option
// given twice keeps its last value.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
  Plan plan;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Ends the options, so that an INFILE whose name begins with a dash can be given after it.
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "-h" || a == "--help") {
      // Only noted here, and the loop goes on, so a faulty option after --help is still reported
      // as an error.
      plan.help = true;
    } else if (a == "--version") {
      plan.version = true;
    } else if (a == "-v" || a == "--verbose") {
      plan.verbose = true;
    } else if (a == "--swap") {
      plan.swap = true;
    } else if (a == "--normalize") {
      plan.normalize = true;
    } else if (isOutputOption(a)) {
      if (auto problem = takeOutputOption(args, i, plan)) return {std::nullopt, *problem};
    } else if (a == "--rate" || a.rfind("--rate=", 0) == 0) {
      std::string text;
      if (a == "--rate") {
        if (i + 1 >= args.size()) return {std::nullopt, "--rate needs a value in Hz"};
        text = args[++i];
      } else {
        // 7 is the length of "--rate=", and the 9 used for "--frames=" below is found the same
        // way; each must follow its option's name if that changes.
        text = a.substr(7);
      }
      std::string problem;
      plan.rate = takeRate(text, problem);
      if (!plan.rate) return {std::nullopt, problem};
    } else if (a == "--frames" || a.rfind("--frames=", 0) == 0) {
      std::string text;
      if (a == "--frames") {
        if (i + 1 >= args.size()) return {std::nullopt, "--frames needs a number of frames"};
        text = args[++i];
      } else {
        text = a.substr(9);
      }
      std::string problem;
      const std::optional<uint32_t> frames = takeFrames(text, problem);
      if (!frames) return {std::nullopt, problem};
      plan.frames = *frames;
    } else if (a == "--info") {
      plan.info = true;
    } else if (isOption(a, "--channel")) {
      std::string text;
      if (!optionValue(args, i, "--channel", text)) {
        return {std::nullopt, "--channel needs mix or a channel number"};
      }
      std::string problem;
      const std::optional<int> channel = takeChannel(text, problem);
      if (!channel) return {std::nullopt, problem};
      plan.channel = *channel;
    } else if (a == "-t") {
      if (i + 1 >= args.size()) return {std::nullopt, "-t needs a TYPE"};
      const std::string& type = args[++i];
      if (!isInputType(type)) {
        return {std::nullopt, "-t: '" + type +
                                  "' is no input type (raw, wav, w64, rf64, aiff, aif, aifc, "
                                  "caf, flac, ogg, opus, mp3)"};
      }
      plan.inType = type;
    } else if (a.size() > 1 && a[0] == '-' && a != "-n") {
      // A lone "-" is too short for this test and "-n" is exempt, so both reach the break below
      // and end the options as INFILE.
      return {std::nullopt, "unknown option '" + a + "'"};
    } else {
      break;
    }
  }
  // Comes before the tests for missing files, so --help and --version need no other words.
  if (plan.help || plan.version) return {std::move(plan), {}};
  if (plan.info) {
    // --info describes the input and writes nothing: no OUTFILE, no steps.
    if (i >= args.size()) return {std::nullopt, "missing INFILE"};
    plan.infile = args[i++];
    if (i < args.size()) {
      // Words left after INFILE are refused rather than ignored, and the message points to the
      // info step for a user who wanted figures in the middle of a run.
      return {std::nullopt, "--info takes INFILE alone, not '" + args[i] +
                                "' (the info step describes the sound within a run)"};
    }
    return {std::move(plan), {}};
  }
  if (i >= args.size()) return {std::nullopt, "missing INFILE and OUTFILE"};
  plan.infile = args[i++];
  // OUTFILE's type and encoding may stand just before it, as sox has them.
  for (; i < args.size() && (args[i] == "-t" || isOutputOption(args[i])); ++i) {
    if (args[i] == "-t") {
      if (i + 1 >= args.size()) return {std::nullopt, "-t needs a TYPE"};
      // Not checked with isInputType: the type is stored as typed, and chooseOutput receives it
      // with the rest of the plan.
      plan.outType = args[++i];
    } else if (auto problem = takeOutputOption(args, i, plan)) {
      return {std::nullopt, *problem};
    }
  }
  if (i >= args.size()) return {std::nullopt, "missing OUTFILE"};
  plan.outfile = args[i++];
  std::string problem;
  // Called once the output's type, bits, encoding and name are all in the plan, and before any
  // step is read, so a problem with the output is reported ahead of a faulty step.
  const std::optional<OutputChoice> output = chooseOutput(plan, problem);
  if (!output) return {std::nullopt, problem};
  plan.output = *output;

  // Starts at the word after OUTFILE. When none is left the loop does not run, and a Plan without
  // steps is a valid result.
  Cursor in(args, i);
  try {
    while (!in.done()) plan.steps.push_back(takeStep(in));
  } catch (const StepError& e) {
    // Steps read before the faulty one are dropped together with the plan.
    return {std::nullopt, e.text};
  }
  return {std::move(plan), {}};
}

}  // namespace qelp::batch
