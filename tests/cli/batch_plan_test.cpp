#include "cli/batch_plan.h"

#include <gtest/gtest.h>

#include "command_words.h"

namespace qelp::batch {
namespace {

TEST(BatchPlan, ReadsOptionsFilesAndSteps) {
  const ParseResult r = parseCommandLine(words(
      "--rate 44100 --swap --normalize -v in.raw out.caf resample 2 usb 300 1 pm 5 0.5 8 "
      "hd 2+4 100 0.998 0.5 1 2 1 0.5 revert play 0.25 play"));
  ASSERT_TRUE(r.plan) << r.error;
  const Plan& p = *r.plan;
  EXPECT_EQ(p.rate, 44100.0);
  EXPECT_TRUE(p.swap && p.normalize && p.verbose);
  EXPECT_EQ(p.infile, "in.raw");
  EXPECT_EQ(p.outfile, "out.caf");
  ASSERT_EQ(p.steps.size(), 7u);
  EXPECT_EQ(p.steps[0].kind, StepKind::Resample);
  EXPECT_EQ(p.steps[0].factor, 2.0f);
  EXPECT_EQ(p.steps[1].kind, StepKind::Usb);
  EXPECT_EQ(p.steps[1].carrier, 300.0f);
  EXPECT_EQ(p.steps[2].envRate, 8.0f);
  const HdParams& hd = p.steps[3].hd;
  EXPECT_TRUE(hd.two && hd.four && hd.scale);
  EXPECT_EQ(hd.hpfAttack, 100);
  EXPECT_EQ(hd.hpfSlope, 0.998);
  EXPECT_EQ(hd.mix, 0.5f);
  EXPECT_EQ(hd.hpMode, 2);
  EXPECT_EQ(hd.knee, 1.0f);
  EXPECT_EQ(hd.comp, 0.5f);
  EXPECT_EQ(p.steps[4].kind, StepKind::Revert);
  EXPECT_EQ(p.steps[5].seconds, 0.25);
  EXPECT_FALSE(p.steps[6].seconds.has_value());
}

TEST(BatchPlan, OutputNamesThatLookLikeOptions) {
  for (const char* out : {"-n", "-"}) {
    const ParseResult r = parseCommandLine({"in.raw", out});
    ASSERT_TRUE(r.plan) << out;
    EXPECT_EQ(r.plan->outfile, out);
  }
}

TEST(BatchPlan, HarmonicChoices) {
  struct Case {
    const char* harm;
    bool two, four;
  };
  for (const Case& c : {Case{"2", true, false}, Case{"4", false, true}, Case{"2+4", true, true},
                        Case{"none", false, false}}) {
    const ParseResult r =
        parseCommandLine({"a", "b", "hd", c.harm, "50.9", "1", "0", "0", "0", "2", "0.1"});
    ASSERT_TRUE(r.plan) << r.error;
    EXPECT_EQ(r.plan->steps[0].hd.two, c.two) << c.harm;
    EXPECT_EQ(r.plan->steps[0].hd.four, c.four) << c.harm;
    EXPECT_EQ(r.plan->steps[0].hd.hpfAttack, 50) << "an integer entry is truncated";
  }
}

TEST(BatchPlan, UsageErrors) {
  for (const char* line : {
           "",                                  // nothing at all
           "in.raw",                            // no OUTFILE
           "--rate",                            // option without value
           "--rate 0 in out",                   // rate not positive
           "--rate abc in out",                 // rate malformed
           "--bogus in out",                    // unknown option
           "in out twirl",                      // unknown step
           "in out resample",                   // missing number
           "in out resample two",               // malformed number
           "in out resample 2x",                // trailing garbage
           "in out am 0 1",                     // carrier not above 0
           "in out usb -5 1",                   // carrier not above 0
           "in out lsb 100 -1",                 // negative index
           "in out pm 100 -0.5 8",              // negative index
           "in out pm 100 1",                   // missing envelope rate
           "in out hd 3 100 0.9 0.5 0 0 1 1",   // unknown harmonic
           "in out hd 2 100 0.9 0.5 2 0 1 1",   // scale not 0/1
           "in out hd 2 100 0.9 0.5 0 3 1 1",   // hpmode not 0/1/2
           "in out hd 2 100 0.9 0.5 0 0 1",     // missing COMP
           "in out play -1",                    // negative duration
       }) {
    const ParseResult r = parseCommandLine(words(line));
    EXPECT_FALSE(r.plan) << "accepted: " << line;
    EXPECT_FALSE(r.error.empty()) << line;
  }
}

TEST(BatchPlan, HelpAndVersionNeedNoFiles) {
  EXPECT_TRUE(parseCommandLine({"--help"}).plan->help);
  EXPECT_TRUE(parseCommandLine({"-h"}).plan->help);
  EXPECT_TRUE(parseCommandLine({"--version"}).plan->version);
}

}  // namespace
}  // namespace qelp::batch
