// eval/material.h: the per-thread material table: scores, phase, endgame class and draw scales.
#pragma once

#include "eval/types.h"

struct Position;

// Endgame classes: configurations the draw rules know (a side listed with pieces has only those).
enum EndgameClass : int {
    ClassNone = 0,
    ClassKK = 1,       // bare kings
    ClassKBK = 2,      // White bishop against a bare king
    ClassKKB = 3,
    ClassKNK = 4,
    ClassKKN = 5,
    ClassKPK = 6,
    ClassKKP = 7,
    ClassKQKQ = 8,
    ClassKQKP = 9,
    ClassKPKQ = 10,
    ClassKRKR = 11,
    ClassKRKP = 12,
    ClassKPKR = 13,
    ClassKBKB = 14,
    ClassKBKP = 15,
    ClassKPKB = 16,
    ClassKBPK = 17,
    ClassKKBP = 18,
    ClassKNKN = 19,
    ClassKNKP = 20,
    ClassKPKN = 21,
    ClassKNPK = 22,
    ClassKKNP = 23,
    ClassKRPKR = 24,
    ClassKRKRP = 25,
    ClassKBPKB = 26,
    ClassKBKBP = 27,
};

constexpr int MaterialTableSize = 256;

// One search thread's table: allocated and cleared, released, emptied.
void material_table_alloc(EvalCache<MaterialEntry>& table);
void material_table_free(EvalCache<MaterialEntry>& table);
void material_table_clear(EvalCache<MaterialEntry>& table);

// The entry of the position's material configuration, computed and stored on a miss.
MaterialEntry material_probe(const Position& pos, EvalCache<MaterialEntry>& table);

// Every field but the lock, from the piece counts alone.
MaterialEntry material_compute(const Position& pos);
