// The Find Object dialog's filter on the large sample level (20,000 objects and more): how
// long one keystroke takes to narrow the rows, against the 50 ms within which a list feels
// as fast as typing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>

#include "bench_support.h"
#include "scene/scene_lists.h"
#include "shell/find_dialog.h"

namespace {

constexpr double kKeystrokeBudgetSeconds = 0.050;

FindRows& Rows() {
    static FindRows* rows = [] {
        auto* r = new FindRows;
        if (LoadHeadlessSampleLevel("find").loaded)
            FillFindRows(*r, FindableObjects());
        return r;
    }();
    return *rows;
}

// Typing a word letter by letter, then taking it back: ten filter changes.
void BM_TypeAndErase(benchmark::State& state) {
    FindRows& rows = Rows();
    if (rows.model.rowCount() == 0) {
        state.SkipWithError("the large sample did not load");
        return;
    }
    const QString word = "house";
    int shown = 0;
    for (auto _ : state) {
        for (int n = 1; n <= word.size(); ++n)
            FilterFindRows(rows, word.left(n));
        for (int n = static_cast<int>(word.size()) - 1; n >= 0; --n)
            FilterFindRows(rows, word.left(n));
        shown = rows.filter.rowCount();
    }
    state.counters["rows"] = rows.model.rowCount();
    state.counters["shown"] = shown;
}
BENCHMARK(BM_TypeAndErase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(
        argc, argv,
        [] { std::printf("Find Object's filter: one keystroke against a 50 ms budget\n"); },
        [](const RatioReporter& r) {
            if (const auto s = r.Seconds("BM_TypeAndErase")) {
                const double perKey = *s / 10.0;
                std::printf("rows %.0f: %.2f ms per keystroke, %.3f of the budget\n",
                            r.Counter("BM_TypeAndErase", "rows").value_or(0), perKey * 1000.0,
                            perKey / kKeystrokeBudgetSeconds);
            }
        });
}
