// suggest.cpp: nearest names by Levenshtein distance.
#include "suggest.h"

#include <algorithm>

#include "names.h"

namespace orlo::host {

namespace {

// One row of the edit table is kept: after pass i, row[j] is the number of edits from the first i
// characters of a to the first j of b. Two swapped letters cost 2.
size_t Distance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten: it is the diagonal of the next column.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> NearestNames(const std::string &word, const std::vector<std::string> &candidates) {
  const std::string lower = Lower(word);
  // Seven letters allow 2 edits, five allow 1.
  const size_t limit = std::max<size_t>(1, lower.size() / 3);
  std::vector<std::pair<size_t, std::string>> near;
  for (const std::string &candidate : candidates) {
    const std::string other = Lower(candidate);
    const size_t d = Distance(lower, other);
    // An empty word would be a prefix of every candidate, hence the test. Prefix matches keep
    // their full distance, so they sort behind closer names.
    if (d <= limit || (!lower.empty() && other.rfind(lower, 0) == 0)) near.emplace_back(d, candidate);
  }
  // Stable, so equal distances keep the candidates' order, which then decides who makes the three.
  std::stable_sort(near.begin(), near.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (size_t i = 0; i < near.size() && i < 3; ++i) names.push_back(near[i].second);
  return names;
}

std::string DidYouMean(const std::string &word, const std::vector<std::string> &candidates) {
  const std::vector<std::string> names = NearestNames(word, candidates);
  if (names.empty()) return "";
  std::string text = " (did you mean ";
  // Three names read "a, b or c".
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text + "?)";
}

}  // namespace orlo::host
