// bitbase/egbb_five_codec.cpp: the five-men block code, a binary range coder over a model of
// neighbouring positions.
#include "bitbase/egbb_five_codec.h"

#include <algorithm>
#include <memory>
#include <new>
#include <thread>

namespace {

constexpr int ProbBits = 12;
constexpr uint32_t ProbOne = 1u << ProbBits;
static_assert(EgbbFiveCodecEven == ProbOne / 2);
constexpr int Adapt = 4;  // a probability moves 1/16 of the way to each decision
constexpr uint32_t Top = 1u << 24;

// Where each kind of decision keeps its probabilities.
constexpr int ResultNodes = 0;  // by side and five neighbours' results: 2 each
constexpr int SameNodes = ResultNodes + 2 * 4 * 4 * 4 * 4 * 4 * 2;  // distance equals the reference
constexpr int States = 5;
constexpr int Buckets = 8;
constexpr int SameUpNodes = SameNodes + 2 * 2 * States * Buckets;  // equals the row neighbour's instead
constexpr int SignNodes = SameUpNodes + 2 * 2 * Buckets;
constexpr int LengthNodes = SignNodes + 2 * 2 * States * Buckets;  // unary length of the difference
constexpr int LongestLength = 12;  // differences below 2^13
constexpr int BitNodes = LengthNodes + 2 * 2 * 2 * Buckets * 16;  // the bits below the leading one
constexpr int Near = 24;  // below it, a distance is coded whole, by its reference
constexpr int TreeNodes = BitNodes + 2 * 2 * 2 * 13 * 13;  // 8-bit trees by kind and reference
constexpr int TreeEscape = 255;  // and the distance's rest as a difference
constexpr int NodeCount = TreeNodes + 2 * 2 * Near * 256;
static_assert(NodeCount <= EgbbFiveCodecNodes, "the code's probabilities fit the file's room");

constexpr int result_of(EgbbSymbol s) {
    return s == 0 ? 0 : (s & 1) ? 1 : 2;
}

constexpr int bucket_of(int d) {
    return d <= 4 ? d : d <= 8 ? 5 : d <= 16 ? 6 : 7;
}

// The decisions of one block, for the coder to count, write or read. `in` is null when reading;
// `out` receives the symbols as decoded (a position that cannot stand as the one before it).
template <typename Coder>
bool walk(const EgbbFiveCodec& codec, int side, const EgbbSymbol* in, uint32_t count, EgbbSymbol* out,
          Coder& coder) {
    const uint32_t row = codec.row, plane = codec.plane;
    int last[3] = {0, 1, 0};
    for (uint32_t i = 0; i < count; ++i) {
        // A position that cannot stand takes whatever is cheapest: the likelier way at each
        // decision of the result, then the reference distance.
        // A win a conversion makes is as free; a draw one holds may be any draw or loss.
        const EgbbSymbol given = in != nullptr ? in[i] : EgbbSymbol{0};
        const bool free = given == EgbbFiveDontCare || given == EgbbFiveConvertsToWin;
        const bool not_won = given == EgbbFiveConvertsToDraw;
        const EgbbSymbol truth = free || not_won ? EgbbSymbol{0} : given;
        const int truth_result = result_of(truth);
        const int left = i > 0 ? result_of(out[i - 1]) : 3;
        const int up = row != 0 && i >= row ? result_of(out[i - row]) : 3;
        const int far = plane != 0 && i >= plane ? result_of(out[i - plane]) : 3;
        const int before = i > 1 ? result_of(out[i - 2]) : 3;
        const int up_left = row != 0 && i >= row + 1 ? result_of(out[i - row - 1]) : 3;
        const int up_right = row != 0 && i + 1 >= row ? result_of(out[i + 1 - row]) : 3;
        const int context =
            ResultNodes + 2 * (((((side * 4 + left) * 4 + up) * 4 + far) * 4 + before) * 4 + (up_left == up_right ? up_left : 3));
        int result = 0;
        if (coder.bit(context, free || not_won ? coder.likely(context) : truth_result != 0)) {
            result = coder.bit(context + 1, free ? coder.likely(context + 1) : not_won || truth_result == 2) ? 2 : 1;
        }
        if (result == 0) {
            out[i] = 0;
            continue;
        }
        const bool has_left = left == result, has_up = up == result;
        const int at_left = has_left ? egbb_symbol_distance(out[i - 1]) : 0;
        const int at_up = has_up ? egbb_symbol_distance(out[i - row]) : 0;
        const int state = has_left && has_up ? (at_left == at_up ? 0 : 1) : has_left ? 2 : has_up ? 3 : 4;
        const int reference = has_left ? at_left : has_up ? at_up : last[result];
        const int kind = side * 2 + result - 1;
        const int near = (kind * States + state) * Buckets + bucket_of(reference);
        const int truth_distance = free || not_won ? reference : egbb_symbol_distance(truth);
        int distance;
        if (coder.bit(SameNodes + near, truth_distance == reference)) {
            distance = reference;
        } else if (state == 1 && coder.bit(SameUpNodes + kind * Buckets + bucket_of(at_up), truth_distance == at_up)) {
            distance = at_up;
        } else {
            int base = reference;
            bool whole = false, escaped = false;
            if (reference < Near) {
                // Near the end of a conversion the distances themselves follow patterns (who
                // converts sets the parity, a capture at hand gives 1): each by its reference.
                const int tree = TreeNodes + (kind * Near + reference) * 256;
                const int value = std::min(truth_distance, TreeEscape);
                int node = 1;
                for (int k = 7; k >= 0; --k) node = node << 1 | (coder.bit(tree + node, (value >> k) & 1) ? 1 : 0);
                distance = node - 256;
                whole = distance != TreeEscape;
                escaped = !whole;
                base = TreeEscape;
            }
            if (!whole) {
                // Past the escape the rest counts from 1 (a distance of 255 is a rest of 1).
                const int d = escaped ? truth_distance - base + 1 : truth_distance - base;
                const bool negative = !escaped && coder.bit(SignNodes + near, d < 0);
                const uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d);
                int length = 0;
                while (magnitude >> (length + 1) != 0) ++length;
                int n = 0;
                const int lengths = LengthNodes + ((kind * 2 + (negative ? 1 : 0)) * Buckets + bucket_of(base)) * 16;
                while (coder.bit(lengths + std::min(n, 15), n < length)) {
                    if (++n > LongestLength) return false;
                }
                // Each bit by its place and the reference's parity: a distance's parity is often
                // set by who converts.
                uint32_t m = 1;
                const int bits = BitNodes + ((kind * 2 + (base & 1)) * 13 + n) * 13;
                for (int k = n - 1; k >= 0; --k) m = m << 1 | (coder.bit(bits + k, (magnitude >> k) & 1) ? 1u : 0u);
                distance = escaped    ? base + static_cast<int>(m) - 1
                           : negative ? base - static_cast<int>(m)
                                      : base + static_cast<int>(m);
            }
            if (distance < (result == 1 ? 1 : 0) || distance > EgbbFiveMaxDistance) return false;
        }
        out[i] = result == 1 ? egbb_symbol_of_win(distance) : egbb_symbol_of_loss(distance);
        last[result] = distance;
    }
    return true;
}

