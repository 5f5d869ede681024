// board/position.cpp: FEN reading and the rebuilding and checking of a Position's derived fields.
// Errors are fatal: the engine has no way to go on without a position.
#include "board/position.h"

#include <atomic>
#include <cstring>

#include "board/rays.h"
#include "board/zobrist.h"
#include "platform/platform.h"

namespace {

// Clocks beyond this are kept at it: any clock of 100 or more already means a draw by rule,
// and the bound keeps the increments of a long game far from overflowing.
constexpr int MaxHalfmoveClock = 999999999;

[[noreturn]] void bad_fen(int pos) {
    fatal_error("board_from_fen(): bad FEN (pos=%d)\n", pos);
}

[[noreturn]] void illegal_position() {
    fatal_error("board_init_list(): illegal position\n");
}

int letter_index(char c) {
    if (c == '\0') return -1;
    const char* at = std::strchr(PieceLetters, c);
    return at == nullptr ? -1 : static_cast<int>(at - PieceLetters);
}

// Whether a man of `colour` standing on `from` reaches `target` over empty cells.
bool man_reaches(const Position& pos, Square from, Square target) {
    const int delta = target - from + DeltaOffset;
    if ((pos.cells[from] & DeltaAttackers[delta]) == 0) return false;
    const int step = AnyStep[delta];
    Square s = from + step;
    while (s != target) {
        if (pos.cells[s] != Empty) return false;
        s += step;
    }
    return true;
}

// Whether the side to move could capture the other king.
bool other_king_attacked(const Position& pos) {
    const int c = pos.side;
    const Square king = pos.piece_squares[c ^ 1][0];
    const Square pawn_base = king - PawnForward[c];
    if (pos.cells[pawn_base + 1] == ColourPawn[c] || pos.cells[pawn_base - 1] == ColourPawn[c]) return true;
    for (const int* s = pos.piece_squares[c]; *s != 0; ++s) {
        if (man_reaches(pos, *s, king)) return true;
    }
    return false;
}

// The standard home squares of each right's rook, in rights-bit order, and of each king.
constexpr Square StandardRook[4] = {SquareH1, SquareA1, SquareH8, SquareA8};
constexpr Square StandardKing[2] = {SquareE1, SquareE8};

// Whether 'K' and 'Q' may name a rook off the corner (X-FEN); see board_set_chess960_fen.
std::atomic<bool> chess960_fen{false};

// The colour's letters of a castling field, from fen[i]; returns the index after them.
// 'K' and 'Q' (for Black 'k', 'q') name the corner rook with the king on e1 (e8); in Chess960
// reading they name otherwise the outermost rook on that wing of the king. A file letter
// 'A'..'H' ('a'..'h') names the rook on that file, as Chess960 set-ups need when another rook
// stands between it and the king. A 'K' or 'Q' without its king and a rook in place is accepted
// and sets nothing, as standard FEN has it; a file letter without its rook on that file, or with
// a king not between the rooks of its rights, is a bad FEN. Each wing is named once, and 'K'
// never after 'Q'.
int parse_castling(Position& pos, const char* fen, int i, int colour) {
    const char king_letter = colour == White ? 'K' : 'k';
    const char queen_letter = colour == White ? 'Q' : 'q';
    const char file_a = colour == White ? 'A' : 'a';
    const int row = colour == White ? 4 : 11;
    const Piece king_code = colour == White ? WhiteKing : BlackKing;
    const Piece rook_code = colour == White ? WhiteRook : BlackRook;
    Square king = NoSquare;
    for (int column = 4; column <= 11; ++column) {
        if (pos.cells[square_make(column, row)] == king_code) king = square_make(column, row);
    }
    bool named[2] = {false, false};
    for (;; ++i) {
        const char c = fen[i];
        int wing;
        Square rook = NoSquare;
        if (c == king_letter || c == queen_letter) {
            wing = c == king_letter ? 0 : 1;
            if (named[wing] || (wing == 0 && named[1])) bad_fen(i);
            const Square home = StandardRook[2 * colour + wing];
            if (pos.cells[StandardKing[colour]] == king_code && pos.cells[home] == rook_code) {
                rook = home;
            } else if (king != NoSquare && chess960_fen.load(std::memory_order_relaxed)) {
                // The outermost rook on that wing: walk from the corner towards the king.
                const int step = wing == 0 ? -1 : 1;
                for (Square s = home; s != king; s += step) {
                    if (pos.cells[s] == rook_code) {
                        rook = s;
                        break;
                    }
                }
            }
        } else if (c >= file_a && c <= file_a + 7) {
            rook = square_make(4 + (c - file_a), row);
            if (king == NoSquare || rook == king || pos.cells[rook] != rook_code) bad_fen(i);
            wing = rook > king ? 0 : 1;
            if (named[wing]) bad_fen(i);
        } else {
            return i;
        }
        named[wing] = true;
        if (rook != NoSquare) {
            pos.castling |= 1 << (2 * colour + wing);
            pos.castle_rook[2 * colour + wing] = rook;
        }
    }
}

// From the rights and their rooks: the squares a move must not touch to keep each right, and
// whether any right leaves the standard squares. Rights without a rook square take the corner.
void setup_castling(Position& pos) {
    for (int s = 0; s < CellCount; ++s) pos.castle_keep[s] = 15;
    pos.castle_chess960 = 0;
    for (int right = 0; right < 4; ++right) {
        if (pos.castle_rook[right] == NoSquare) pos.castle_rook[right] = StandardRook[right];
        const int bit = 1 << right;
        if ((pos.castling & bit) == 0) continue;
        const int colour = right >> 1;
        const Square king = pos.piece_squares[colour][0];
        const Square rook = pos.castle_rook[right];
        pos.castle_keep[rook] &= ~bit;
        pos.castle_keep[king] &= ~(3 << (2 * colour));
        if (king != StandardKing[colour] || rook != StandardRook[right]) pos.castle_chess960 = 1;
    }
}

void add_psq(Position& pos, Square s) {
    const PsqValue& v = PieceSquareTable[PieceIndex12[pos.cells[s]]][Square256To64[s]];
    pos.psq_opening += v.opening;
    pos.psq_endgame += v.endgame;
}

}  // namespace

