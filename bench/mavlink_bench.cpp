// Checking MAVLink captures: the whole check (format, scanner, diagnosis, counting) on a clean
// capture and on one that is half garbage full of false start bytes claiming long lengths, read
// from a file in memory; a live UDP port on 127.0.0.1 fed one frame per datagram at a steady
// rate, every frame reported as a line, which must lose none; and the same captures written
// out for scripts/bench to time crc16sum on.
//   build/bench/mavlink_bench [--benchmark_filter=...]
//   build/bench/mavlink_bench --write DIR CLEAN_MIB GARBAGE_MIB
// --write puts the made-up dialect in DIR/bench.xml, the captures in DIR/clean.raw and
// DIR/garbage.raw, and says how many frames each holds.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "checksum/crc.h"
#include "mavlink/capture.h"
#include "mavlink/dialect.h"
#include "mavlink/live.h"
#include "mavlink/report.h"

namespace {

// A made-up dialect with the payload sizes of a typical telemetry stream (the public
// HEARTBEAT among them), extension fields included.
const char* const kDialect = R"(<?xml version="1.0"?>
<mavlink>
  <messages>
    <message id="0" name="HEARTBEAT">
      <field type="uint8_t" name="type"/><field type="uint8_t" name="autopilot"/><field type="uint8_t" name="base_mode"/>
      <field type="uint32_t" name="custom_mode"/><field type="uint8_t" name="system_status"/>
      <field type="uint8_t_mavlink_version" name="mavlink_version"/>
    </message>
    <message id="30" name="BENCH_ATTITUDE">
      <field type="uint32_t" name="time"/><field type="float" name="roll"/><field type="float" name="pitch"/>
      <field type="float" name="yaw"/><field type="float" name="roll_rate"/><field type="float" name="pitch_rate"/>
      <field type="float" name="yaw_rate"/>
    </message>
    <message id="33" name="BENCH_POSITION">
      <field type="uint32_t" name="time"/><field type="int32_t" name="lat"/><field type="int32_t" name="lon"/>
      <field type="int32_t" name="alt"/><field type="int32_t" name="relative_alt"/><field type="int16_t" name="vx"/>
      <field type="int16_t" name="vy"/><field type="int16_t" name="vz"/><field type="uint16_t" name="heading"/>
    </message>
    <message id="74" name="BENCH_HUD">
      <field type="float" name="airspeed"/><field type="float" name="groundspeed"/><field type="int16_t" name="heading"/>
      <field type="uint16_t" name="throttle"/><field type="float" name="alt"/><field type="float" name="climb"/>
    </message>
    <message id="65" name="BENCH_CHANNELS">
      <field type="uint32_t" name="time"/><field type="uint8_t" name="count"/><field type="uint16_t[18]" name="channels"/>
      <field type="uint8_t" name="rssi"/>
    </message>
    <message id="147" name="BENCH_BATTERY">
      <field type="int32_t" name="consumed"/><field type="int32_t" name="energy"/><field type="int16_t" name="temperature"/>
      <field type="uint16_t[10]" name="voltages"/><field type="int16_t" name="current"/><field type="uint8_t" name="id"/>
      <field type="uint8_t" name="function"/><field type="uint8_t" name="type"/><field type="int8_t" name="remaining"/>
      <extensions/>
      <field type="int32_t" name="time_remaining"/><field type="uint8_t" name="charge_state"/>
      <field type="uint16_t[4]" name="voltages_ext"/>
    </message>
    <message id="12345" name="BENCH_WIDE">
      <field type="uint64_t" name="time"/><field type="float[12]" name="values"/>
    </message>
  </messages>
</mavlink>
)";

// The dialect's messages, read as crc16sum reads them.
const mavlink::MessageTable& Table() {
    static const mavlink::MessageTable table = [] {
        const std::string path = "/tmp/mavlink_bench_dialect.xml";
        std::ofstream(path) << kDialect;
        mavlink::MessageTable t;
        mavlink::Problems problems;
        mavlink::ReadDialect({path}, t, problems);
        std::remove(path.c_str());
        return t;
    }();
    return table;
}