// Counts each decision; follows the probabilities as the encoder would, for the choices of the
// positions that cannot stand.
struct Counter {
    uint64_t* counts;  // zeros and ones of each decision, side by side
    uint16_t p[EgbbFiveCodecNodes];
    bool likely(int node) const { return p[node] < ProbOne / 2; }
    bool bit(int node, bool b) {
        ++counts[2 * node + (b ? 1 : 0)];
        uint16_t& q = p[node];
        q = static_cast<uint16_t>(b ? q - (q >> Adapt) : q + ((ProbOne - q) >> Adapt));
        return b;
    }
    bool fixed(bool b) { return b; }
};

struct Encoder {
    std::vector<uint8_t>& out;
    uint16_t p[EgbbFiveCodecNodes];
    uint64_t low = 0;
    uint32_t range = 0xFFFFFFFFu;
    uint8_t cache = 0;
    uint64_t pending = 1;  // bytes held back for a carry: the cache and the 0xFF after it

    void shift() {
        if (static_cast<uint32_t>(low) < 0xFF000000u || (low >> 32) != 0) {
            const uint8_t carry = static_cast<uint8_t>(low >> 32);
            uint8_t byte = cache;
            do {
                out.push_back(static_cast<uint8_t>(byte + carry));
                byte = 0xFF;
            } while (--pending != 0);
            cache = static_cast<uint8_t>(low >> 24);
        }
        ++pending;
        low = (low & 0x00FFFFFFu) << 8;
    }
    void normalise() {
        while (range < Top) {
            range <<= 8;
            shift();
        }
    }
    bool likely(int node) const { return p[node] < ProbOne / 2; }
    bool bit(int node, bool b) {
        uint16_t& q = p[node];
        const uint32_t bound = (range >> ProbBits) * q;
        if (!b) {
            range = bound;
            q = static_cast<uint16_t>(q + ((ProbOne - q) >> Adapt));
        } else {
            low += bound;
            range -= bound;
            q = static_cast<uint16_t>(q - (q >> Adapt));
        }
        normalise();
        return b;
    }
    bool fixed(bool b) {
        range >>= 1;
        if (b) low += range;
        normalise();
        return b;
    }
    void finish() {
        for (int i = 0; i < 5; ++i) shift();
    }
};

struct Decoder {
    const uint8_t* at;
    const uint8_t* end;
    uint16_t* p;  // EgbbFiveCodecNodes of them
    uint32_t range = 0xFFFFFFFFu;
    uint32_t code = 0;

