// eval/pieces.cpp: king shelter and attack, and the activity of knights, bishops, rooks, queens.
// Rows are seen from the colour concerned: 4 = own first rank, 10 = own seventh, 11 = own last.
#include "eval/cache.h"
#include "eval/pieces.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "board/rays.h"
#include "board/types.h"
#include "board/zobrist.h"
#include "eval/weights.h"
#include "platform/platform.h"

int MobilityUnit[2][256];
int KingAttackUnit[256];

namespace {

constexpr int KnightMobility[9] = {-16, -12, -8, -4, 0, 4, 8, 12, 16};
constexpr int BishopMobility[14] = {-30, -25, -20, -15, -10, -5, 0, 5, 10, 15, 20, 25, 30, 35};
constexpr int RookMobilityOpening[15] = {-14, -12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 14};
constexpr int RookMobilityEndgame[15] = {-28, -24, -20, -16, -12, -8, -4, 0, 4, 8, 12, 16, 20, 24, 28};
constexpr int ActivePieceWeight[16] = {0, 2, 5, 8, 12, 15, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
constexpr int KingAttackWeight[16] = {0,   0,   128, 192, 224, 240, 248, 252,
                                      254, 255, 256, 256, 256, 256, 256, 256};

// Shelter values by the row of the nearest own pawn at or above the king's row (4..10), then none.
constexpr int ShelterNone = 7;
constexpr int ShelterKingFile[8] = {0, 0, 22, 40, 54, 64, 70, 72};
constexpr int ShelterFileA[8] = {0, 0, 14, 18, 26, 32, 35, 36};
constexpr int ShelterFileB[8] = {0, 0, 9, 19, 27, 32, 35, 36};
constexpr int ShelterFloor = 11;  // a perfect shield still counts this much

// Penalty in centipawns for an enemy pawn by its row in its own orientation: fourth to sixth rank.
constexpr int StormByRow[16] = {0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 0, 0, 0, 0, 0, 0};

// Knight outposts for White by rank 1..8 and file a..h; Black reads the vertical mirror.
constexpr int Outpost[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 2, 5, 10, 10, 5, 2, 0}, {0, 2, 5, 10, 10, 5, 2, 0}, {0, 0, 4, 5, 5, 4, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0},
};

constexpr int KingAttackScale = 20;  // centipawns per attack unit at full attack weight

// Rook and queen terms, centipawns.
constexpr int RookBase = 10;                 // taken off every rook, given back per open side
constexpr int RookOwnFileOpen = 10;          // no own pawn on the file
constexpr int RookFileOpen = 10;             // no pawn of either colour
constexpr int RookKingFile = 20, RookKingNeighbourFile = 10;
constexpr int RookSeventhOpening = 20, RookSeventhEndgame = 40;
constexpr int QueenProximityBase = 10;
constexpr int QueenSeventhOpening = 10, QueenSeventhEndgame = 20;

constexpr int RelativeSeventh = 10;
constexpr int RelativeLast = 11;
constexpr int EnemyHalf = 8;  // own fifth rank and beyond

int absolute(int value) {
    return value < 0 ? -value : value;
}

// Storm value of the most advanced enemy pawn on a column (its row in its own orientation).
int storm(const Position& pos, int enemy, int column) {
    const int mask = pos.pawn_rank_mask[enemy][column];
    return mask == 0 ? 0 : StormByRow[RowMaskHighest[mask]];
}

// Index into the shelter tables: the nearest own pawn of s on the column at or above row.
int shelter_index(const Position& pos, int s, int column, int row) {
    const int mask = pos.pawn_rank_mask[s][column] & RowBitsFrom[row];
    return mask == 0 ? ShelterNone : RowMaskLowest[mask] - 4;
}

// Storm values on the king's file and its neighbours that lie on the board.
int storm_of_files(const Position& pos, int s, int column) {
    int sum = storm(pos, s ^ 1, column);
    if (column > 4) sum += storm(pos, s ^ 1, column - 1);
    if (column < 11) sum += storm(pos, s ^ 1, column + 1);
    return sum;
}

// Shelter of colour s with its king on square q, plus the storm on those files.
int shelter_at(const Position& pos, int s, Square q) {
    const int f = square_file(q);
    const int r = square_row(q) ^ RankMirror[s];
    int sum = ShelterKingFile[shelter_index(pos, s, f, r)];
    const int letter = f - 4;
    if (letter <= 2) {
        // Queen side: the edge neighbour is of kind B, the centre one of kind A.
        if (f > 4) sum += ShelterFileB[shelter_index(pos, s, f - 1, r)];
        sum += ShelterFileA[shelter_index(pos, s, f + 1, r)];
    } else if (letter >= 5) {
        sum += ShelterFileA[shelter_index(pos, s, f - 1, r)];
        if (f < 11) sum += ShelterFileB[shelter_index(pos, s, f + 1, r)];
    } else {
        sum += ShelterFileB[shelter_index(pos, s, f - 1, r)];
        sum += ShelterFileB[shelter_index(pos, s, f + 1, r)];
    }
    if (sum == 0) sum = ShelterFloor;
    return sum + storm_of_files(pos, s, f);
}

// How a knight or slider reaches the king zone (the squares within two of the king) from each
// displacement k - from. For a knight: the jumps that land next to the king, which may still
// fall off the board. For a slider: the rays that pass next to the king, each with the number
// of steps to its first square in the zone; the squares before that one must all be empty.
// That first zone square can lie off the board beside a king on the edge: it then counts
// for nothing, and the walk never gets past the edge to a later one.
// Built from KingZoneVia, whose via order and two-entry limit it keeps.
struct ZoneApproach {
    int8_t step[2];     // 0 ends the list
    uint8_t length[2];  // sliders: steps to the first zone square
};

ZoneApproach KingZoneApproach[4][DeltaCount];

void zone_approach_init() {
    for (int kind = 0; kind < 4; ++kind) {
        for (int d = 0; d < DeltaCount; ++d) {
            ZoneApproach a = {{0, 0}, {0, 0}};
            for (int i = 0; i < KingZoneViaCount[kind][d]; ++i) {
                const int via = KingZoneVia[kind][d][i];
                if (kind == 0) {
                    a.step[i] = static_cast<int8_t>(via);
                    continue;
                }
                // q - k = n * step - (k - from); the via square itself is next to the king.
                const int step = LineStep[via + DeltaOffset];
                const int delta = d - DeltaOffset;
                int n = 1;
                for (; n < 8; ++n) {
                    const int reach = KingDistance[n * step - delta + DeltaOffset];
                    if (reach >= 0 && reach <= 2) break;
                }
                a.step[i] = static_cast<int8_t>(step);
                a.length[i] = static_cast<uint8_t>(n);
            }
            KingZoneApproach[kind][d] = a;
        }
    }
}

// SliderIndex4 of a knight, bishop, rook or queen, read off its code's bits.
constexpr int slider_index(int piece) {
    return (piece >> 5) & 3;
}
static_assert(slider_index(WhiteKnight) == 0 && slider_index(BlackBishop) == 1 && slider_index(WhiteRook) == 2 &&
                  slider_index(BlackQueen) == 3,
              "the kind bits above the knight bit order the sliders");

// Whether the enemy piece on from bears on the king square k through the king zone.
bool bears_on_king(const Position& pos, Square from, Square k) {
    const int piece = pos.cells[from];
    const ZoneApproach& a = KingZoneApproach[slider_index(piece)][k - from + DeltaOffset];
    if (a.step[0] == 0) return false;
    if ((piece & KnightBit) != 0) {
        return square_is_playing(from + a.step[0]) || (a.step[1] != 0 && square_is_playing(from + a.step[1]));
    }
    for (int i = 0; i < 2 && a.step[i] != 0; ++i) {
        const int step = a.step[i];
        Square q = from + step;
        const Square zone = from + a.length[i] * step;
        while (q != zone && pos.cells[q] == Empty) q += step;
        if (q == zone && square_is_playing(zone)) return true;
    }
    return false;
}

// Steps 1 to 4 of a colour's king safety: the part the pawns, the kings and the rights decide.
int shelter_penalty_of(const Position& pos, int s) {
    const Square king = pos.piece_squares[s][0];

    // 1., 2. Shelter where the king stands.
    const int s_king = shelter_at(pos, s, king);

    // 3. The better castling option may still be reached.
    int best = s_king;
    const int king_side = s == White ? CastleWhiteKing : CastleBlackKing;
    const int queen_side = s == White ? CastleWhiteQueen : CastleBlackQueen;
    if (pos.castling & king_side) {
        const int value = shelter_at(pos, s, s == White ? SquareG1 : SquareG8);
        if (value < best) best = value;
    }
    if (pos.castling & queen_side) {
        const int value = shelter_at(pos, s, s == White ? SquareB1 : SquareB8);
        if (value < best) best = value;
    }

    // 4. Penalty, with the storm on the king's own files counted once more.
    return (s_king + best) / 2 + storm_of_files(pos, s, square_file(king));
}

// The pawn key with both king squares and the castling rights folded in.
PositionKey shelter_key(const Position& pos) {
    return pos.pawn_key ^ zobrist_piece_key(WhiteKing, pos.piece_squares[White][0]) ^
           zobrist_piece_key(BlackKing, pos.piece_squares[Black][0]) ^ CastleKey[pos.castling];
}

// The slot of the shelter cache for this structure, emptied when it held another one.
ShelterEntry& shelter_slot(const Position& pos, EvalCache<ShelterEntry>& table) {
    const PositionKey key = shelter_key(pos);
    ShelterEntry& slot = table.entries[static_cast<uint32_t>(key) & table.mask];
    if (slot.key != key) slot = {key, {ShelterUnknown, ShelterUnknown}};
    return slot;
}

int slot_penalty(const Position& pos, int colour, ShelterEntry& slot) {
    if (slot.penalty[colour] == ShelterUnknown) slot.penalty[colour] = static_cast<int16_t>(shelter_penalty_of(pos, colour));
    return slot.penalty[colour];
}

int king_safety_of(const Position& pos, int s, int penalty) {
    const Square king = pos.piece_squares[s][0];

    // 5. Enemy pieces bearing on the king.
    int count = 0;
    int units = 0;
    for (const int32_t* sq = pos.piece_squares[s ^ 1] + 1; *sq != NoSquare; ++sq) {
        if (bears_on_king(pos, *sq, king)) {
            ++count;
            units += KingAttackUnit[pos.cells[*sq]];
        }
    }

    // 6.
    return -penalty - units * KingAttackScale * KingAttackWeight[count] / 256;
}

// By compact square and ray index (as RayBits): how many squares the ray crosses to the edge.
constexpr auto RayLength = [] {
    std::array<std::array<uint8_t, 8>, 64> length{};
    for (int i = 0; i < 64; ++i) {
        for (int d = 0; d < 8; ++d) {
            int n = 0;
            for (uint64_t bits = RayBits[i][d]; bits != 0; bits &= bits - 1) ++n;
            length[i][d] = static_cast<uint8_t>(n);
        }
    }
    return length;
}();

// Squares a slider sees along one ray: the empty ones, and the first man when it is an enemy
// (unit is the counting colour's row of MobilityUnit). The first man comes from the occupancy
// word, so there is no walk whose length the processor would have to guess.
template <int Step>
int ray_mobility(const Position& pos, const int* unit, Square from) {
    constexpr int d = ray_index(Step);
    const Square q = ray_first_man<Step>(pos, from);
    if (q == NoSquare) return RayLength[square_compact(from)][d];
    return (q - from) / Step - 1 + unit[pos.cells[q]];
}

int outpost_value(int s, Square sq) {
    const int rank = (square_row(sq) ^ RankMirror[s]) - 4;
    return Outpost[rank][square_file(sq) - 4];
}

// The colour is a template argument: its orientation and pawn codes become constants.
template <int s>
void pieces_of(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns, int& op_out,
               int& eg_out) {
    constexpr int o = s ^ 1;
    constexpr int forward = PawnForward[s];
    constexpr int own_pawn = ColourPawn[s];
    constexpr int their_pawn = ColourPawn[o];
    const int32_t* const cells = pos.cells;
    const int* const unit = MobilityUnit[s];
    const Square their_king = pos.piece_squares[o][0];
    const int their_king_file = square_file(their_king);
    const int their_king_row = square_row(their_king) ^ RankMirror[s];
    // The seventh rank is worth holding when it still has pawns to eat or it confines the king.
    const bool seventh_target = (pawns.second_rank[o] & 1) != 0 || their_king_row == RelativeLast;
    const bool king_attack_matters = (material.colour_flags[o] & ColourFacesQueenAttack) != 0;

    int op = 0;
    int eg = 0;
    int count = 0;
    int units = 0;
    for (const int32_t* sq = pos.piece_squares[s] + 1; *sq != NoSquare; ++sq) {
        const Square from = *sq;
        const int piece = cells[from];
        const int r = square_row(from) ^ RankMirror[s];
        switch (PieceKind6[piece]) {
            case 1: {  // 1. Knight
                const int m = unit[cells[from - 33]] + unit[cells[from - 31]] + unit[cells[from - 18]] +
                              unit[cells[from - 14]] + unit[cells[from + 14]] + unit[cells[from + 18]] +
                              unit[cells[from + 31]] + unit[cells[from + 33]];
                op += KnightMobility[m];
                eg += KnightMobility[m];
                const bool attacked = cells[from + forward - 1] == their_pawn || cells[from + forward + 1] == their_pawn;
                if (!attacked) {
                    const int defenders = (cells[from - forward - 1] == own_pawn) + (cells[from - forward + 1] == own_pawn);
                    op += defenders * outpost_value(s, from);
                }
                if (r >= EnemyHalf) {
                    ++count;
                    units += 1;
                }
                break;
            }
            case 2: {  // 2. Bishop
                const int m = ray_mobility<-17>(pos, unit, from) + ray_mobility<-15>(pos, unit, from) +
                              ray_mobility<15>(pos, unit, from) + ray_mobility<17>(pos, unit, from);
                op += BishopMobility[m];
                eg += BishopMobility[m];
                if (r >= EnemyHalf) {
                    ++count;
                    units += 1;
                }
                break;
            }
            case 3: {  // 3. Rook
                const int m = ray_mobility<-16>(pos, unit, from) + ray_mobility<-1>(pos, unit, from) +
                              ray_mobility<1>(pos, unit, from) + ray_mobility<16>(pos, unit, from);
                op += RookMobilityOpening[m] - RookBase;
                eg += RookMobilityEndgame[m] - RookBase;
                const int f = square_file(from);
                if (pos.pawn_rank_mask[s][f] == 0) {
                    op += RookOwnFileOpen;
                    eg += RookOwnFileOpen;
                    if (pos.pawn_rank_mask[o][f] == 0) {
                        op += RookFileOpen;
                        eg += RookFileOpen;
                    }
                    if (king_attack_matters) {
                        if (f == their_king_file) {
                            op += RookKingFile;
                        } else if (absolute(f - their_king_file) == 1) {
                            op += RookKingNeighbourFile;
                        }
                    }
                }
                if (r == RelativeSeventh) {
                    if (seventh_target) {
                        op += RookSeventhOpening;
                        eg += RookSeventhEndgame;
                    }
                    ++count;
                    units += 2;
                } else if (r >= EnemyHalf) {
                    ++count;
                    units += 2;
                }
                break;
            }
            case 4: {  // 4. Queen
                const int d = QueenProximityBase - (absolute(square_file(from) - their_king_file) +
                                                    absolute(r - their_king_row));
                op += d;
                eg += d;
                if (r == RelativeSeventh) {
                    if (seventh_target) {
                        op += QueenSeventhOpening;
                        eg += QueenSeventhEndgame;
                    }
                    ++count;
                    units += 4;
                } else if (r >= EnemyHalf) {
                    ++count;
                    units += 4;
                }
                break;
            }
            default:
                break;
        }
    }
    // 5. Pieces in the enemy half.
    op_out = op + units * ActivePieceWeight[count];
    eg_out = eg;
}

}  // namespace