// One frame of a message chosen by `r`: mostly v2, some v1, some signed; payload bytes vary.
std::string Frame(std::mt19937_64& rng, std::uint8_t seq) {
    const auto& messages = Table().messages();
    const mavlink::MessageInfo& m = messages[rng() % messages.size()];
    const unsigned kind = rng() % 20;
    const bool v1 = kind == 0 && m.id < 256;
    const bool sign = kind == 1;
    std::string f;
    if (v1) {
        f = {'\xFE', static_cast<char>(m.maxLength), static_cast<char>(seq), 1, 1, static_cast<char>(m.id)};
    } else {
        f = {'\xFD', static_cast<char>(m.maxLength), static_cast<char>(sign ? 1 : 0), 0, static_cast<char>(seq), 1, 1,
             static_cast<char>(m.id), static_cast<char>(m.id >> 8), static_cast<char>(m.id >> 16)};
    }
    for (unsigned i = 0; i < m.maxLength; ++i) f += static_cast<char>(1 + rng() % 255);
    std::uint16_t crc = checksum::CrcUpdate(checksum::CrcInit, f.data() + 1, f.size() - 1);
    crc = checksum::CrcUpdate(crc, &m.crcExtra, 1);
    f += static_cast<char>(crc & 0xFF);
    f += static_cast<char>(crc >> 8);
    if (sign) f += std::string(13, '\x5A');
    return f;
}

// About `size` bytes of whole frames; with `garbage`, half of it garbage in runs of up to 200
// random bytes, each starting with a start byte that claims a long length.
struct Block {
    std::string bytes;
    std::uint64_t frames = 0;
};

Block MakeBlock(std::size_t size, bool garbage) {
    std::mt19937_64 rng(garbage ? 2 : 1);
    Block block;
    block.bytes.reserve(size + 512);
    std::uint8_t seq = 0;
    std::size_t garbageBytes = 0;
    while (block.bytes.size() < size) {
        if (garbage && garbageBytes * 2 < block.bytes.size()) {
            std::string run(1 + rng() % 200, '\0');
            for (auto& c : run) c = static_cast<char>(rng());
            run[0] = rng() % 2 ? '\xFD' : '\xFE';
            if (run.size() > 2) run[1] = static_cast<char>(200 + rng() % 56), run[2] = 0;
            garbageBytes += run.size();
            block.bytes += run;
        }
        block.bytes += Frame(rng, seq++);
        ++block.frames;
    }
    return block;
}

// As --quiet listens: to the problems only.
struct Counting : mavlink::CaptureListener {
    std::uint64_t events = 0;
    void OnEvent(const mavlink::Event&) override { ++events; }
    void OnAgreement(const mavlink::Agreement&) override {}
    void OnSummary(const mavlink::Summary&) override {}
    bool WantsGoodFrames() const override { return false; }
};

void Check(benchmark::State& state, bool garbage) {
    const Block block = MakeBlock(std::size_t{64} << 20, garbage);
    const int fd = memfd_create("capture", MFD_CLOEXEC);
    if (write(fd, block.bytes.data(), block.bytes.size()) != static_cast<ssize_t>(block.bytes.size()))
        return state.SkipWithError("cannot write the capture");
    mavlink::Summary summary;
    for (auto _ : state) {
        lseek(fd, 0, SEEK_SET);
        Counting listener;
        summary = mavlink::CheckCapture(fd, Table(), {}, listener);
    }
    close(fd);
    if (summary.ok != block.frames) state.SkipWithError("not every frame was found");
    state.counters["garbage_share"] = static_cast<double>(summary.garbageBytes) / static_cast<double>(block.bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.bytes.size()));
}
BENCHMARK_CAPTURE(Check, clean, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Check, heavy_garbage, true)->Unit(benchmark::kMillisecond);