    uint8_t next() { return at < end ? *at++ : 0; }
    bool likely(int) const { return false; }
    void start() {
        for (int i = 0; i < 5; ++i) code = code << 8 | next();
    }
    void normalise() {
        while (range < Top) {
            range <<= 8;
            code = code << 8 | next();
        }
    }
    bool bit(int node, bool) {
        uint16_t& q = p[node];
        const uint32_t bound = (range >> ProbBits) * q;
        bool b;
        if (code < bound) {
            range = bound;
            q = static_cast<uint16_t>(q + ((ProbOne - q) >> Adapt));
            b = false;
        } else {
            code -= bound;
            range -= bound;
            q = static_cast<uint16_t>(q - (q >> Adapt));
            b = true;
        }
        normalise();
        return b;
    }
    bool fixed(bool) {
        range >>= 1;
        const bool b = code >= range;
        if (b) code -= range;
        normalise();
        return b;
    }
};

}  // namespace

EgbbFiveCodec egbb_five_codec_of(const EgbbFiveMaterial& m) {
    EgbbFiveCodec codec{};
    // One place up in the index is one square back for the man (or run of alike men, or king pair)
    // before the last.
    codec.row = m.group_span[m.groups - 1];
    if (m.groups >= 2) codec.plane = codec.row * m.group_span[m.groups - 2];
    std::fill(std::begin(codec.start), std::end(codec.start), static_cast<uint16_t>(ProbOne / 2));
    return codec;
}

void egbb_five_codec_learn(EgbbFiveCodec& codec, const std::vector<EgbbSymbol>& symbols, uint32_t block_positions,
                           int threads) {
    egbb_five_codec_learn(codec, symbols.data(), symbols.size(), -1, block_positions, threads);
}

void egbb_five_codec_learn(EgbbFiveCodec& codec, const EgbbSymbol* symbols, uint64_t total, int side,
                           uint32_t block_positions, int threads) {
    const uint64_t side_size = total / 2;
    const uint64_t blocks = (total + block_positions - 1) / block_positions;
    const int workers = static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(static_cast<uint64_t>(std::max(1, threads)), blocks)));
    // Twice: the choices for positions that cannot stand follow the probabilities of the pass before.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::vector<uint64_t>> counts(static_cast<std::size_t>(workers),
                                                  std::vector<uint64_t>(2 * EgbbFiveCodecNodes, 0));
        std::vector<std::thread> pool;
        for (int w = 0; w < workers; ++w) {
            pool.emplace_back([&, w] {
                std::vector<EgbbSymbol> scratch(block_positions);
                Counter counter{counts[static_cast<std::size_t>(w)].data(), {}};
                for (uint64_t b = static_cast<uint64_t>(w); b < blocks; b += static_cast<uint64_t>(workers)) {
                    const uint64_t first = b * block_positions;
                    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(block_positions, total - first));
                    std::copy(std::begin(codec.start), std::end(codec.start), counter.p);
                    walk(codec, side >= 0 ? side : first >= side_size ? 1 : 0, symbols + first, count, scratch.data(),
                         counter);
                }
            });
        }
        for (std::thread& t : pool) t.join();
        for (int node = 0; node < EgbbFiveCodecNodes; ++node) {
            uint64_t zeros = 0, all = 0;
            for (const auto& c : counts) {
                zeros += c[2 * static_cast<std::size_t>(node)];
                all += c[2 * static_cast<std::size_t>(node)] + c[2 * static_cast<std::size_t>(node) + 1];
            }
            uint64_t p = all == 0 ? EgbbFiveCodecEven : (zeros * ProbOne + all / 2) / all;
            p = std::clamp<uint64_t>(p, 31, ProbOne - 31);
            codec.start[node] = static_cast<uint16_t>(p);
        }
    }
}

void egbb_five_codec_encode(const EgbbFiveCodec& codec, int side, const EgbbSymbol* symbols, uint32_t count,
                            std::vector<uint8_t>& out) {
    Encoder encoder{out, {}};
    std::copy(std::begin(codec.start), std::end(codec.start), encoder.p);
    std::vector<EgbbSymbol> scratch(count);
    walk(codec, side, symbols, count, scratch.data(), encoder);
    encoder.finish();
}

bool egbb_five_codec_decode(const EgbbFiveCodec& codec, int side, const uint8_t* data, std::size_t length,
                            uint32_t count, EgbbSymbol* out) {
    // The probabilities (64 KB) kept off the stack of a search thread that probes.
    thread_local std::unique_ptr<uint16_t[]> probabilities;
    if (!probabilities) probabilities.reset(new (std::nothrow) uint16_t[EgbbFiveCodecNodes]);
    if (!probabilities) return false;
    Decoder decoder{data, data + length, probabilities.get()};
    for (int node = 0; node < EgbbFiveCodecNodes; ++node) {
        const uint16_t p = codec.start[node];
        if (p == 0 || p >= ProbOne) return false;
        decoder.p[node] = p;
    }
    decoder.start();
    return walk(codec, side, static_cast<const EgbbSymbol*>(nullptr), count, out, decoder);
}