void board_from_fen(Position& pos, const char* fen) {
    std::memset(&pos, 0, sizeof pos);

    // 1. An empty board inside the edge.
    for (int s = 0; s < CellCount; ++s) pos.cells[s] = square_is_playing(s) ? Empty : EdgeCell;
    pos.side = -1;
    int i = 0;

    // 2. Placement, rank 8 first.
    for (int row = 11; row >= 4; --row) {
        int column = 4;
        while (column <= 11) {
            const char c = fen[i];
            if (c >= '1' && c <= '8') {
                if (column + (c - '0') > 12) bad_fen(i);
                column += c - '0';
            } else {
                const int index = letter_index(c);
                if (index < 0) bad_fen(i);
                pos.cells[square_make(column, row)] = PieceFromLetter[index];
                ++column;
            }
            ++i;
        }
        if (fen[i] != (row > 4 ? '/' : ' ')) bad_fen(i);
        ++i;
    }

    // 3. Side to move.
    if (fen[i] == 'w') {
        pos.side = White;
    } else if (fen[i] == 'b') {
        pos.side = Black;
    } else {
        bad_fen(i);
    }
    ++i;
    if (fen[i] != ' ') bad_fen(i);
    ++i;

    // 4. Castling: "-", or White's letters then Black's (see parse_castling).
    if (fen[i] == '-') {
        ++i;
    } else {
        i = parse_castling(pos, fen, i, White);
        i = parse_castling(pos, fen, i, Black);
    }
    if (fen[i] != ' ') bad_fen(i);
    ++i;

    // 5. En passant square, kept only when a pawn of the side to move could take there.
    if (fen[i] == '-') {
        ++i;
    } else {
        if (fen[i] < 'a' || fen[i] > 'h') bad_fen(i);
        const int column = fen[i] - 93;
        ++i;
        if (fen[i] != (pos.side == White ? '6' : '3')) bad_fen(i);
        const Square target = square_make(column, fen[i] - 45);
        ++i;
        const Square behind = target ^ 16;
        const Piece mover = ColourPawn[pos.side];
        if (pos.cells[target] == Empty && pos.cells[behind] == ColourPawn[pos.side ^ 1] &&
            (pos.cells[behind - 1] == mover || pos.cells[behind + 1] == mover)) {
            pos.ep_target = target;
        }
    }

    // 6. Halfmove clock, when present; the full-move number is never read.
    if (fen[i] == ' ' && fen[i + 1] >= '0' && fen[i + 1] <= '9') {
        int clock = 0;
        for (const char* d = fen + i + 1; *d >= '0' && *d <= '9'; ++d) {
            clock = clock > (MaxHalfmoveClock - 9) / 10 ? MaxHalfmoveClock : clock * 10 + (*d - '0');
        }
        pos.halfmove = clock;
    }

    board_init_list(pos);
}

