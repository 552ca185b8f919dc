// SPDX-License-Identifier: MIT
#include "cli/batch_run.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/raw_output.h"
#include "cli/snapshot_use.h"
#include "cli/step_command.h"
#include "commands/run_command.h"
#include "core/app_state.h"
#include "core/log.h"
#include "core/revert.h"
#include "files/audio_file_writer.h"
#include "files/export_file.h"
#include "files/open_command.h"
#include "files/sound_info.h"
#include "playback/batch_play.h"
#include "playback/playback.h"

namespace qelp::batch {
namespace {

constexpr double kDefaultRate = 48000.0;

void say(const std::string& text) {
  std::fprintf(stderr, "qelp-batch: %s\n", text.c_str());
}

class Runner {
 public:
  Runner(const Plan& plan, RunStats& stats) : plan_(plan), stats_(stats) {}

  int run() {
    if (plan_.info) return describeInput();
    // Without --rate an audio file brings its own rate: the load that reads
    // the file sets it, so the file is opened once.
    app_.R = plan_.rate.value_or(kDefaultRate);
    app_.streamFormat = monoFloatStreamFormat(app_.R);
    if (!load()) return kExitFailed;
    for (size_t k = 0; k < plan_.steps.size(); k++) {
      step_ = k;
      if (!runStep(plan_.steps[k])) return kExitFailed;
    }
    return writeOutput() ? kExitDone : kExitFailed;
  }

 private:
  // Raw floats when -t raw says so, or for standard input without -t TYPE;
  // otherwise the content decides, as Import does.
  bool rawInput() const {
    return plan_.inType == "raw" || (plan_.infile == "-" && !plan_.inType);
  }

  bool load() {
    LoadRequest request;
    if (rawInput()) {
      request = loadRequest(app_, plan_.infile, plan_.swap, plan_.normalize, /*rawOnly=*/true);
    } else {
      const RunRate rate = plan_.rate ? RunRate::Fixed : RunRate::FromFile;
      request = contentLoadRequest(app_, plan_.infile, plan_.normalize, plan_.channel, rate);
      request.swapRaw = plan_.swap;
      // A container type named for the input: content that is none is refused.
      request.rawFallback = !plan_.inType;
    }
    request.channel = plan_.channel;
    PreparedLoad prepared = loadAndNormalize(request);
    if (!prepared.load.block) {
      // Said here once; publishLoad would raise the alert on standard error too.
      const FileLoad& load = prepared.load;
      const std::string reason = load.reason.empty() ? std::string() : ": " + load.reason;
      say((load.status == "KO" ? "refused " : "cannot read ") + plan_.infile + reason);
      return false;
    }
    const OpenOutcome outcome = publishLoad(app_, std::move(prepared));
    if (!outcome.warning.empty()) say(plan_.infile + ": " + outcome.warning);
    if (!outcome.importSummary.empty()) logf("%s\n", outcome.importSummary.c_str());
    return outcome.loaded;
  }

  int describeInput() {
    const SoundInfoRead read =
        inspectSoundFile(plan_.infile, rawInput(), plan_.swap, plan_.rate.value_or(kDefaultRate));
    if (!read.info) {
      say("cannot read " + plan_.infile + ": " + read.reason);
      return kExitFailed;
    }
    std::fputs(formatSoundInfo(*read.info, "Input File", "'" + plan_.infile + "'").c_str(), stdout);
    return kExitDone;
  }

  // The info step: on standard error, which leaves standard output to the
  // samples of OUTFILE '-'.
  void describeSound() {
    const BufferView v = app_.current();
    const std::span<const float> samples(v.fBuffer, static_cast<size_t>(v.fBuffersize));
    const std::string where = "at step " + std::to_string(step_ + 1) + " of " +
                              std::to_string(plan_.steps.size());
    std::fputs(formatSoundInfo(inspectSamples(samples, app_.R, "in memory"), "Sound", where).c_str(),
               stderr);
  }