void eval_init() {
    zone_approach_init();
    for (int s = 0; s < 2; ++s) {
        for (int content = 0; content < 256; ++content) {
            const bool enemy = PieceIndex12[content] >= 0 && piece_colour(content) == (s ^ 1);
            MobilityUnit[s][content] = (content == Empty || enemy) ? 1 : 0;
        }
    }
    for (int code = 0; code < 256; ++code) {
        int unit = 0;
        if (PieceIndex12[code] >= 0) {
            switch (PieceKind6[code]) {
                case 1: unit = 1; break;
                case 2: unit = 1; break;
                case 3: unit = 2; break;
                case 4: unit = 4; break;
                default: break;
            }
        }
        KingAttackUnit[code] = unit;
    }
}

constexpr ShelterEntry EmptyShelter = {0, {ShelterUnknown, ShelterUnknown}};

void shelter_table_alloc(EvalCache<ShelterEntry>& table) { eval_cache_alloc(table, ShelterTableSize, EmptyShelter); }

void shelter_table_free(EvalCache<ShelterEntry>& table) { eval_cache_free(table); }

void shelter_table_clear(EvalCache<ShelterEntry>& table) { eval_cache_clear(table, EmptyShelter); }

int shelter_penalty(const Position& pos, int colour) { return shelter_penalty_of(pos, colour); }

