// board/types.h: the encodings every subsystem shares: squares, pieces, the Position, moves.
// A Position is a plain block: search threads copy it with memcpy, so it holds no pointer.
#pragma once

#include <cstdint>
#include <type_traits>

// ---------------------------------------------------------------------------------------------
// Squares: 16 x 16 cells, square = 16 * (rank + 4) + (file + 4); a1 = 0x44, h8 = 0xBB.
// The four-cell margin lets every jump and slide from a playing square stay inside the array.

using Square = int;

constexpr Square NoSquare = 0;  // no en passant square, end of a square list
constexpr int CellCount = 256;

constexpr Square SquareA1 = 0x44, SquareB1 = 0x45, SquareC1 = 0x46, SquareD1 = 0x47;
constexpr Square SquareE1 = 0x48, SquareF1 = 0x49, SquareG1 = 0x4A, SquareH1 = 0x4B;
constexpr Square SquareA8 = 0xB4, SquareB8 = 0xB5, SquareC8 = 0xB6, SquareD8 = 0xB7;
constexpr Square SquareE8 = 0xB8, SquareF8 = 0xB9, SquareG8 = 0xBA, SquareH8 = 0xBB;

constexpr bool square_is_playing(int s) { return ((s - 0x44) & ~0x77) == 0; }
constexpr int square_file(Square s) { return s & 15; }  // column 4..11 (file a = 4)
constexpr int square_row(Square s) { return s >> 4; }   // row 4..11 (rank 1 = 4)
constexpr Square square_make(int column, int row) { return 16 * row + column; }

// Compact index i = 8 * rank + file (a1 = 0, h8 = 63) to board square.
inline constexpr int Square64To256[64] = {
    68,  69,  70,  71,  72,  73,  74,  75,  84,  85,  86,  87,  88,  89,  90,  91,
    100, 101, 102, 103, 104, 105, 106, 107, 116, 117, 118, 119, 120, 121, 122, 123,
    132, 133, 134, 135, 136, 137, 138, 139, 148, 149, 150, 151, 152, 153, 154, 155,
    164, 165, 166, 167, 168, 169, 170, 171, 180, 181, 182, 183, 184, 185, 186, 187,
};
extern int Square256To64[CellCount];          // -1 outside the playing area
extern uint8_t BackRankSquare[CellCount];     // 1 on ranks 1 and 8

// ---------------------------------------------------------------------------------------------
// Colours and pieces. A piece code is a set of flag bits; the two low bits are the colour flag.

constexpr int White = 0;
constexpr int Black = 1;
constexpr int colour_flag(int colour) { return colour + 1; }

using Piece = int;

constexpr Piece Empty = 0;
constexpr Piece EdgeCell = 16;  // the knight bit without a colour: neither empty nor a man

constexpr int WhiteFlag = 1;
constexpr int BlackFlag = 2;
constexpr int WhitePawnBit = 4;
constexpr int BlackPawnBit = 8;
constexpr int PawnBits = 12;
constexpr int KnightBit = 16;
constexpr int BishopBit = 32;
constexpr int RookBit = 64;
constexpr int SliderBits = 96;  // bishop | rook: a queen carries both
constexpr int KingBit = 128;

constexpr Piece WhitePawn = 5, BlackPawn = 10;
constexpr Piece WhiteKnight = 17, BlackKnight = 18;
constexpr Piece WhiteBishop = 33, BlackBishop = 34;
constexpr Piece WhiteRook = 65, BlackRook = 66;
constexpr Piece WhiteQueen = 97, BlackQueen = 98;
constexpr Piece WhiteKing = 129, BlackKing = 130;

constexpr bool piece_has_colour(Piece p, int colour) { return (p & (colour + 1)) != 0; }
constexpr int piece_colour(Piece p) { return (p & 3) - 1; }
constexpr bool piece_is_pawn(Piece p) { return (p & PawnBits) != 0; }
constexpr bool piece_is_slider(Piece p) { return (p & SliderBits) != 0; }
constexpr bool piece_is_king(Piece p) { return (p & KingBit) != 0; }

// Letters in PieceIndex12 order; PieceFromLetter holds the codes in the same order.
inline constexpr char PieceLetters[] = "PpNnBbRrQqKk";
inline constexpr int PieceFromLetter[12] = {5, 10, 17, 18, 33, 34, 65, 66, 97, 98, 129, 130};

// Indexed by piece code; -1 for every code that is no piece (0 and EdgeCell included).
extern int PieceIndex12[CellCount];  // 0 White pawn, 1 Black pawn, 2 White knight, ... 11 Black king
extern int PieceKind6[CellCount];    // 0 pawn, 1 knight, 2 bishop, 3 rook, 4 queen, 5 king
extern int SliderIndex4[CellCount];  // 0 knight, 1 bishop, 2 rook, 3 queen

// Per colour, indexed by White / Black.
inline constexpr int ColourPawn[2] = {WhitePawn, BlackPawn};
inline constexpr int PawnForward[2] = {16, -16};
inline constexpr int RankMirror[2] = {0, 15};  // row ^ RankMirror[c]: the colour's own rank 1 is row 4

