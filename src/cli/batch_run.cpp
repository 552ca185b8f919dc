#include "cli/batch_run.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/raw_output.h"
#include "cli/snapshot_use.h"
#include "core/app_state.h"
#include "core/log.h"
#include "core/revert.h"
#include "dsp/operations.h"
#include "dsp/sheet_rules.h"
#include "files/audio_file_writer.h"
#include "files/open_command.h"
#include "playback/batch_play.h"
#include "playback/playback.h"

namespace qelp::batch {
namespace {

constexpr double kDefaultRate = 48000.0;

void say(const std::string& text) { std::fprintf(stderr, "qelp-batch: %s\n", text.c_str()); }

class Runner {
 public:
  Runner(const Plan& plan, RunStats& stats) : plan_(plan), stats_(stats) {}

  int run() {
    // Without --rate a CAF/AIFF-C input brings its own rate: the load that
    // reads the file sets it, so the file is opened once.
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
  bool load() {
    const RunRate rate = plan_.rate ? RunRate::Fixed : RunRate::FromFile;
    const OpenOutcome outcome =
        openAndNormalize(app_, plan_.infile, plan_.swap, plan_.normalize, false, rate);
    if (!outcome.warning.empty()) say(plan_.infile + ": " + outcome.warning);
    if (outcome.loaded) return true;
    const std::string reason = outcome.reason.empty() ? std::string() : ": " + outcome.reason;
    if (outcome.status == "KO") {
      say("refused " + plan_.infile + reason);
    } else {
      say("cannot read " + plan_.infile + reason);
    }
    return false;
  }

  void reportHeld(const Step& step, const std::vector<HeldEntry>& held) {
    for (const HeldEntry& h : held) {
      std::fprintf(stderr, "qelp-batch: %s: %s held to %.9g\n", step.name.c_str(),
                   h.entry.c_str(), h.value);
    }
  }

  // The snapshot every operation takes just before it runs, when a later
  // revert can read it. Otherwise the copy is not made and the snapshot before
  // it, which no revert can read any more either, goes: a revert would find
  // exactly what it finds after the copy, and the run holds one buffer fewer.
  bool snapshot() {
    if (!snapshotReadLater(plan_.steps, step_)) {
      ustruct_ = undo_struct{};
      return true;
    }
    const BufferView v = app_.current();
    if (ustruct_.make_revert(v.fBuffer, v.fBuffersize)) {
      stats_.snapshotsTaken++;
      return true;
    }
    say(kOutOfMemory);
    return false;
  }

  bool finish(const Step& step, const OpResult& result) {
    if (result.ok()) return true;
    say(step.name + ": " + result.error);
    return false;
  }

  bool runStep(const Step& step) {
    switch (step.kind) {
      case StepKind::Resample: {
        app_.rvalue = step.factor;
        if (OpResult check = canResample(app_, app_.rvalue); !check.ok()) return finish(step, check);
        return snapshot() && finish(step, resampleBuffer(app_, app_.rvalue));
      }
      case StepKind::Am:
      case StepKind::Lsb:
      case StepKind::Usb: {
        app_.amcfvalue = step.carrier;
        app_.amindexvalue = step.index;
        app_.doAM = modulationEntriesValid(app_.amcfvalue, app_.amindexvalue);
        if (!app_.doAM) return true;  // as the sheet: closes and changes nothing
        if (!snapshot()) return false;
        if (step.kind == StepKind::Am) {
          return finish(step, amBuffer(app_, app_.amcfvalue, app_.amindexvalue));
        }
        return finish(step, ssbmBuffer(app_, step.kind == StepKind::Usb, app_.amcfvalue,
                                       app_.amindexvalue));
      }
      case StepKind::Pm: {
        app_.fmcfvalue = step.carrier;
        app_.fmindexvalue = step.index;
        app_.doFM = modulationEntriesValid(app_.fmcfvalue, app_.fmindexvalue);
        std::vector<HeldEntry> held;
        const float rate = holdEnvelopeRate(step.envRate, held);
        reportHeld(step, held);
        if (!app_.doFM) return true;
        return snapshot() && finish(step, pmBuffer(app_, app_.fmcfvalue, app_.fmindexvalue, rate));
      }
      case StepKind::Hd: {
        std::vector<HeldEntry> held;
        const HdParams params = holdHdEntries(step.hd, held);
        reportHeld(step, held);
        if (!params.two && !params.four) return true;
        if (app_.fBuffersize() == 0) return true;
        return snapshot() && finish(step, hd(app_, params));
      }
      case StepKind::Revert:
        ustruct_.revertAction(app_.buffer);
        // The block exchanged out is kept only for another revert.
        if (!snapshotReadLater(plan_.steps, step_)) ustruct_ = undo_struct{};
        return true;
      case StepKind::Play:
        return finish(step, playAndWait(app_, playback(), step.seconds));
    }
    return true;
  }

  Playback& playback() {
    if (!playback_) {
      playback_ = std::make_unique<Playback>(app_);
      playback_->CreateAndConnectFpOutputUnit(app_.R);
    }
    return *playback_;
  }

  bool writeOutput() {
    const std::string& out = plan_.outfile;
    if (out == "-n") return true;
    const BufferView v = app_.current();
    const std::span<const float> samples(v.fBuffer, static_cast<size_t>(v.fBuffersize));
    OpResult result;
    if (out == "-") {
      result = writeRawSamples(stdout, samples);
    } else if (isAudioFileName(out)) {
      result = saveAsAudioFile(out, samples, app_.R);
    } else {
      result = writeRawFile(out, samples);
    }
    if (result.ok()) return true;
    say("cannot write " + out + ": " + result.error);
    return false;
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
