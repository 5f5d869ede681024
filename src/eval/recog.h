// eval/recog.h: endgame draw recognizers (dead draws for the search, draw scales for the evaluation).
#pragma once

struct Position;

// True when the position is a recognised dead draw; reads the thread's material table.
bool recog_draw(const Position& pos, int thread);