// The 2-bit promotion field of a move: knight, bishop, rook, queen (colour flag ORed in later).
inline constexpr int PromotionKind[4] = {16, 32, 64, 96};

// Piece values by code: pawn 100, minor 325, rook 500, queen 1000, king 10000; 0 for empty and
// EdgeCell, -1 for codes that are no piece.
extern int PieceValue[CellCount];

// Opening and endgame square values by PieceIndex12 and compact square, White-positive.
// The evaluation fills it; every entry is 0 until then.
struct PsqValue {
    int16_t opening;
    int16_t endgame;
};
extern PsqValue PieceSquareTable[12][64];

// ---------------------------------------------------------------------------------------------
// Steps, zero-terminated, in the order every generator and attack routine uses them.

inline constexpr int KnightSteps[9] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
inline constexpr int BishopSteps[5] = {-17, -15, 15, 17, 0};
inline constexpr int RookSteps[5] = {-16, -1, 1, 16, 0};
inline constexpr int QueenSteps[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};
inline constexpr int KingSteps[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};

extern const int* PieceSteps[CellCount];  // by piece code; null for pawns and non-pieces

// Delta tables, indexed by (to - from) + DeltaOffset; deltas between playing squares are -119..119.
constexpr int DeltaOffset = 119;
constexpr int DeltaCount = 239;

extern int KingDistance[DeltaCount];    // Chebyshev distance; -1 when a coordinate differs by 8+
extern int LineStep[DeltaCount];        // unit queen step of a line delta, else 0
extern int AnyStep[DeltaCount];         // LineStep, and knight deltas map to themselves
extern int DeltaAttackers[DeltaCount];  // flag bits of the men that reach the delta on an empty board

// Indexed by unit step + 17: BishopBit for diagonal steps, RookBit for orthogonal ones.
constexpr int StepSlidersOffset = 17;
extern int StepSliders[35];

// King-zone via squares: for SliderIndex4 k and delta d, up to two displacements from the
// piece's square to a square next to the target, 0-terminated, with their count.
extern int KingZoneVia[4][DeltaCount][3];
extern int KingZoneViaCount[4][DeltaCount];

// Castling rights: bit 1 White king side, 2 White queen side, 4 Black king side, 8 Black queen side.
constexpr int CastleWhiteKing = 1;
constexpr int CastleWhiteQueen = 2;
constexpr int CastleBlackKing = 4;
constexpr int CastleBlackQueen = 8;
extern int CastleKeepMask[CellCount];  // rights that survive a move touching the square

// Bit-row tables: bit 0 stands for coordinate 4, bit 7 for coordinate 11.
// Indexed by a coordinate 0..15 (0 outside 4..11):
extern int RowBit[16];
extern int RowBitsBelow[16];
extern int RowBitsUpTo[16];
extern int RowBitsAbove[16];
extern int RowBitsFrom[16];
extern int RowBitsNext1[16];
extern int RowBitsNext2[16];
extern int RowBitsNext3[16];
// Indexed by an 8-bit mask:
extern int RowMaskLowest[256];   // 4 + lowest set bit; 11 for 0
extern int RowMaskHighest[256];  // 4 + highest set bit; 4 for 0
extern int RowMaskCount[256];
extern int RowMaskReverse[256];

// ---------------------------------------------------------------------------------------------
// Keys.

using PositionKey = uint64_t;

// ---------------------------------------------------------------------------------------------
// The Position.

constexpr int HistoryCapacity = 4096;
// The repetition test reads back at most 100 plies (a larger clock is a draw without looking),
// so these many most recent keys are all a game must keep.
constexpr int HistoryKeep = 100;

inline constexpr char StartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct Position {
    int32_t material_sum[2];         // PieceValue of pawns and pieces, king not counted
    int32_t cells[CellCount];        // piece code, 0 empty, EdgeCell outside the board
    int32_t list_slot[CellCount];    // index of the man's square in its list, else -1
    int32_t piece_squares[2][32];    // king first, then queens, rooks, bishops, knights; 0-terminated
    int32_t piece_count[2];          // king included
    int32_t pawn_squares[2][16];     // 0-terminated
    int32_t pawn_count[2];
    int32_t men_count;               // both colours, kings included
    int32_t kind_count[12];          // by PieceIndex12
    int32_t pawn_rank_mask[2][16];   // by column: RowBit of each pawn's row seen from its colour
    int32_t side;                    // White or Black to move
    int32_t castling;                // castling-rights bits
    int32_t ep_target;               // only while a pawn of the side to move could capture there
    int32_t halfmove;                // plies since the last capture, pawn move or null move
    int32_t history_len;             // keys stored in history
    int32_t last_capture_to;         // destination of the last move if it captured or promoted
    int32_t last_mover;              // piece code of the last mover; 0 after a null move or set-up
    int32_t psq_opening;             // sum of PieceSquareTable opening values of every man
    int32_t psq_endgame;             // the same for the endgame values
    PositionKey key;                 // the book key of the position
    PositionKey pawn_key;            // pawns only
    PositionKey material_key;        // material counts only
    uint64_t occupied;               // bit 8 * rank + file of every square holding a man
    PositionKey history[HistoryCapacity];  // key before each move since set-up, oldest first
    // Castling as the set-up fixed it; make and unmake never change these. A right belongs to
    // its rook's square, so Chess960 back ranks castle by the same record as standard chess.
    // Last, so that the fields above keep their places in the cache; 32-bit like the rest, since
    // a byte array would make the record storage the compiler must assume aliases anything.
    int32_t castle_keep[CellCount];  // per square: the rights a move from or to it keeps
    int32_t castle_rook[4];          // rook home square of each right, in rights-bit order
    int32_t castle_chess960;         // 1 when a right's king or rook stands off the standard squares
    int32_t castle_spare;            // room up to the record's 8-byte alignment, no hidden padding
};

