// A click on a converter button until its child process has been started, in process:
// the button's click signal, the dispatch, the handler, the command-line copy, the
// lookup and posix_spawn. Runs on Qt's offscreen platform with a stand-in Explorer.
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include "form1.hpp"
#include "velmora/menu/form1_block.hpp"
#include "velmora/core/process_posix.hpp"
#include "velmora/qt/program.hpp"

namespace fs = std::filesystem;

namespace {

struct Quiet final : velmora::core::ErrorReporter {
    virtual ~Quiet() = default;
    void ReportUntrapped(std::string_view m) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(m.size()), m.data());
        std::abort();
    }
};

void BM_ClickToChildStarted(benchmark::State& state) {
    std::string dir = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    ::mkdtemp(dir.data());
    fs::copy_file("/bin/true", fs::path(dir) / "Explorer");
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", dir.c_str(), 1);

    velmora::core::InstallChildReaper();
    velmora::qt::QtServices services;
    velmora::rt::ScopedServices installed(services);
    Quiet reporter;
    velmora::qt::Program program({{"Form1", velmora::menu::kForm1Id, velmora::menu::form1_block(),
                                   velmora::menu::form1_handlers()}},
                                 reporter, services);
    auto* button = static_cast<QPushButton*>(program.window().control(QStringLiteral("Command1")));
    for (auto _ : state) button->click();

    ::setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
}
BENCHMARK(BM_ClickToChildStarted)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
