// search/tt.h: the shared transposition table.
#pragma once

void tt_init();   // the empty table record, no memory yet
void tt_alloc();  // (re)allocate from "Hash"; contents are lost
void tt_clear();  // "ucinewgame"
