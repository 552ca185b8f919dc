#include "dsp/sheet_rules.h"

namespace qelp {

bool modulationEntriesValid(float carrier, float index) {
  return !(carrier <= 0.0f) && !(index < 0.0f);
}

float holdEnvelopeRate(float rate, std::vector<HeldEntry>& held) {
  if (rate < 4.0f) {
    rate = 4.0f;
    held.push_back({"envelope rate", rate});
  }
  if (rate > 32.0f) {
    rate = 32.0f;
    held.push_back({"envelope rate", rate});
  }
  return rate;
}

HdParams holdHdEntries(HdParams entries, std::vector<HeldEntry>& held) {
  if (entries.hpfSlope > 0.998) {
    entries.hpfSlope = 0.998;
    held.push_back({"slope", entries.hpfSlope});
  }
  if (entries.hpfSlope < 0.6) {
    entries.hpfSlope = 0.6;
    held.push_back({"slope", entries.hpfSlope});
  }
  if (entries.hpfAttack < 100) {
    entries.hpfAttack = 100;
    held.push_back({"attack", static_cast<double>(entries.hpfAttack)});
  }
  if (entries.hpfAttack > 1000) {
    entries.hpfAttack = 1000;
    held.push_back({"attack", static_cast<double>(entries.hpfAttack)});
  }
  if (entries.knee < 0.0f) {
    entries.knee = 0.0f;
    held.push_back({"knee", entries.knee});
  }
  if (entries.knee > 1.0f) {
    entries.knee = 1.0f;
    held.push_back({"knee", entries.knee});
  }
  if (static_cast<double>(entries.comp) < 0.2) {
    entries.comp = 0.2f;
    held.push_back({"compression", entries.comp});
  }
  if (entries.comp > 1.0f) {
    entries.comp = 1.0f;
    held.push_back({"compression", entries.comp});
  }
  return entries;
}

}  // namespace qelp
