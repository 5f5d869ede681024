// tests/unit/bitbase/deep/bitbase_deep_check.cpp:
// "bitbase_deep_check DIR [--every N] [--en-passant] [MATERIAL ...]" checks every stored position
// of every table in DIR against its legal moves (as the unit tests do for a sample; the five-men
// tables present too), then measures probes per second. Minutes of work, hours with many
// five-men tables: `make bitbases-check`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bitbase/egbb_api.h"
#include "bitbase/egbb_file.h"
#include "bitbase/egbb_five_file.h"
#include "bitbase/egbb_five_material.h"
#include "bitbase/egbb_material.h"
#include "protocol/uci.h"
#include "table_check.h"

namespace {

// The steady clock never steps back, so a change of the system time during a run of minutes cannot
// spoil a duration.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Probes of random legal positions of the loaded tables with `size` men, on one thread: the
// first round over the positions (cold: five-men blocks read from the files) and the rounds after.
void measure_probes(const std::vector<std::string>& materials, size_t size) {
    std::mt19937 random(1);
    struct Args {
        int side, wk, bk, p[3], s[3];
    };
    std::vector<Args> probes;
    for (const std::string& material : materials) {
        std::vector<TestMan> men;
        for (Piece p : test_material_pieces(material)) men.push_back({p, 0});
        std::sort(men.begin(), men.end(), [](const TestMan& a, const TestMan& b) {
            return piece_is_king(a.piece) > piece_is_king(b.piece);
        });
        if (men.size() != size) continue;
        if (piece_colour(men[0].piece) != White) std::swap(men[0], men[1]);
        const size_t wanted = probes.size() + 20000;
        while (probes.size() < wanted) {
            for (TestMan& m : men) m.square = static_cast<int>(random() % 64);
            const int side = static_cast<int>(random() % 2);
            bool clash = false;
            for (size_t i = 0; i < men.size(); ++i) {
                for (size_t j = 0; j < i; ++j) clash = clash || men[i].square == men[j].square;
            }
            if (clash || !test_position_legal(men.data(), static_cast<int>(size), side)) continue;
            Args a{side, men[0].square, men[1].square, {0, 0, 0}, {0, 0, 0}};
            for (size_t i = 0; i + 2 < size; ++i) {
                a.p[i] = test_library_code(men[static_cast<size_t>(2 + i)].piece);
                a.s[i] = men[static_cast<size_t>(2 + i)].square;
            }
            probes.push_back(a);
        }
    }
    if (probes.empty()) return;
    long long sum = 0, count = 0;
    const auto cold = std::chrono::steady_clock::now();
    for (const Args& a : probes) sum += probe_egbb_5men(a.side, a.wk, a.bk, a.p[0], a.s[0], a.p[1], a.s[1], a.p[2], a.s[2]);
    std::printf("%zu men, first round: %.2f million probes a second on one thread (%zu probes)\n", size,
                static_cast<double>(probes.size()) / seconds_since(cold) / 1e6, probes.size());
    const auto start = std::chrono::steady_clock::now();
    while (seconds_since(start) < 2.0) {
        for (const Args& a : probes) {
            sum += probe_egbb_5men(a.side, a.wk, a.bk, a.p[0], a.s[0], a.p[1], a.s[1], a.p[2], a.s[2]);
        }
        count += static_cast<long long>(probes.size());
    }
    std::printf("%zu men: %.2f million probes a second on one thread (%lld probes of random legal positions, sum %lld)\n",
                size, static_cast<double>(count) / seconds_since(start) / 1e6, count, sum);
    // Warm: a few thousand positions, their blocks all in the cache, as a search's probes mostly are.
    const size_t few = std::min<size_t>(probes.size(), 4096);
    count = 0;
    const auto warm = std::chrono::steady_clock::now();
    while (seconds_since(warm) < 2.0) {
        for (size_t i = 0; i < few; ++i) {
            const Args& a = probes[i * (probes.size() / few)];
            sum += probe_egbb_5men(a.side, a.wk, a.bk, a.p[0], a.s[0], a.p[1], a.s[1], a.p[2], a.s[2]);
        }
        count += static_cast<long long>(few);
    }
    std::printf("%zu men, warm: %.2f million probes a second on one thread (%zu positions again and again, sum %lld)\n",
                size, static_cast<double>(count) / seconds_since(warm) / 1e6, few, sum);
}

// Positions where the side to move can make a double step that an enemy pawn beside it could
// answer en passant: "--en-passant" checks only those.
bool double_step_into_en_passant(const TestMan* men, int count, int side) {
    for (int i = 0; i < count; ++i) {
        if (!piece_is_pawn(men[i].piece) || piece_colour(men[i].piece) != side) continue;
        const int from = men[i].square;
        if ((from >> 3) != (side == White ? 1 : 6)) continue;
        const int step = side == White ? 8 : -8;
        bool free = true, enemy = false;
        for (int j = 0; j < count; ++j) {
            const int s = men[j].square;
            if (s == from + step || s == from + 2 * step) free = false;
            const int to = from + 2 * step;
            if (piece_is_pawn(men[j].piece) && piece_colour(men[j].piece) != side && (s >> 3) == (to >> 3) &&
                ((s & 7) - (to & 7) == 1 || (to & 7) - (s & 7) == 1)) {
                enemy = true;
            }
        }
        if (free && enemy) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bitbase_deep_check DIR [--every N] [--en-passant] [MATERIAL ...]\n");
        return 2;
    }
    engine_init();
    std::string directory = argv[1];
    if (directory.back() != '/') directory += '/';
    // A cache of 1 GB: the warm probes of the five-men tables then find every block they read.
    const int loaded = load_egbb_5men(directory.data(), 1 << 30, 0);
    std::printf("%d tables loaded from %s\n", loaded, directory.c_str());
    if (loaded == 0) {
        std::fprintf(stderr, "bitbase_deep_check: no tables in %s (make bitbases writes them)\n", directory.c_str());
        return 2;
    }
    std::vector<std::string> materials;
    uint64_t every = 1;  // "--every N": each N-th position only, for a quicker look at big tables
    PositionFilter keep;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--en-passant") {
            keep = double_step_into_en_passant;
            continue;
        }
        if (std::string(argv[i]) == "--every" && i + 1 < argc) {
            every = std::max<uint64_t>(1, std::strtoull(argv[++i], nullptr, 10));
            continue;
        }
        materials.push_back(argv[i]);
    }
    if (materials.empty()) {
        for (int id = 0; id < EgbbMaterialCount; ++id) materials.push_back(egbb_material(id).name);
        // The five-men tables present (there is no need to make all 110 to check some).
        for (int id = 0; id < EgbbFiveCount; ++id) {
            const EgbbFiveMaterial& m = egbb_five_material(id);
            if (egbb_regular_file(directory + egbb_five_file_name(m))) materials.push_back(m.name);
        }
    }
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 6);
    uint64_t faults = 0, positions = 0;
    const auto all = std::chrono::steady_clock::now();
    for (const std::string& material : materials) {
        const auto start = std::chrono::steady_clock::now();
        const TableCheck check = table_check(material, every, threads, keep);
        positions += check.positions;
        faults += check.faults;
        std::printf("%-5s %10llu positions, %llu faults, longest win %d plies with White to move, %d with Black, %.1f s%s%s\n",
                    material.c_str(), static_cast<unsigned long long>(check.positions),
                    static_cast<unsigned long long>(check.faults), check.longest[0], check.longest[1],
                    seconds_since(start), check.faults ? "; first: " : "", check.first_fault.c_str());
        std::fflush(stdout);
    }
    std::printf("%llu positions checked, %llu faults, %.0f s\n", static_cast<unsigned long long>(positions),
                static_cast<unsigned long long>(faults), seconds_since(all));
    measure_probes(materials, 4);
    measure_probes(materials, 5);
    return faults == 0 ? 0 : 1;
}