// A listener that counts the good frames as they are reported, every one written as a line.
struct Lines : mavlink::CaptureListener {
    std::atomic<std::uint64_t> ok{0};
    std::string line;
    mavlink::Report report{mavlink::ReportStyle::Text, mavlink::ReportDetail::Everything, "udp:127.0.0.1:0", "udp:127.0.0.1:0",
                           [this](std::string_view text) { line.assign(text); }};
    void OnEvent(const mavlink::Event& e) override {
        report.OnEvent(e);
        if (const auto* f = std::get_if<mavlink::FrameEvent>(&e); f && f->scanned.status == mavlink::FrameStatus::Ok)
            ok.fetch_add(1, std::memory_order_relaxed);
    }
    void OnAgreement(const mavlink::Agreement&) override {}
    void OnSummary(const mavlink::Summary&) override {}
};

// A sender on 127.0.0.1 sends `frames` frames, one per datagram, at `rate` a second, on time
// (it catches up after a delay rather than slowing down), to a live UDP port being checked.
// Every frame must be reported; the kernel must drop none.
void LiveUdp(benchmark::State& state) {
    const auto rate = static_cast<std::uint64_t>(state.range(0));
    const std::uint64_t frames = rate * 2;
    std::mt19937_64 rng(3);
    std::vector<std::string> datagrams;
    for (unsigned seq = 0; seq < 256; ++seq) datagrams.push_back(Frame(rng, static_cast<std::uint8_t>(seq)));
    std::uint64_t received = 0, dropped = 0;
    double seconds = 0;
    for (auto _ : state) {
        const mavlink::Opened opened = mavlink::ListenUdp({mavlink::Transport::Udp, "127.0.0.1", "0"});
        if (!opened.descriptor) return state.SkipWithError(opened.error.c_str());
        const std::string& local = opened.local;
        const auto port = static_cast<std::uint16_t>(std::stoul(local.substr(local.rfind(':') + 1)));
        volatile std::sig_atomic_t stop = 0;
        mavlink::CheckOptions options;
        options.stop = &stop;
        Lines lines;
        mavlink::Summary summary;
        std::thread check([&] { summary = mavlink::CheckDatagrams(opened.descriptor->get(), Table(), options, lines); });

        const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        connect(sender, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < frames; ++i) {
            const auto due = start + std::chrono::nanoseconds(i * 1'000'000'000 / rate);
            while (std::chrono::steady_clock::now() < due) {
            }
            const std::string& d = datagrams[i & 0xFF];
            if (send(sender, d.data(), d.size(), 0) < 0) break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        close(sender);
        // What was sent is all there within a second, or lost.
        for (int wait = 0; wait < 100 && lines.ok.load() < frames; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = 1;
        check.join();
        received = lines.ok.load();
        dropped = summary.droppedDatagrams;
    }
    state.counters["sent_per_second"] = static_cast<double>(frames) / seconds;
    state.counters["frames_sent"] = static_cast<double>(frames);
    state.counters["frames_reported"] = static_cast<double>(received);
    state.counters["kernel_dropped"] = static_cast<double>(dropped);
    if (received != frames) state.SkipWithError("frames were lost");
}
BENCHMARK(LiveUdp)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Writes `mib` MiB of the block, over and over, to `path`; the frames written.
std::uint64_t WriteCapture(const std::string& path, std::uint64_t mib, bool garbage) {
    const Block block = MakeBlock(std::size_t{16} << 20, garbage);
    std::ofstream out(path, std::ios::binary);
    std::uint64_t frames = 0;
    for (std::uint64_t written = 0; written < (mib << 20); written += block.bytes.size()) {
        out.write(block.bytes.data(), static_cast<std::streamsize>(block.bytes.size()));
        frames += block.frames;
    }
    return out ? frames : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
        const std::string dir = argv[2];
        std::ofstream(dir + "/bench.xml") << kDialect;
        for (const bool garbage : {false, true}) {
            const std::string path = dir + (garbage ? "/garbage.raw" : "/clean.raw");
            const std::uint64_t frames = WriteCapture(path, std::stoull(argv[garbage ? 4 : 3]), garbage);
            if (frames == 0) return 1;
            std::printf("%s: %llu frames\n", path.c_str(), static_cast<unsigned long long>(frames));
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
