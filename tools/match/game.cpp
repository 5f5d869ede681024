// tools/match/game.cpp: the rules and the engine start shared by the match and play-out runners.
#include "game.h"

#include <cstdio>
#include <sstream>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"

// Carries a game between engines that speak UCI: it turns moves into text and back, decides when
// the rules have ended a game, and brings an engine process to the point where it can play.
// play_text advances a position by one move, and game_over then judges that same position from its
// legal moves, halfmove counter and key history. So one Position has to be carried through the
// whole game, or repetitions would go unseen.
std::string text_of(Move move) {
    char buffer[8];
    move_to_uci(move, buffer, sizeof buffer);
    return buffer;
}

// Matches the text against the legal moves only, so an illegal or malformed move returns false and
// is never made on pos.
bool play_text(Position& pos, const std::string& text) {
    MoveList list;
    movegen_legal(list, pos);
    for (int i = 0; i < list.count; ++i) {
        if (text_of(list.moves[i]) == text) {
            UndoRecord undo;
            board_make_move(pos, list.moves[i], undo);
            board_trim_history(pos);
            return true;
        }
    }
    return false;
}

bool insufficient_material(const Position& pos) {
    // Kings and at most one minor piece, or kings and bishops all on squares of one colour.
    if (pos.pawn_count[0] + pos.pawn_count[1] != 0) return false;
    int minors = 0, knights = 0, bishop_colours = 0;
    for (int colour = 0; colour < 2; ++colour) {
        for (int i = 0; pos.piece_squares[colour][i] != 0; ++i) {
            const Square square = pos.piece_squares[colour][i];
            const int piece = pos.cells[square];
            if ((piece & RookBit) != 0) return false;  // a rook or a queen
            if ((piece & KingBit) != 0) continue;
            ++minors;
            if ((piece & KnightBit) != 0) ++knights;
            else bishop_colours |= 1 << ((square_file(square) + square_row(square)) & 1);
        }
    }
    // bishop_colours has bit 0 for squares with an even file and row sum, bit 1 for odd ones. Two
    // bishops on even squares give 1, a draw; one on each colour gives 3 and the game goes on, as
    // it does with two knights.
    return minors <= 1 || (knights == 0 && bishop_colours != 3);
}

int repetitions(const Position& pos) {
    int count = 1;
    // Only positions with the same side to move can match, hence steps of two, and none before the
    // last capture or pawn move can recur, hence the halfmove limit. Knights out and back twice
    // match at 4 and 8 plies: count 3.
    for (int i = 4; i <= pos.halfmove && i <= pos.history_len; i += 2) {
        if (pos.history[pos.history_len - i] == pos.key) ++count;
    }
    return count;
}

// The rules' end of the game in pos, if it has ended.
bool game_over(Position& pos, Outcome& outcome, std::string& reason) {
    MoveList list;
    movegen_legal(list, pos);
    // Tested before the draws, so a mate given on the hundredth halfmove still wins.
    if (list.count == 0) {
        if (board_is_mate(pos)) {
            outcome = pos.side == White ? Outcome::BlackWins : Outcome::WhiteWins;
            reason = "mate";
        } else {
            outcome = Outcome::Draw;
            reason = "stalemate";
        }
        return true;
    }
    // Set even when the game goes on, so outcome means something only if true is returned.
    outcome = Outcome::Draw;
    if (pos.halfmove >= 100) reason = "fifty moves";
    else if (repetitions(pos) >= 3) reason = "repetition";
    else if (insufficient_material(pos)) reason = "insufficient material";
    else return false;
    return true;
}

// Starts an engine and waits until it is ready for the game; nullptr with a reason when it fails.
std::unique_ptr<UciProcess> start_engine(const EngineSetup& setup, const std::vector<std::string>& both, int core,
                                         std::string& failure) {
    auto engine = std::make_unique<UciProcess>(setup.command, core);
    std::string line;
    const auto wait_for = [&](const std::string& wanted) {
        const double deadline = monotonic_seconds() + StartDeadline;
        while (engine->read_line(deadline, line)) {
            if (line == wanted) return true;
        }
        return false;
    };
    if (!engine->running() || !engine->send("uci") || !wait_for("uciok")) {
        failure = "no \"uciok\"";
        return nullptr;
    }
    std::vector<std::string> options = both;
    // The engine's own options go last, so they are sent after a shared option of the same name.
    options.insert(options.end(), setup.options.begin(), setup.options.end());
    for (const std::string& option : options) {
        const size_t eq = option.find('=');
        const std::string name = option.substr(0, eq);
        if (eq == std::string::npos) engine->send("setoption name " + name);
        else engine->send("setoption name " + name + " value " + option.substr(eq + 1));
    }
    // The answer to isready shows that the engine has worked through the options sent before it.
    if (!engine->send("ucinewgame") || !engine->send("isready") || !wait_for("readyok")) {
        failure = "no \"readyok\"";
        return nullptr;
    }
    return engine;
}

std::string first_word_after(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word == key) {
            words >> word;
            return words ? word : "";
        }
    }
    return "";
}


bool read_cores(const std::string& text, std::vector<int>& cores) {
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int low = 0, high = 0;
        char tail = 0;
        // The extra %c catches trailing characters: "0-3" converts two items, "0-3x" three and is
        // refused. "0-2,8" yields 0, 1, 2, 8.
        if (std::sscanf(part.c_str(), "%d-%d%c", &low, &high, &tail) == 2) {
        } else if (std::sscanf(part.c_str(), "%d%c", &low, &tail) == 1) {
            high = low;
        } else {
            return false;
        }
        if (low < 0 || high < low || high > 1023) return false;
        for (int c = low; c <= high; ++c) cores.push_back(c);
    }
    return !cores.empty();
}