int shelter_probe(const Position& pos, int colour, EvalCache<ShelterEntry>& table) {
    return slot_penalty(pos, colour, shelter_slot(pos, table));
}

void eval_king_shelter(const Position& pos, const MaterialEntry& material, EvalCache<ShelterEntry>& table,
                       int& opening, int& endgame) {
    (void)endgame;  // king safety is an opening term only
    const bool counts[2] = {(material.colour_flags[White] & ColourFacesQueenAttack) != 0,
                            (material.colour_flags[Black] & ColourFacesQueenAttack) != 0};
    if (!counts[White] && !counts[Black]) return;
    // Both colours share one slot: one key and one probe serve them.
    ShelterEntry& slot = shelter_slot(pos, table);
    int ks[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
        if (counts[s]) ks[s] = king_safety_of(pos, s, slot_penalty(pos, s, slot));
    }
    opening += (ks[White] - ks[Black]) * eval_weights.king_safety / 256;
}

void eval_pieces(const Position& pos, const MaterialEntry& material, const PawnEntry& pawns,
                 int& opening, int& endgame) {
    int op[2];
    int eg[2];
    pieces_of<White>(pos, material, pawns, op[White], eg[White]);
    pieces_of<Black>(pos, material, pawns, op[Black], eg[Black]);
    const int weight = eval_weights.piece_activity;
    opening += (op[White] - op[Black]) * weight / 256;
    endgame += (eg[White] - eg[Black]) * weight / 256;
}
