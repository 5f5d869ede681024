// bitbase/egbb_generate.cpp: retrograde analysis of one material, ply by ply.
// Level d settles the positions whose distance to mate is d: after the losses at d, their
// parents are wins at d + 1; after the wins at d, a parent whose every move is now known to lose
// is a loss, at d + 1 or later when a move out of the table loses more slowly.
#include "bitbase/egbb_generate.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "bitbase/egbb_index.h"
#include "bitbase/egbb_material.h"
#include "bitbase/egbb_rules.h"

namespace {

// Generator-only markers in the value array: a form of a position that is not its canonical
// one (filled from that one at the end).
constexpr EgbbValue ValueDuplicate = 254;
// exit_loss: a move out of the table draws or wins, so the position can never be lost.
constexpr uint8_t CannotLose = 255;

// The nodes: (layer, side to move, index). Layer 1 exists when both colours have pawns: the
// positions right after a double step that the side to move can answer en passant.
struct Generator {
    const EgbbMaterial* m;
    const EgbbTableSet* subtables;
    uint32_t size;
    int layers;
    std::vector<EgbbValue> value;
    std::vector<uint8_t> count;      // moves within the table not yet known to lose
    std::vector<uint8_t> exit_win;   // shortest win by a move out of the table (plies), 0 none
    std::vector<uint8_t> exit_loss;  // slowest loss by a move out of the table, 0 none, or CannotLose
    std::atomic<int> missing{-1};    // a successor material whose table was not at hand

