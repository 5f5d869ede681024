// bitbase/egbb_probe.cpp: checking the probe's input and turning stored values into scores.
// Every input is checked before it is used as an index, so no input reads outside a table.
#include "bitbase/egbb_probe.h"

#include "bitbase/egbb_five_probe.h"
#include "bitbase/egbb_rules.h"

namespace {

// White's men are coded 2 to 6 and Black's 8 to 12, both in kind order from queen to pawn.
// Subtracting the colour's base gives the kind, so 10 is a black bishop (10 - 8 = 2), while 1, 7
// and 13 give -1, 5 and 5 and fail the range test.
constexpr int FirstBlackCode = 8;
constexpr int CodeKinds = 5;  // queen, rook, bishop, knight, pawn

bool square_ok(int square) { return square >= 0 && square <= 63; }

}  // namespace

// Scores are for the side to move. An odd distance is a win and an even one a loss, so distance 0,
// already mated, gives -EgbbMateScore. Each further ply brings the score EgbbPlyCost nearer to
// zero, which ranks quick wins and slow losses higher.
int egbb_probe_value_score(EgbbValue value) {
    if (value == ValueDraw) return 0;
    if (!egbb_value_decided(value)) return EgbbNoInformation;
    const int d = egbb_value_distance(value);
    const int score = EgbbMateScore - EgbbPlyCost * d;
    return (d & 1) ? score : -score;
}

int egbb_probe_score(const EgbbTableSet& set, int side, int white_king, int black_king,
                     const int pieces[EgbbProbeMen], const int squares[EgbbProbeMen]) {
    if (side != EgbbWhite && side != EgbbBlack) return EgbbNoInformation;
    if (!square_ok(white_king) || !square_ok(black_king)) return EgbbNoInformation;
    EgbbBoard board;
    board.side = side;
    board.count = 2;
    board.kind[0] = board.kind[1] = KindKing;
    board.colour[0] = EgbbWhite;
    board.colour[1] = EgbbBlack;
    board.square[0] = white_king;
    board.square[1] = black_king;
    for (int i = 0; i < EgbbProbeMen; ++i) {
        const int code = pieces[i];
        if (code == 0) {
            // An empty place must carry square 0, or the whole probe is refused. Empty places may
            // come anywhere, since the men found are packed from slot 2 on.
            if (squares[i] != 0) return EgbbNoInformation;
            continue;
        }
        const int colour = code >= FirstBlackCode ? EgbbBlack : EgbbWhite;
        const int kind = code - (colour == EgbbBlack ? FirstBlackCode : 2);
        if (kind < 0 || kind >= CodeKinds || !square_ok(squares[i])) return EgbbNoInformation;
        board.kind[board.count] = kind;
        board.colour[board.count] = colour;
        board.square[board.count] = squares[i];
        ++board.count;
    }
    if (!egbb_rules_legal(board)) return EgbbNoInformation;
    // The count includes the kings. Five-men boards are answered without consulting `set`.
    if (board.count == 5) return egbb_five_probe_score(board);
    EgbbValue value;
    if (!egbb_table_lookup(set, board, value)) return EgbbNoInformation;
    return egbb_probe_value_score(value);
}
