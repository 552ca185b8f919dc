/*
 * Checks how parameter entries are judged before use: modulation entries are accepted or refused,
 * while envelope and harmonic entries are moved to the nearest allowed value. The holding
 * functions return the values to use and add to the caller's list one record, a name and the value
 * used, for each entry they changed. An entry already within its range, ends included, leaves no
 * record.
 */
#include "dsp/sheet_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qelp {
namespace {

TEST(SheetRules, ModulationNeedsACarrierAboveZeroAndANonNegativeIndex) {
  // The carrier must be strictly above 0, but an index of exactly 0 is allowed, and so is one
  // above 1.
  EXPECT_TRUE(modulationEntriesValid(440.0f, 0.0f));
  EXPECT_TRUE(modulationEntriesValid(0.001f, 3.0f));
  EXPECT_FALSE(modulationEntriesValid(0.0f, 0.5f));
  EXPECT_FALSE(modulationEntriesValid(-1.0f, 0.5f));
  EXPECT_FALSE(modulationEntriesValid(440.0f, -1.0f));
}

TEST(SheetRules, EnvelopeRateIsHeldToFourToThirtyTwo) {
  struct Case {
    float entry, used;
    bool held;
  };
  // 4 and 32 themselves are in range: they come back unchanged and unreported, so a record always
  // means that the value moved.
  for (const Case c : {Case{2.0f, 4.0f, true}, Case{100.0f, 32.0f, true}, Case{4.0f, 4.0f, false},
                       Case{32.0f, 32.0f, false}, Case{12.5f, 12.5f, false}}) {
    std::vector<HeldEntry> held;
    EXPECT_EQ(holdEnvelopeRate(c.entry, held), c.used);
    ASSERT_EQ(held.size(), c.held ? 1u : 0u);
    if (c.held) {
      EXPECT_EQ(held[0].entry, "envelope rate");
      EXPECT_EQ(held[0].value, c.used);
    }
  }
}

TEST(SheetRules, HarmonicEntriesAreHeldInTheSheetsOrder) {
  struct Case {
    double slope;
    int32_t attack;
    float knee, comp;
    std::vector<HeldEntry> held;
  };
  // The first two cases push each of the four entries past one end and then the other. Compression
  // is a float, so its lower limit is recorded as 0.2f widened to double, 0.20000000298023224.
  const Case cases[] = {
      {1.0,
       50,
       2.0f,
       0.1f,
       {{"slope", 0.998}, {"attack", 100}, {"knee", 1.0}, {"compression", 0.20000000298023224}}},
      {0.5,
       5000,
       -1.0f,
       2.0f,
       {{"slope", 0.6}, {"attack", 1000}, {"knee", 0.0}, {"compression", 1.0}}},
      {0.8, 500, 0.5f, 0.5f, {}},
      // 0.2f lies above the double 0.2: it is not held.
      {0.998, 100, 0.0f, 0.2f, {}},
  };
  for (const Case& c : cases) {
    HdParams entries;
    entries.two = true;
    entries.mix = 3.0f;  // not held
    entries.hpfSlope = c.slope;
    entries.hpfAttack = c.attack;
    entries.knee = c.knee;
    entries.comp = c.comp;
    std::vector<HeldEntry> held;
    const HdParams used = holdHdEntries(entries, held);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(held.size(), c.held.size());
    for (size_t i = 0; i < held.size(); i++) {
      // Compared position by position, so the order slope, attack, knee, compression is part of
      // what is checked.
      EXPECT_EQ(held[i].entry, c.held[i].entry);
      EXPECT_EQ(held[i].value, c.held[i].value);
    }
    EXPECT_EQ(used.mix, 3.0f);
    EXPECT_TRUE(used.two);
    EXPECT_GE(used.hpfSlope, 0.6);
    EXPECT_LE(used.hpfSlope, 0.998);
    EXPECT_GE(used.hpfAttack, 100);
    EXPECT_LE(used.hpfAttack, 1000);
    EXPECT_GE(static_cast<double>(used.comp), 0.2);
  }
}

}  // namespace
}  // namespace qelp
