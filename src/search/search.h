// search/search.h: the full-width, quiescence and root searches of one search thread.
// Every routine works on the calling thread's own position copy and tables; a running search
// is left only by the abort that search_poll throws and search_iterate catches.
#pragma once

#include <cstdint>

#include "board/types.h"

struct SearchThread;

// A move as the board encodes it (16 bits); a principal variation is a 0-terminated array.
using SearchMove = Move;

// Longest principal variation a node keeps for its child, terminator included.
constexpr int PvBufferSize = 256;

// Deepest height the searches reach; a node at this height is scored statically.
constexpr int MaxHeight = 255;

// The whole search of one thread: iterative deepening from depth 1 to 63 on its own copy of
// the game position and root list. Returns when the iterations end or the thread is aborted;
// the finished lines stay in the thread's best-line records.
void search_iterate(SearchThread& thread);

// Records the thread's best line of the line index in progress and prints it when it passes the
// report filter (the report lock is held while the shared line table is written and printed).
void search_update_best(SearchThread& thread);

// Refreshes elapsed time, speed and processor load of the thread's current-search record.
void search_update_current(SearchThread& thread);

// Before each root move: on thread 0, after the first second, "info currmove ...".
void search_update_root(SearchThread& thread);

// Orders the thread's root list before the first iteration.
void search_prepare(Position& pos, SearchThread& thread);

// Searches every move of the thread's root list once at the given depth; returns the best value.
int search_root(Position& pos, int alpha, int beta, int depth, bool first, SearchThread& thread);

// Fail-soft principal-variation search below the root. depth is the remaining depth in plies,
// height the plies from the root, node_type NodePV / NodeCut / NodeAll, extended true when the
// move that led here received the capture extension. pv receives the best line (0-terminated).
int search_full(Position& pos, int alpha, int beta, int depth, int height, SearchMove* pv,
                int node_type, bool extended, SearchThread& thread);

// The search that confirms a null-move cut-off: every move, no table, no pruning.
// best_move receives the move that raised alpha (0 if none).
int search_verify(Position& pos, int alpha, int beta, int depth, int height, SearchMove* pv,
                  SearchMove trans_move, SearchMove& best_move, SearchThread& thread);

// Quiescence search: captures, promotions, near-horizon quiet checks and all evasions.
// check_limit: quiet checks are generated while qdepth is at least this value.
int search_quiesce(Position& pos, int alpha, int beta, int qdepth, int height, SearchMove* pv,
                   int check_limit, SearchThread& thread);

// The first steps of every node: count it, poll every PollInterval nodes (which may abort),
// empty pv and raise the selective depth.
void search_node_enter(int height, SearchMove* pv, SearchThread& thread);

// Fifty-move and repetition draws.
bool search_node_is_rule_draw(const Position& pos);

// Whether a node may be probed at all: a library is loaded and the position carries no en
// passant or castling right (the probe passes none, so it would answer for another position).
bool search_node_may_probe(const Position& pos);

// Whether a node is small enough to be probed wherever it stands: at most four men, probed
// from memory, so that no pruning or null move sits between the root and an exact value.
bool search_node_probed_everywhere(const Position& pos);

// The bitbase probing rule of both searches (the full-width search passes its iteration depth,
// the quiescence search quiescence = true): whether this node asks the tables.
bool search_bitbase_should_probe(const Position& pos, int height, int iteration_depth, bool quiescence);

// The bitbase probe of a node that may be probed: true with the node's value (a mate at once
// scores -30000 + height, other results come nearer the root by 40 a ply).
bool search_node_bitbase_value(const Position& pos, int height, int& value, SearchThread& thread);

// With at most four men: the recognised dead draws.
bool search_node_is_recognised_draw(const Position& pos, SearchThread& thread);

// Mate-distance pruning: narrows the window; true (with the score in value) when the window
// closes.
bool search_mate_distance_prune(const Position& pos, int height, int& alpha, int& beta, int& value);

// Depth of the child of a move: depth when the move is extended, else depth - 1.
// capture_extension is set when the extension was the capture extension.
int search_new_depth(int depth, SearchMove move, Position& pos, bool single_reply, bool in_pv,
                     bool extended, bool& capture_extension);

// True when the move (not yet made) pushes a pawn that no pawn can stop or block any more.
bool search_is_passed_push(const Position& pos, SearchMove move);

// pv = move followed by the child's line, cut to fit a PvBufferSize buffer.
void search_pv_join(SearchMove* pv, SearchMove move, const SearchMove* child);
