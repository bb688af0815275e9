// Reading and checking Form1's embedded description. The reader steps over picture
// bytes without touching them, so the cost follows the records, not the 3.7 MB.
#include <benchmark/benchmark.h>

#include "velmora/description/codec.hpp"
#include "velmora/menu/form1_block.hpp"

namespace {

void ReadForm1(benchmark::State& state) {
    auto block = velmora::menu::form1_block();
    for (auto _ : state) {
        auto d = velmora::desc::read(block);
        benchmark::DoNotOptimize(d);
    }
    state.counters["bytes"] = static_cast<double>(block.size());
}
BENCHMARK(ReadForm1)->Unit(benchmark::kMicrosecond);

// The same records with every picture cut to a few bytes: a read that scanned picture
// data would be far slower above than here.
void ReadForm1WithoutPictureBytes(benchmark::State& state) {
    auto d = velmora::desc::read(velmora::menu::form1_block());
    static const std::uint8_t tiny[] = {0x47, 0x49, 0x46, 0x38,
                                        0x39, 0x61};  // "GIF89a": a signature the writer accepts
    for (auto* r : [&] {
             std::vector<velmora::desc::Record*> all{&d.form};
             for (auto& c : d.children) all.push_back(&c);
             return all;
         }())
        for (auto& p : r->properties)
            if (auto* pic = std::get_if<velmora::desc::Picture>(&p.value)) pic->data = tiny;
    const auto block = velmora::desc::write(d);
    for (auto _ : state) {
        auto back = velmora::desc::read(block);
        benchmark::DoNotOptimize(back);
    }
    state.counters["bytes"] = static_cast<double>(block.size());
}
BENCHMARK(ReadForm1WithoutPictureBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
