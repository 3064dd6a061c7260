// model_table.h: everything the module knows per vendor model number, one row
// per model. Every operation that depends on the model reads its column here;
// adding a model touches one row.
#pragma once

#include <cstdint>
#include <span>

namespace orlo {

// The group whose fixed setter limits a model takes (settings/param_model_rules.cpp).
enum class ModelGroup : uint8_t { A, B, C, FromRecords, Other };

// Constants written into the entry at open and reported by the information
// queries (keys 18, 22 and 21).
struct ModelConstants {
  float modelValueA;
  float modelValueB;
  int32_t modelValueC;
};

// Binning. The three columns differ on purpose and hosts rely on each of them:
// the list is what a host offers its user to choose from (Orlo_GetParamSparseTable),
// the setter also takes the factors that hosts set directly without asking for
// the list, and the maximum record's factor is what the limit queries report.
// A factor that the setter does not take becomes 1.
struct BinningFacts {
  std::span<const uint32_t> listed;  // parameters 3 to 5; empty: no list, Orlo_ErrNotSupported
  uint32_t accepted;                 // bit n set: the setter takes factor n
  uint16_t largest;                  // binX and binY of the maximum record at open
};

struct ModelRow {
  uint32_t model;
  ModelGroup group;
  int32_t cameraType;  // reported by the enumeration (list entry word 1, key 0)
  ModelConstants constants;
  uint32_t modelClass;  // parameter 6, read and listed; its limits are 5 for every model
  BinningFacts binning;
  // Trigger mode (parameter 7). Listed and accepted differ on purpose, and
  // hosts rely on both: a few models list only free running (0) although the
  // setter takes the software trigger (5), and unknown models list nothing yet
  // take it; hosts that offer the list keep those cameras free running, while
  // hosts that trigger each frame set 5 without asking. A listed mode is
  // always one the setter takes.
  std::span<const uint32_t> triggerListed;  // empty: no list, count 0, Orlo_ErrNotSupported
  bool softTrigger;                         // the setter takes 5
  // Capture mode 2 and its scale factor (parameters 24 and 41). Three columns
  // because hosts rely on the three answers separately: scaleMode is what the
  // value table, the support queries and the maximum record (mode24 2) say,
  // and whether the scale factor's setter takes its value; captureModeSet is
  // whether the setter takes parameter 24 (and then forces the output
  // format); captureModeRead is whether reading 24 and its limits answer Orlo_Success.
  // So a model can list the mode and report it in its limits while its
  // setter refuses it (416), or take it while its reads answer Orlo_ErrNotSupported (160); a
  // mode read back is always one the setter takes, and one it takes is listed.
  bool scaleMode;
  bool captureModeSet;
  bool captureModeRead;
};

// The row of a model number; models the module does not know get the default
// row (model field 0), whose facts are those of any unlisted model.
const ModelRow &ModelRowOf(uint32_t model);

// The rows of the models the module knows, without the default row.
std::span<const ModelRow> ModelTable();

// True when the row's setter takes binning factor factor.
inline bool AcceptsBinning(const ModelRow &row, uint32_t factor) {
  return factor < 32 && (row.binning.accepted & (1u << factor)) != 0;
}

}  // namespace orlo
