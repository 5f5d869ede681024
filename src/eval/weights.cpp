// eval/weights.cpp: the shared weights record and the percentage conversion.
// The option readers that fill the record belong to the protocol layer.
#include "eval/weights.h"

EvalWeights eval_weights = {};

int weight_from_percent(int percent) {
    return (percent * 256 + 50) / 100;
}
