// suggest.h: the nearest names to one a person mistyped, for messages such
// as "unknown parameter 'exposre' (did you mean exposure?)".
#pragma once

#include <string>
#include <vector>

namespace orlo::host {

// The candidates nearest to word by edit distance (case ignored), at most
// three, and only those close enough to be a slip: a distance of at most a
// third of the word's length (at least 1), or a candidate that starts with
// the word. Empty when none is near.
std::vector<std::string> NearestNames(const std::string &word, const std::vector<std::string> &candidates);

// " (did you mean a or b?)" for the nearest names, "" for none.
std::string DidYouMean(const std::string &word, const std::vector<std::string> &candidates);

}  // namespace orlo::host
