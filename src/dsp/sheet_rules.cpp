/*
 * Runs the sheets' entries through the commands' checkEntries: its verdict tells whether an
 * operation may run, and the two hold functions return the checked values while passing on the
 * list of held entries.
 */
#include "dsp/sheet_rules.h"

#include <iterator>
#include <variant>

#include "commands/command_check.h"

namespace qelp {

bool modulationEntriesValid(float carrier, float index) {
  return checkEntries(AmParams{carrier, index}).verdict != Verdict::refused;
}

float holdEnvelopeRate(float rate, std::vector<HeldEntry>& held) {
  // Carrier and index 1 pass their own rules: only the rate is looked at.
  Checked checked = checkEntries(PmParams{1.0f, 1.0f, rate});
  // Appended, so that entries held by earlier calls stay in the list, in front.
  held.insert(held.end(), std::make_move_iterator(checked.held.begin()),
              std::make_move_iterator(checked.held.end()));
  return std::get<PmParams>(checked.params).envRate;
}

HdParams holdHdEntries(HdParams entries, std::vector<HeldEntry>& held) {
  Checked checked = checkEntries(entries);
  held.insert(held.end(), std::make_move_iterator(checked.held.begin()),
              std::make_move_iterator(checked.held.end()));
  return std::get<HdParams>(checked.params);
}

}  // namespace qelp
