// eval/weights.h: the working values of the evaluation options (256 = 100 %).
// The protocol layer reads the options into them at preparation and after every idle
// "setoption", never during a search; every search thread reads them.
#pragma once

#include "eval/types.h"

extern EvalWeights eval_weights;

// A percentage option as a weight: (v x 256 + 50) / 100, 100 % giving 256.
int weight_from_percent(int percent);
