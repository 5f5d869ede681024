// tools/tool_eval.cpp: "varnel-tool eval": the exact static score of a FEN, term by term.
// Options are stored before the evaluation tables are built, exactly as "setoption" lines would be.
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"
#include "board/types.h"
#include "eval/eval.h"
#include "protocol/option.h"
#include "protocol/settings.h"
#include "tool.h"

namespace {

void print_pair(const char* name, const EvalTerm& term) {
    std::printf("%-14s opening %6d  endgame %6d\n", name, term.opening, term.endgame);
}

int run_eval(const std::vector<std::string>& args) {
    std::string fen;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--option") {
            if (i + 1 >= args.size()) return tool_usage("eval");
            const std::string& setting = args[++i];
            const size_t equals = setting.find('=');
            if (equals == std::string::npos) return tool_usage("eval");
            const std::string name = setting.substr(0, equals);
            if (!option_store(name.c_str(), setting.substr(equals + 1).c_str())) {
                std::fprintf(stderr, "varnel-tool eval: unknown option \"%s\"\n", name.c_str());
                return 2;
            }
            continue;
        }
        // The FEN may come as one argument or as its six fields.
        if (!fen.empty()) fen += ' ';
        fen += args[i];
    }
    if (fen.empty()) return tool_usage("eval");

    // The tables first: the board's piece-square sums are taken from them at set-up.
    settings_read_eval();
    eval_prepare();
    static EvalThread tables;
    eval_tables_alloc(tables);
    static Position pos;
    board_set_chess960_fen(true);  // Chess960 FENs as they come, "KQkq" of any back rank too
    board_from_fen(pos, fen.c_str());

    EvalBreakdown b;
    const int score = eval_breakdown(pos, b, tables);
    std::printf("side to move   %s\n", pos.side == White ? "white" : "black");
    print_pair("material", b.material);
    print_pair("piece-square", b.piece_square);
    print_pair("pawns", b.pawns);
    print_pair("tempo", b.tempo);
    print_pair("patterns", b.patterns);
    std::printf("%-14s opening %6d\n", "king safety", b.king_safety.opening);
    print_pair("passed pawns", b.passed_pawns);
    print_pair("pieces", b.pieces);
    std::printf("phase          %d\n", b.phase);
    std::printf("draw scales    white %d  black %d (sixteenths)\n", b.draw_scale[White], b.draw_scale[Black]);
    if (b.both_scales_zero) {
        std::printf("dead draw      neither side can win: the terms after the pawns are not computed\n");
    } else {
        std::printf("blended        %d (white's view, before draw scaling)\n", b.blended);
    }
    std::printf("eval %d\n", score);
    return 0;
}

}  // namespace

static const ToolCommand Register{"eval", "eval [--option \"Name=value\"]... FEN", run_eval};
