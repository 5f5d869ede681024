// eval/pst.h: building the piece-square table the Position's running sums are made of.
#pragma once

// Rebuilds the table from the piece-square, king-safety and pawn-structure weights.
// Positions set up before a rebuild keep their old sums until they are set up again.
void pst_build();