void board_init_list(Position& pos) {
    // 1. Nothing is listed yet.
    for (int s = 0; s < CellCount; ++s) pos.list_slot[s] = -1;
    pos.men_count = 0;
    for (int& n : pos.kind_count) n = 0;

    // 2. Each colour's lists, counts and material.
    for (int c = White; c <= Black; ++c) {
        pos.material_sum[c] = 0;
        int count = 0;
        int kings = 0;
        for (int i = 0; i < 64; ++i) {
            const Square s = Square64To256[i];
            const int p = pos.cells[s];
            if (p == Empty) continue;
            if (p < 0 || p >= CellCount || PieceIndex12[p] < 0) illegal_position();
            if (!piece_has_colour(p, c) || piece_is_pawn(p)) continue;
            if (count == 16) illegal_position();
            pos.piece_squares[c][count] = s;
            pos.list_slot[s] = count++;
            ++pos.men_count;
            ++pos.kind_count[PieceIndex12[p]];
            if (piece_is_king(p)) {
                ++kings;
            } else {
                pos.material_sum[c] += PieceValue[p];
            }
        }
        if (kings != 1) illegal_position();
        // A warning only; White's pass has counted the bishops, so it is said once per set-up.
        if (c == White && pos.kind_count[PieceIndex12[WhiteBishop]] >= 10) send_line("illegal position!");
        pos.piece_squares[c][count] = 0;
        pos.piece_count[c] = count;

        // Stable insertion sort by kind, highest first: the king ends at index 0.
        int* list = pos.piece_squares[c];
        for (int i = 1; i < count; ++i) {
            const Square s = list[i];
            const int kind = PieceKind6[pos.cells[s]];
            int j = i;
            while (j > 0 && PieceKind6[pos.cells[list[j - 1]]] < kind) {
                list[j] = list[j - 1];
                pos.list_slot[list[j]] = j;
                --j;
            }
            list[j] = s;
            pos.list_slot[s] = j;
        }

        for (int& mask : pos.pawn_rank_mask[c]) mask = 0;
        int pawns = 0;
        for (int i = 0; i < 64; ++i) {
            const Square s = Square64To256[i];
            const int p = pos.cells[s];
            if (p != ColourPawn[c]) continue;
            if (pawns == 8 || BackRankSquare[s]) illegal_position();
            pos.pawn_squares[c][pawns] = s;
            pos.list_slot[s] = pawns++;
            ++pos.men_count;
            ++pos.kind_count[PieceIndex12[p]];
            pos.pawn_rank_mask[c][square_file(s)] |= RowBit[square_row(s) ^ RankMirror[c]];
            pos.material_sum[c] += PieceValue[p];
        }
        pos.pawn_squares[c][pawns] = 0;
        pos.pawn_count[c] = pawns;
        if (count + pawns > 16) illegal_position();
    }

    // 3. Castling squares; the occupancy word; no last move.
    setup_castling(pos);
    pos.occupied = occupied_from_cells(pos);
    pos.last_capture_to = 0;
    pos.last_mover = 0;

    // 4. Piece-square sums.
    pos.psq_opening = 0;
    pos.psq_endgame = 0;
    for (int c = White; c <= Black; ++c) {
        for (const int* s = pos.piece_squares[c]; *s != 0; ++s) add_psq(pos, *s);
        for (const int* s = pos.pawn_squares[c]; *s != 0; ++s) add_psq(pos, *s);
    }

    // 5. History: zero keys for the clock's plies, so the repetition test never matches a real
    // earlier position; no more than the test can reach, so any clock fits.
    pos.history_len = pos.halfmove < HistoryKeep ? pos.halfmove : HistoryKeep;
    for (int i = 0; i < pos.history_len; ++i) pos.history[i] = 0;

    // 6. Keys.
    pos.key = zobrist_position_key(pos);
    pos.pawn_key = 0;
    for (int c = White; c <= Black; ++c) {
        for (const int* s = pos.pawn_squares[c]; *s != 0; ++s) pos.pawn_key ^= zobrist_piece_key(pos.cells[*s], *s);
    }
    pos.material_key = 0;
    for (int index = 0; index < 12; ++index) {
        for (int j = 0; j < pos.kind_count[index]; ++j) pos.material_key ^= Random64[16 * index + j];
    }

    // 7. The side to move may not be able to capture the other king.
    if (other_king_attacked(pos)) illegal_position();
}

void board_set_chess960_fen(bool on) { chess960_fen.store(on, std::memory_order_relaxed); }

bool board_side_has_few_pieces(const Position& pos) {
    return pos.piece_count[pos.side] <= 3;
}

void board_trim_history(Position& pos) {
    if (pos.history_len <= HistoryKeep) return;
    std::memmove(pos.history, pos.history + pos.history_len - HistoryKeep, HistoryKeep * sizeof(PositionKey));
    pos.history_len = HistoryKeep;
}