  void reportHeld(const Step& step, const std::vector<HeldEntry>& held) {
    for (const HeldEntry& h : held) {
      std::fprintf(stderr, "qelp-batch: %s: %s held to %.9g\n", step.name.c_str(), h.entry.c_str(),
                   h.value);
    }
  }

  // The snapshot every operation leaves (the sound before it), when a later
  // revert can read it. Otherwise none is kept and the snapshot before it,
  // which no revert can read any more either, goes: a revert would find
  // exactly what it finds with it, and the run holds one buffer fewer.
  Snapshot snapshotRule() const {
    return snapshotReadLater(plan_.steps, step_) ? Snapshot::keep : Snapshot::drop;
  }

  bool runStep(const Step& step) {
    if (step.kind == StepKind::Info) {
      describeSound();
      return true;
    }
    const std::optional<Command> command = commandOf(step);
    if (!command) {
      const OpResult played = playAndWait(app_, playback(), step.seconds);
      if (played.ok()) return true;
      say(step.name + ": " + played.error);
      return false;
    }
    const Snapshot rule = snapshotRule();
    const CommandReport report = runCommand(*command, app_, ustruct_, rule);
    reportHeld(step, report.held);
    if (!report.result.ok()) {
      say(step.name + ": " + report.result.error);
      return false;
    }
    if (report.changed && rule == Snapshot::keep && step.kind != StepKind::Revert) {
      stats_.snapshotsTaken++;
    }
    return true;
  }

  Playback& playback() {
    if (!playback_) {
      playback_ = std::make_unique<Playback>(app_);
      playback_->CreateAndConnectFpOutputUnit(app_.R, plan_.frames);
    }
    return *playback_;
  }

  bool writeOutput() {
    const std::string& out = plan_.outfile;
    const BufferView v = app_.current();
    const std::span<const float> samples(v.fBuffer, static_cast<size_t>(v.fBuffersize));
    OpResult result;
    switch (plan_.output.kind) {
      case OutputKind::Nothing: return true;
      case OutputKind::RawStream: result = writeRawSamples(stdout, samples); break;
      case OutputKind::RawFile: result = writeRawFile(out, samples); break;
      case OutputKind::AudioFile: result = saveAsAudioFile(out, samples, app_.R); break;
      case OutputKind::Export: result = exportTo(out, samples); break;
    }
    if (result.ok()) return true;
    say("cannot write " + out + ": " + result.error);
    return false;
  }

  // An integer or lossy type loses what lies beyond ±1: said once, and
  // written anyway, as the window's "Export anyway" does.
  OpResult exportTo(const std::string& out, std::span<const float> samples) {
    ExportRequest request;
    request.path = out;
    request.samples = samples;
    request.rate = app_.R;
    request.format = plan_.output.format;
    request.dither = plan_.dither;
    const double rate = exportRate(request.format, request.rate, request.targetRate);
    if (auto problem = formatProblem(request.format, rate)) return OpResult::refused(*problem);
    if (clipsBeyondFullScale(request.format)) {
      const ClipCount clip = countClipped(samples);
      if (clip.clipped > 0) say(out + ": " + clipWarning(clip));
    }
    if (rate != request.rate) {
      say(out + ": " + exportTypeName(request.format.type) + " is written at " +
          std::to_string(static_cast<long long>(rate)) + " Hz: converted from " +
          std::to_string(static_cast<long long>(request.rate)) + " Hz");
    }
    return exportSoundFile(request);
  }

  const Plan& plan_;
  RunStats& stats_;
  size_t step_ = 0;  // index of the step running
  AppState app_;
  undo_struct ustruct_;
  std::unique_ptr<Playback> playback_;
};

}  // namespace

int runPlan(const Plan& plan, RunStats* stats) {
  setLogSink(plan.verbose ? stderrLogSink() : LogSink{});
  RunStats ignored;
  return Runner(plan, stats != nullptr ? *stats : ignored).run();
}

}  // namespace qelp::batch
