// Texel decoding speed against copying the same bytes: 8-bit texels, 16-bit texels with
// their normal map, and the transparency fill. Prints each as MB/s of stored texels and as a
// ratio to memcpy of those bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "levelfiles/texel_decode.h"

namespace {

// Runs the decoder over one shared set of pseudo-random texels and a plain copy over buffers of
// equal stored size. Each benchmark reports its rate in stored bytes, whatever the size of the
// decoded output, so a decode and its copy can be divided directly. PrintRatios then pairs them by
// benchmark name, so renaming a benchmark means changing its entry there too.
constexpr int kSide = 256;
constexpr int kTexels = kSide * kSide;

struct Inputs {
    std::vector<uint8_t> palette = std::vector<uint8_t>(4 * 256);
    std::vector<uint8_t> texels8 = std::vector<uint8_t>(kTexels);
    std::vector<uint8_t> texels16 = std::vector<uint8_t>(2 * kTexels);
    Inputs() {
        // The fixed seed gives the same bytes on each run, so timings from different runs compare
        // like with like.
        uint32_t x = 12345;
        auto next = [&x] {
            x = x * 214013u + 2531011u;
            return (x >> 16) & 0x7FFF;
        };
        for (auto& b : palette)
            b = static_cast<uint8_t>(next());
        for (auto& b : texels8)
            b = static_cast<uint8_t>(next());
        for (int i = 0; i < kTexels; ++i) {
            // next() yields 15 bits, so the top bit of a 16-bit texel is always clear; 0x1234 is
            // stored as 0x34, 0x12, low byte first.
            const uint32_t v = next() & 0xFFFF;
            texels16[2 * i] = static_cast<uint8_t>(v);
            texels16[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
};

const Inputs& In() {
    // Built on the first call and const from then on, so the benchmarks all read the same bytes.
    static const Inputs inputs;
    return inputs;
}

void Memcpy(benchmark::State& state, size_t bytes) {
    std::vector<uint8_t> src(bytes, 1);
    std::vector<uint8_t> dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        // Together with the clobber, this keeps the compiler from dropping a copy whose result is
        // never read.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_Memcpy8(benchmark::State& state) {
    Memcpy(state, kTexels);
}
void BM_Memcpy16(benchmark::State& state) {
    Memcpy(state, 2 * kTexels);
}

void BM_Decode8(benchmark::State& state) {
    std::vector<uint8_t> rgba(4 * kTexels);
    for (auto _ : state) {
        bool ok = DecodeTexels(In().texels8, kSide, kSide, 8, In().palette, 256, true, rgba, {});
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    // Counts the 65536 bytes read, not the 262144 of RGBA written, to match BM_Memcpy8.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTexels);
}

void BM_Decode16WithNormals(benchmark::State& state) {
    std::vector<uint8_t> rgba(4 * kTexels);
    std::vector<uint8_t> normals(4 * kTexels);
    // The palette index of a 16-bit texel is 0-63: every texel decodes.
    for (auto _ : state) {
        bool ok =
            DecodeTexels(In().texels16, kSide, kSide, 16, In().palette, 64, false, rgba, normals);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kTexels);
}

void BM_Decode8Transparent(benchmark::State& state) {
    std::vector<uint8_t> rgba(4 * kTexels);
    for (auto _ : state) {
        // Decoded afresh in each iteration so that the fill gets newly decoded texels; the figure
        // therefore covers both steps.
        DecodeTexels(In().texels8, kSide, kSide, 8, In().palette, 256, true, rgba, {});
        FillTransparentTexels(rgba, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTexels);
}

BENCHMARK(BM_Memcpy8);
BENCHMARK(BM_Decode8);
BENCHMARK(BM_Decode8Transparent);
BENCHMARK(BM_Memcpy16);
BENCHMARK(BM_Decode16WithNormals);

// Each decode against memcpy of the same stored bytes, as rates of bytes per second.
void PrintRatios(const RatioReporter& r) {
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_Decode8", "BM_Memcpy8"},
        {"BM_Decode8Transparent", "BM_Memcpy8"},
        {"BM_Decode16WithNormals", "BM_Memcpy16"},
    };
    std::printf("\nTexel decode against memcpy of the same stored bytes (%dx%d texels):\n", kSide,
                kSide);
    for (auto [decode, copy] : pairs) {
        const auto d = r.Counter(decode, "bytes_per_second");
        const auto c = r.Counter(copy, "bytes_per_second");
        // A benchmark left out by a command-line filter has no counter, so its pair is skipped;
        // the last test avoids a zero copy rate.
        if (!d || !c || *c <= 0)
            continue;
        // Copy rate over decode rate: 8000 MB/s against 2000 MB/s prints "1 : 4.0", the decode
        // taking four times as long.
        std::printf("  %-24s %9.1f MB/s   memcpy %9.1f MB/s   ratio 1 : %.1f\n", decode, *d / 1e6,
                    *c / 1e6, *c / *d);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, nullptr, PrintRatios);
}
