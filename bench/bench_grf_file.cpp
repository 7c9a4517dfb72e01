// Loading and saving a ~50 MB block file against reading and writing the same bytes plainly.
//
// The file has thousands of blocks and symbols, like a large level. Two ratios are printed:
// GrfFile::Load / plain read, and GrfFile::Save / plain write. Save writes through a
// temporary file that is flushed to disk before the rename, so its baseline is a plain
// write flushed the same way; the ratio to a write without the flush is printed too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fixtures/grf_builder.h"
#include "levelfiles/grf_file.h"

// Times loading and saving through GrfFile next to plain reads and writes of equally many bytes.
// All five benchmarks rest on FileBytes: its first call builds the file image in memory and also
// writes it out as level.grf, which the read, load and save benchmarks open by path, while the
// plain writes take the bytes from memory. Every file lies in one folder per process. main forms
// the ratios from the reporter's figures and removes that folder when the run succeeds.
static constexpr int kBlocks = 6000;
static constexpr int kExtraSymbols = 4000;

// Made once, on the first call. The process id in the name keeps two runs at the same time from
// overwriting each other's files.
static const std::string& Folder() {
    static const std::string folder = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("bench_grf_file_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

static std::string PathOf(const char* name) {
    return Folder() + "/" + name;
}

// Later calls return the same vector, so only the first one pays for the build. Callers that open
// level.grf by path depend on this having run before, as the file on disk is a side effect of the
// initializer.
static const std::vector<uint8_t>& FileBytes() {
    static const std::vector<uint8_t> bytes = [] {
        GrfBuilder b;
        uint32_t seed = 1;
        // 7919 leaves 9 modulo 14, and 9 shares no factor with 14, so each run of 14 blocks takes
        // every size once in a scattered order. Block 0 gets 2048 bytes, block 1 gets 2048 + 9 *
        // 1024 = 11264, and block 2 gets 2048 + 4 * 1024 = 6144.
        for (int i = 0; i < kBlocks; ++i) {
            // Payloads of 2 to 15 KiB, about 8.5 KiB on average.
            const size_t size = 2048 + (static_cast<size_t>(i) * 7919 % 14) * 1024;
            std::vector<uint8_t> payload(size);
            for (uint8_t& byte : payload) {
                // A linear congruential step that wraps at 32 bits. The fixed starting seed makes
                // the payloads the same in every run, and the byte comes from bits 16 to 23
                // because the lowest bits of such a generator repeat after short periods. The
                // first byte is 1103527590 >> 16 = 16838, cut to 198.
                seed = seed * 1103515245u + 12345u;
                byte = static_cast<uint8_t>(seed >> 16);
            }
            b.AddNamedBlock(i % 3 == 0 ? 4 : 7, "block_" + std::to_string(i), std::move(payload));
        }
        for (int i = 0; i < kExtraSymbols; ++i)
            b.AddSymbol("texture_" + std::to_string(i) + ".bmp");
        std::vector<uint8_t> out = b.Build();
        std::FILE* f = std::fopen(PathOf("level.grf").c_str(), "wb");
        // The result of fclose counts too, since buffered bytes may fail to reach the file only
        // then. A failure is just reported here, and the image in memory is returned all the same.
        if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0)
            std::fprintf(stderr, "cannot write the benchmark file\n");
        return out;
    }();
    return bytes;
}

static bool PlainWrite(const std::string& path, const std::vector<uint8_t>& bytes, bool flush) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    // write may take fewer bytes than offered, so the loop goes on from where the last call
    // stopped. An error or a zero result ends it, and the byte count below then tells that the
    // file is short.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == bytes.size();
    if (flush)
        ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

static void BM_PlainRead(benchmark::State& state) {
    // Asking for the size before the loop also makes sure that level.grf is built and written
    // outside the timing.
    const size_t size = FileBytes().size();
    for (auto _ : state) {
        std::FILE* f = std::fopen(PathOf("level.grf").c_str(), "rb");
        // Allocated and zero-filled anew in each iteration, so the baseline includes the cost of
        // getting a buffer as well as the read itself.
        std::vector<uint8_t> bytes(size);
        const size_t n = f ? std::fread(bytes.data(), 1, size, f) : 0;
        if (f)
            std::fclose(f);
        if (n != size)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

static void BM_GrfLoad(benchmark::State& state) {
    const size_t size = FileBytes().size();
    for (auto _ : state) {
        // A new object per iteration, so no load starts from an already filled one; its
        // destruction at the end of the body is timed as well.
        GrfFile grf;
        if (!grf.Load(PathOf("level.grf")))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(grf.BlockCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

static void BM_PlainWriteFlushed(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = FileBytes();
    for (auto _ : state)
        if (!PlainWrite(PathOf("plain.grf"), bytes, true))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

static void BM_PlainWriteUnflushed(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = FileBytes();
    for (auto _ : state)
        if (!PlainWrite(PathOf("plain.grf"), bytes, false))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

static void BM_GrfSave(benchmark::State& state) {
    GrfFile grf;
    // Loaded once, outside the timing, so that the loop measures saving alone. level.grf must
    // exist by now, because this function calls FileBytes only after the loop, for the byte count.
    if (!grf.Load(PathOf("level.grf"))) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state)
        if (!grf.Save(PathOf("saved.grf")))
            state.SkipWithError("save failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes().size()));
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrfLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteFlushed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteUnflushed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrfSave)->Unit(benchmark::kMillisecond);

static void PrintRatio(const RatioReporter& r, const char* label, const char* name,
                       const char* base) {
    // Ratio may come back empty, for example when a filter left one of the two benchmarks out; no
    // line is printed then.
    if (const auto ratio = r.Ratio(name, base))
        std::printf("%s: %.2f (%s / %s)\n", label, *ratio, name, base);
}

int main(int argc, char** argv) {
    const auto before = [] {
        std::printf("block file: %zu bytes, %d blocks, %d symbols, in %s\n", FileBytes().size(),
                    kBlocks, kBlocks + kExtraSymbols, Folder().c_str());
    };
    const int status = RunBenchmarksWithRatios(argc, argv, before, [](const RatioReporter& r) {
        PrintRatio(r, "load ratio (target <= 1.3)", "BM_GrfLoad", "BM_PlainRead");
        PrintRatio(r, "save ratio (target <= 1.3)", "BM_GrfSave", "BM_PlainWriteFlushed");
        PrintRatio(r, "save ratio to a write left in the page cache", "BM_GrfSave",
                   "BM_PlainWriteUnflushed");
    });
    // After a failed run the folder and its files stay where they are.
    if (status == 0)
        std::filesystem::remove_all(Folder());
    return status;
}
