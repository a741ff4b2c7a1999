// The word check: the literal algorithm against the index, on a 5,000-word list (half ASCII,
// half CJK) and texts of 60 and 200 bytes of which one in ten holds a listed word.
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "ReferenceFilter.h"
#include "config/CSensitiveIndex.h"

namespace {

// The shared input for these benchmarks. The fixed seed makes each run with the same standard
// library use the same words and texts, so their figures can be compared.
struct Fixture {
    std::string list;
    std::vector<std::string> words;
    std::map<int, std::vector<std::string>> texts;

    Fixture() {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> letter('a', 'z'), len(3, 8), cjkLen(2, 4),
            cjk(0x4E00, 0x9FA5);
        // Writes the three-byte UTF-8 form, which is right for code points from 0x800 to 0xFFFF;
        // both ranges used here lie inside. 0x4E00 becomes E4 B8 80.
        auto utf8 = [](int cp) {
            std::string s;
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
            return s;
        };
        // The leading comma and the one after each word put every word between two commas, as in
        // ",abc,defg,".
        list = ",";
        for (int i = 0; i < 5000; ++i) {
            std::string w;
            if (i % 2 == 0) {
                for (int n = len(rng); n > 0; --n)
                    w += static_cast<char>(letter(rng));
            } else {
                for (int n = cjkLen(rng); n > 0; --n)
                    w += utf8(cjk(rng));
            }
            words.push_back(w);
            list += w + ",";
        }
        // Chat-like filler that holds no listed word by chance (upper-case letters, digits, kana),
        // with blanks and punctuation; one text in ten carries a listed word.
        std::uniform_int_distribution<int> upper('A', 'Z'), kana(0x3041, 0x3096);
        // The sizes are the map's keys and must match the Arg values of the benchmarks, since at()
        // throws for any other size.
        for (int size : {60, 200}) {
            auto& out = texts[size];
            for (int t = 0; t < 100; ++t) {
                std::string s;
                // Texts 0, 10, 20 and so on start with a listed word. The longest word is four CJK
                // characters, 12 bytes, so the cut at 60 bytes never reaches it.
                if (t % 10 == 0) s = words[static_cast<size_t>(rng()) % words.size()] + " ";
                while (s.size() < static_cast<size_t>(size)) {
                    int kind = static_cast<int>(rng() % 10);
                    if (kind < 6)
                        s += static_cast<char>(upper(rng));
                    else if (kind < 8)
                        s += ' ';
                    else if (kind < 9)
                        s += '!';
                    else
                        s += utf8(kana(rng));
                }
                // cut back to whole characters at or under the size
                while (s.size() > static_cast<size_t>(size))
                    s.pop_back();
                // A kana at the end is dropped whole, even one that fitted exactly: continuation
                // bytes go first, then the lead byte. The smaller texts therefore end up with 57
                // to 60 bytes.
                while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
                    s.pop_back();
                if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
                out.push_back(s);
            }
        }
    }
};

const Fixture& fixture() {
    // Built on the first call. The benchmarks call it before their timed loops, so building it is
    // not measured.
    static Fixture f;
    return f;
}

void BM_FilterReference(benchmark::State& state) {
    const auto& f = fixture();
    const auto& texts = f.texts.at(static_cast<int>(state.range(0)));
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += referenceContainsSensitive(f.list, texts[i++ % texts.size()]);
    }
    // About 0.1 when only the texts with a planted word match. BM_Filter reports the same counter,
    // so a clear difference means that the two algorithms disagree.
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(i);
}
BENCHMARK(BM_FilterReference)->Arg(60)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_Filter(benchmark::State& state) {
    const auto& f = fixture();
    const auto& texts = f.texts.at(static_cast<int>(state.range(0)));
    CSensitiveIndex index;
    // Built outside the loop, so only lookups are timed; BM_FilterBuild measures the building.
    index.build(f.list);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += index.contains(texts[i++ % texts.size()]);
    }
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(i);
}
BENCHMARK(BM_Filter)->Arg(60)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_FilterBuild(benchmark::State& state) {
    const auto& f = fixture();
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh index in each iteration puts its construction and destruction inside the
        // measured time too.
        CSensitiveIndex index;
        index.build(f.list);
        bytes = index.memoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["index_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FilterBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
