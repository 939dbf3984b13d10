// A 1 MiB hex dump (about 3 MiB of text) pasted into the input box and calculated, from the
// click to the log entry, on the real window (offscreen platform).
//   QT_QPA_PLATFORM=offscreen build/bench/window_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QtTest>
#include <random>

#include "ui/CRC.h"
#include "vcl/line_edit.h"

namespace {

QString HexDump(std::size_t bytes) {
    std::mt19937_64 rng(7);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(static_cast<qsizetype>(bytes * 3));
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(rng() & 0xFF);
        if (i != 0) text += QLatin1Char(' ');
        text += QLatin1Char(kDigits[b >> 4]);
        text += QLatin1Char(kDigits[b & 0xF]);
    }
    return text;
}

// The program's window, shown.
struct ShownWindow {
    int argc = 1;
    char arg0[13] = "window_bench";
    char* argv[2] = {arg0, nullptr};
    vcl::TApplication app{argc, argv};
    ShownWindow() {
        ConfigureApplication(app);
        app.CreateForm(Form1);
        app.ShowMainForm();
    }
};

void BM_PastedHexDumpClickToLogEntry(benchmark::State& state) {
    ShownWindow window;
    const QString dump = HexDump(static_cast<std::size_t>(state.range(0)));
    auto* edit1 = dynamic_cast<vcl::detail::LineEdit*>(Form1->Edit1->Widget());
    auto* memo = qobject_cast<QPlainTextEdit*>(Form1->Memo1->Widget());
    double paintedSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::clipboard()->setText(dump);
        QTest::mouseClick(edit1, Qt::LeftButton);
        QTest::keyClick(edit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit1, Qt::Key_V, Qt::ControlModifier);
        memo->setPlainText(QStringLiteral("\n"));
        QCoreApplication::processEvents();
        // The click returns once the handler has written the results and the log entry (the
        // timed part); the events that follow lay out and repaint the window, counted apart.
        state.ResumeTiming();
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        state.PauseTiming();
        QElapsedTimer painting;
        painting.start();
        QCoreApplication::processEvents();
        paintedSeconds += painting.nsecsElapsed() / 1e9;
        state.ResumeTiming();
    }
    state.counters["repaint_ms"] = benchmark::Counter(paintedSeconds * 1000 / static_cast<double>(state.iterations()));
    if (Form1->Memo1->Text().size() < static_cast<std::size_t>(dump.size())) state.SkipWithError("no log entry");
}
BENCHMARK(BM_PastedHexDumpClickToLogEntry)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// One key typed into the input box while it holds the dump, until the box has been redrawn.
void BM_KeyIntoBoxHoldingHexDump(benchmark::State& state) {
    ShownWindow window;
    auto* edit1 = dynamic_cast<vcl::detail::LineEdit*>(Form1->Edit1->Widget());
    edit1->setText(HexDump(static_cast<std::size_t>(state.range(0))));
    QCoreApplication::processEvents();
    edit1->setFocus();
    edit1->end(false);
    for (auto _ : state) {
        QTest::keyClick(edit1, Qt::Key_A);
        QCoreApplication::processEvents();
        QTest::keyClick(edit1, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_KeyIntoBoxHoldingHexDump)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
