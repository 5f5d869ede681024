// board/square.h: set-up of the static square, piece, step and delta tables (declared in types.h).
// Start-up runs them once, in the order listed; attacks_setup reads KingDistance.
#pragma once

void squares_setup();       // Square256To64, BackRankSquare
void pieces_setup();        // PieceIndex12, PieceKind6, PieceSteps
void rowbits_setup();       // the RowBit* and RowMask* tables
void piece_values_setup();  // PieceValue
void distance_setup();      // KingDistance
void attacks_setup();       // LineStep, AnyStep, DeltaAttackers, StepSliders, SliderIndex4, KingZoneVia
void castling_setup();      // CastleKeepMask
