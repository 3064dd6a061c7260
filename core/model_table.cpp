// model_table.cpp: the camera type table and the per-model constants table.
#include "core/model_table.h"

#include "core/camera_table.h"

namespace orlo {
namespace {

// Both lookups scan a constant table by model number and return the first match. An unlisted model
// is no error: it gets camera type 0 or the default constants. The two tables are separate, so a
// new model may need a row in each.
struct CameraTypeRow {
  uint32_t model;
  int32_t cameraType;
};

constexpr CameraTypeRow kCameraTypes[] = {
    {158, 21}, {161, 21}, {162, 21}, {225, 21}, {414, 21}, {417, 21}, {418, 21},
    {139, 22}, {163, 22}, {227, 22}, {395, 22}, {419, 22},
    {428, 23}, {453, 23}, {485, 23},
    {160, 24}, {224, 24}, {416, 24},
    {239, 34},
};
constexpr int32_t kUnknownCameraType = 0;

struct ModelConstantsRow {
  uint32_t model;
  ModelConstants constants;
};

// Covers the models of camera types 22, 23 and 24; those of 21 and 34 fall through to the
// defaults, so model 158 gets 0.2, 0.001 and 3.
constexpr ModelConstantsRow kModelConstants[] = {
    {139, {0.106f, 0.125f, 3}}, {163, {0.106f, 0.125f, 3}}, {227, {0.106f, 0.125f, 3}},
    {395, {0.106f, 0.125f, 3}}, {419, {0.106f, 0.125f, 3}},  // model group A
    {428, {0.134f, 0.125f, 3}}, {453, {0.134f, 0.125f, 3}}, {485, {0.134f, 0.125f, 3}},  // group C
    {160, {0.064f, 0.125f, 3}}, {224, {0.064f, 0.125f, 3}}, {416, {0.064f, 0.125f, 3}},
};
constexpr ModelConstants kDefaultConstants = {0.2f, 0.001f, 3};

}  // namespace

int32_t CameraTypeOfModel(uint32_t model) {
  for (const CameraTypeRow &row : kCameraTypes) {
    if (row.model == model) return row.cameraType;
  }
  return kUnknownCameraType;
}

ModelConstants ModelConstantsOf(uint32_t model) {
  for (const ModelConstantsRow &row : kModelConstants) {
    if (row.model == model) return row.constants;
  }
  return kDefaultConstants;
}

}  // namespace orlo