static_assert(std::is_trivially_copyable_v<Position>, "threads copy it as a plain block");
static_assert(std::is_standard_layout_v<Position>, "a plain record without hidden fields");
static_assert(sizeof(Position) == 668 * 4 + 4 * 8 + HistoryCapacity * 8 + (CellCount + 6) * 4,
              "no padding between the 32-bit fields and the keys");

// ---------------------------------------------------------------------------------------------
// Moves: to (bits 0..5), from (6..11), promotion piece (12..13), kind (14..15).

using Move = uint16_t;

constexpr Move NoMove = 0;     // a1-a1
constexpr Move NullMove = 11;  // a1-d2: the pass of the null-move search

constexpr int MoveKindMask = 0xC000;
constexpr int CastleFlag = 0x4000;
constexpr int PromoteFlag = 0x8000;
constexpr int EnPassantFlag = 0xC000;
// A castling move of a Chess960 set-up is written as the king taking its own rook (to = the
// rook's square) and carries this mark in the otherwise unused promotion field; standard
// castling keeps the king's two-square move without it.
constexpr int Castle960Mark = 0x1000;

constexpr int PromoteKnight = 0x8000;
constexpr int PromoteBishop = 0x9000;
constexpr int PromoteRook = 0xA000;
constexpr int PromoteQueen = 0xB000;

// Compact index of a playing square (the arithmetic form of Square256To64).
constexpr int square_compact(Square s) { return ((s >> 4) - 4) * 8 + (s & 15) - 4; }

constexpr Move move_make(Square from, Square to, int flags = 0) {
    return static_cast<Move>(flags | (square_compact(from) << 6) | square_compact(to));
}
constexpr Square move_from(Move m) { return Square64To256[(m >> 6) & 63]; }
constexpr Square move_to(Move m) { return Square64To256[m & 63]; }
constexpr int move_kind(Move m) { return m & MoveKindMask; }
constexpr bool move_is_castle(Move m) { return (m & MoveKindMask) == CastleFlag; }
constexpr bool move_is_promotion(Move m) { return (m & MoveKindMask) == PromoteFlag; }
constexpr bool move_is_en_passant(Move m) { return (m & MoveKindMask) == EnPassantFlag; }
constexpr bool move_is_castle960(Move m) { return (m & (MoveKindMask | Castle960Mark)) == (CastleFlag | Castle960Mark); }
constexpr int move_promotion_field(Move m) { return (m >> 12) & 3; }

// Room for every pseudo-legal move of any set-up board_init_list accepts (at most 16 men a side:
// a king and 15 queens give at most 8 + 15 * 27 + 2 moves), so no generator needs a bound test.
constexpr int MaxMoves = 512;

struct MoveList {
    int32_t count;
    Move moves[MaxMoves];     // in generation order
    int16_t scores[MaxMoves];  // kept parallel to moves by the move ordering
};

// ---------------------------------------------------------------------------------------------
// What board_make_move saves; the null move uses only the side, ep, clock, last-move and key fields.

struct UndoRecord {
    uint8_t captured;
    int32_t capture_square;
    int32_t captured_piece;
    int32_t captured_slot;
    int32_t pawn_slot;
    int32_t saved_side;
    int32_t saved_castling;
    int32_t saved_ep_target;
    int32_t saved_halfmove;
    int32_t saved_last_capture_to;
    int32_t saved_last_mover;
    int32_t saved_psq_opening;
    int32_t saved_psq_endgame;
    PositionKey saved_key;
    PositionKey saved_pawn_key;
    PositionKey saved_material_key;
};

static_assert(std::is_trivially_copyable_v<UndoRecord> && std::is_trivially_destructible_v<UndoRecord>);

// ---------------------------------------------------------------------------------------------
// The men giving check to the side to move. A legal game has at most two, but a FEN can set up
// more; there is room for every man of a colour so that no such set-up writes past the arrays.
constexpr int MaxCheckers = 16;

struct CheckerSet {
    int checker_count;
    int checker_squares[MaxCheckers + 1];  // 0-terminated
    int checker_steps[MaxCheckers + 1];    // unit step from the king towards a slider; 0 otherwise
};
