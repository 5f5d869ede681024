// eval/recog.h: endgame draw recognizers (dead draws for the search, draw scales for the evaluation).
// The rule tests read a normalised square list: the strong side plays up, its pawn on files a to d.
#pragma once

#include "eval/types.h"

struct Position;

// True when the position is a recognised dead draw; reads the thread's material table.
bool recog_draw(const Position& pos, EvalThread& thread);

// Lowers the two working draw scales (White, Black; sixteenths) to 0 or 1 where a known drawing
// pattern stands on the board. Never raises a scale. The single-file squares come from the
// pawn entry, so the caller passes the one it probed.
void recog_draw_scales(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns,
                       int draw_scale[2]);

// Room for every man of both colours and the terminating 0.
constexpr int RecogListSize = 33;

// The strong colour's king and pieces, its pawns, the other colour's king and pieces, its
// pawns, then 0; mirrored so that the strong side plays upwards with its first pawn on a to d.
void recog_normalize(int list[RecogListSize], const Position& pos, int strong);

// Rule tests on a normalised list; weak_to_move tells whether the side without the pawn moves.
bool kpk_draw(const int list[], bool weak_to_move);    // K, P, k
bool kbpk_draw(const int list[], bool weak_to_move);   // K, B, P, k
bool krkp_draw(const int list[], bool weak_to_move);   // K, P, k, r
bool krpkr_draw(const int list[], bool weak_to_move);  // K, R, P, k, r
bool kbpkb_draw(const int list[], bool weak_to_move);  // K, B, P, k, b
bool kpkb_draw(const int list[], bool weak_to_move);   // K, P, k, b
bool knkp_draw(const int list[], bool weak_to_move);   // K, P, k, n
bool knpk_draw(const int list[], bool weak_to_move);   // K, N, P, k
bool kqkp_draw(const int list[], bool weak_to_move);   // K, P, k, q