    uint32_t node(int layer, int side, uint32_t index) const {
        return (static_cast<uint32_t>(layer * 2 + side)) * size + index;
    }
};

bool has_en_passant_layer(const EgbbMaterial& m) {
    bool pawn[2] = {false, false};
    for (int i = 0; i < m.men; ++i) {
        if (m.kind[i] == KindPawn) pawn[m.colour[i]] = true;
    }
    return pawn[0] && pawn[1];
}

// The node a move within the table leads to.
uint32_t child_node(const Generator& g, const EgbbChild& child) {
    const int layer = child.change == ChildDoubleStep && g.layers == 2 &&
                      egbb_rules_en_passant_pawn(child.board) >= 0 ? 1 : 0;
    return g.node(layer, child.board.side, egbb_index_canonical(*g.m, child.board));
}

// The value of a move out of the table, seen from the side that makes it.
void note_exit(Generator& g, const EgbbBoard& board, uint8_t& win, uint8_t& loss) {
    EgbbValue v = ValueDraw;
    if (board.count > 2 && (!egbb_table_lookup(*g.subtables, board, v) || v == ValueIllegal)) {
        // An absent table, or one that calls a position after a legal move impossible.
        EgbbBoard arranged;
        int expected = -1;
        g.missing.compare_exchange_strong(expected, egbb_material_arrange(board, arranged));
        return;
    }
    if (v == ValueDraw) {
        loss = CannotLose;
        return;
    }
    const int d = egbb_value_distance(v) + 1;  // from the mover's side
    if (d & 1) {
        if (win == 0 || d < win) win = static_cast<uint8_t>(std::min(d, MaxMateDistance + 1));
    } else if (loss != CannotLose) {
        loss = static_cast<uint8_t>(std::max<int>(loss, std::min(d, MaxMateDistance + 1)));
    }
}

// First pass over one node: whether it can stand, its moves and what the moves out of the table
// are worth. Touches only this node's entries, so threads may share the pass.
void first_look(Generator& g, uint32_t n) {
    const int layer = static_cast<int>(n / (2 * g.size));
    const int side = static_cast<int>((n / g.size) & 1);
    const uint32_t index = n % g.size;
    EgbbBoard b;
    egbb_index_decode(*g.m, index, side, b);
    g.count[n] = 0;
    g.exit_win[n] = 0;
    g.exit_loss[n] = 0;
    if (!egbb_rules_legal(b)) {
        g.value[n] = ValueIllegal;
        return;
    }
    if (egbb_index_canonical(*g.m, b) != index) {
        g.value[n] = layer == 0 ? ValueDuplicate : ValueIllegal;
        return;
    }
    EgbbChild children[EgbbMaxChildren + 2];
    int total = egbb_rules_children(b, children);
    if (layer == 1) {
        const int pawn = egbb_rules_en_passant_pawn(b);
        if (pawn < 0) {
            g.value[n] = ValueIllegal;
            return;
        }
        total += egbb_rules_en_passant_children(b, pawn, children + total);
    }
    g.value[n] = ValueDraw;
    if (total == 0) {
        // Mated, or stalemated: a draw that nothing will change.
        if (egbb_rules_in_check(b, side)) {
            g.value[n] = egbb_value_at(0);
        } else {
            g.exit_loss[n] = CannotLose;
        }
        return;
    }
    uint32_t seen[EgbbMaxChildren + 2];
    int within = 0;
    uint8_t win = 0, loss = 0;
    for (int i = 0; i < total; ++i) {
        if (children[i].change == ChildCapture) {
            note_exit(g, children[i].board, win, loss);
        } else {
            seen[within++] = child_node(g, children[i]);
        }
    }
    // Several moves may lead to forms of one position: it is counted once, as its parents are
    // found once when it is settled.
    std::sort(seen, seen + within);
    const int distinct = static_cast<int>(std::unique(seen, seen + within) - seen);
    g.count[n] = static_cast<uint8_t>(distinct);
    g.exit_win[n] = win;
    g.exit_loss[n] = loss;
    if (distinct == 0) {
        // Every move leaves the table: the value is known now.
        if (win != 0) {
            g.value[n] = egbb_value_at(win);
        } else if (loss != CannotLose) {
            g.value[n] = egbb_value_at(loss);
        }
    }
}

// The nodes whose moves lead to the settled node n, each once.
int parents_of(const Generator& g, uint32_t n, uint32_t* out) {
    const int layer = static_cast<int>(n / (2 * g.size));
    const int side = static_cast<int>((n / g.size) & 1);
    EgbbBoard b;
    egbb_index_decode(*g.m, n % g.size, side, b);
    const int pawn = g.layers == 2 ? egbb_rules_en_passant_pawn(b) : -1;
    EgbbBoard parents[EgbbMaxParents];
    const int total = egbb_rules_parents(b, pawn, layer == 1, parents);
    int distinct = 0;
    const auto add = [&](uint32_t p) {
        if (std::find(out, out + distinct, p) == out + distinct) out[distinct++] = p;
    };
    for (int i = 0; i < total; ++i) {
        const uint32_t index = egbb_index_canonical(*g.m, parents[i]);
        add(g.node(0, parents[i].side, index));
        // The parent with an en passant right has every move the parent has.
        if (g.layers == 2 && egbb_rules_en_passant_pawn(parents[i]) >= 0) add(g.node(1, parents[i].side, index));
    }
    return distinct;
}

// While a level is settled, threads share the value and count arrays: every access goes through
// a relaxed atomic. Each write is decided by the level alone (a win is set to the same value by
// whichever thread gets there; a count reaches zero for exactly one thread), so the order of
// the threads never changes the table.
EgbbValue load_value(Generator& g, uint32_t n) {
    return std::atomic_ref<EgbbValue>(g.value[n]).load(std::memory_order_relaxed);
}

void store_value(Generator& g, uint32_t n, EgbbValue v) {
    std::atomic_ref<EgbbValue>(g.value[n]).store(v, std::memory_order_relaxed);
}

// Tells the parents of node n, settled at this level; returns the highest level it put a
// parent down for.
int settle(Generator& g, uint32_t n, int level) {
    uint32_t parents[2 * EgbbMaxParents];
    const int total = parents_of(g, n, parents);
    int last = 0;
    for (int i = 0; i < total; ++i) {
        const uint32_t p = parents[i];
        if (load_value(g, p) != ValueDraw) continue;  // settled already, or cannot stand
        if ((level & 1) == 0) {
            // A move into a loss: the parent wins, and no faster win is left to find.
            store_value(g, p, egbb_value_at(level + 1));
            last = std::max(last, level + 1);
            continue;
        }
        if (std::atomic_ref<uint8_t>(g.count[p]).fetch_sub(1, std::memory_order_relaxed) != 1) continue;
        if (g.exit_win[p] != 0 || g.exit_loss[p] == CannotLose) continue;
        const int loss = std::max(level + 1, static_cast<int>(g.exit_loss[p]));
        store_value(g, p, egbb_value_at(loss));
        last = std::max(last, loss);
    }
    return last;
}

// Runs work(begin, end) over slices of [0, nodes) on `workers` threads; returns the largest
// result.
template <typename Work>
int in_slices(uint32_t nodes, int workers, const Work& work) {
    std::vector<std::thread> pool;
    std::vector<int> results(static_cast<size_t>(workers), 0);
    const uint32_t slice = (nodes + static_cast<uint32_t>(workers) - 1) / static_cast<uint32_t>(workers);
    for (int w = 0; w < workers; ++w) {
        const uint32_t begin = std::min(nodes, slice * static_cast<uint32_t>(w));
        const uint32_t end = std::min(nodes, begin + slice);
        pool.emplace_back([&work, &results, w, begin, end] { results[static_cast<size_t>(w)] = work(begin, end); });
    }
    for (std::thread& t : pool) t.join();
    return *std::max_element(results.begin(), results.end());
}

}  // namespace

bool egbb_generate(int id, const EgbbTableSet& subtables, int threads, EgbbGenerateResult& result,
                   std::string& error) {
    Generator g;
    g.m = &egbb_material(id);
    g.subtables = &subtables;
    g.size = g.m->side_size;
    g.layers = has_en_passant_layer(*g.m) ? 2 : 1;
    const uint32_t nodes = 2 * g.size * static_cast<uint32_t>(g.layers);
    g.value.assign(nodes, ValueDraw);
    g.count.assign(nodes, 0);
    g.exit_win.assign(nodes, 0);
    g.exit_loss.assign(nodes, 0);

    // 1. Every node on its own.
    const int workers = std::max(1, threads);
    in_slices(nodes, workers, [&g](uint32_t begin, uint32_t end) {
        for (uint32_t n = begin; n < end; ++n) first_look(g, n);
        return 0;
    });
    if (g.missing.load() >= 0) {
        error = std::string(g.m->name) + " needs a sound table " + egbb_material(g.missing.load()).name;
        return false;
    }
    int last_level = 0;
    for (uint32_t n = 0; n < nodes; ++n) {
        if (egbb_value_decided(g.value[n])) last_level = std::max(last_level, egbb_value_distance(g.value[n]));
        if (g.exit_win[n] != 0 && g.value[n] == ValueDraw) last_level = std::max<int>(last_level, g.exit_win[n]);
    }

    // 2. Level by level: wins by a move out of the table join at their level, then every
    // position settled at this level tells its parents.
    for (int level = 0; level <= last_level; ++level) {
        if (level > MaxMateDistance) {
            error = std::string(g.m->name) + ": a mate longer than the table can hold";
            return false;
        }
        const EgbbValue at = egbb_value_at(level);
        if (level & 1) {
            for (uint32_t n = 0; n < nodes; ++n) {
                if (g.value[n] == ValueDraw && g.exit_win[n] == level) g.value[n] = at;
            }
        }
        const int reached = in_slices(nodes, workers, [&g, at, level](uint32_t begin, uint32_t end) {
            int last = 0;
            for (uint32_t n = begin; n < end; ++n) {
                if (load_value(g, n) == at) last = std::max(last, settle(g, n, level));
            }
            return last;
        });
        last_level = std::max(last_level, reached);
    }

    // 3. The other forms of each position take its value; the table is the first layer.
    result.values.assign(g.value.begin(), g.value.begin() + 2 * g.size);
    result.longest_win[0] = result.longest_win[1] = -1;
    for (uint32_t n = 0; n < 2 * g.size; ++n) {
        const int side = static_cast<int>(n / g.size);
        EgbbValue& v = result.values[n];
        if (v == ValueDuplicate) {
            EgbbBoard b;
            egbb_index_decode(*g.m, n % g.size, side, b);
            v = g.value[g.node(0, side, egbb_index_canonical(*g.m, b))];
        }
        if (egbb_value_decided(v) && (egbb_value_distance(v) & 1)) {
            result.longest_win[side] = std::max(result.longest_win[side], egbb_value_distance(v));
        }
    }
    return true;
}
