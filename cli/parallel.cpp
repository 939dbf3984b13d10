#include "cli/parallel.h"

#include <pthread.h>

#include <algorithm>

namespace crc16sum {
namespace {

// A thread that reads a piece needs little stack; the default (the stack limit, often 8 MiB)
// would be reserved for each, and under a limit on address space would keep threads from
// starting that could have run.
constexpr std::size_t kThreadStack = std::size_t{256} << 10;

struct Worker {
    PieceWork* work = nullptr;
    std::size_t piece = 0;
    pthread_t thread{};
    bool started = false;
    bool done = false;  // by its own thread
};

extern "C" void* RunWorker(void* argument) {
    Worker& w = *static_cast<Worker*>(argument);
    w.done = w.work->Do(w.piece, true);
    return nullptr;
}

}  // namespace

std::vector<Piece> SplitForThreads(std::uint64_t size, unsigned maxThreads) {
    const auto count =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(size / kMinimumPiece, 1, std::max(1U, maxThreads)));
    const std::uint64_t length = size / count;
    std::vector<Piece> pieces(count);
    for (std::size_t i = 0; i < count; ++i) pieces[i] = {length * i, length};
    pieces.back().length += size % count;
    return pieces;
}

unsigned RunPieces(std::size_t count, PieceWork& work) {
    if (count == 0) return 1;
    // Threads are started with pthread_create, whose refusal is an error code: a thread that
    // cannot start throws nothing, which where memory is short might not be possible.
    std::vector<Worker> workers(count);
    pthread_attr_t attributes;
    const bool haveAttributes = pthread_attr_init(&attributes) == 0;
    if (haveAttributes) pthread_attr_setstacksize(&attributes, kThreadStack);
    for (std::size_t i = 1; i < count; ++i) {
        workers[i].work = &work;
        workers[i].piece = i;
        workers[i].started =
            pthread_create(&workers[i].thread, haveAttributes ? &attributes : nullptr, RunWorker, &workers[i]) == 0;
        // Once one thread has been refused, the next would be too: none is tried.
        if (!workers[i].started) break;
    }
    if (haveAttributes) pthread_attr_destroy(&attributes);

    work.Do(0, false);
    for (std::size_t i = 1; i < count; ++i)
        if (!workers[i].started) work.Do(i, false);
    unsigned threads = 1;
    for (std::size_t i = 1; i < count; ++i) {
        if (!workers[i].started) continue;
        pthread_join(workers[i].thread, nullptr);
        if (workers[i].done) ++threads;
        else work.Do(i, false);
    }
    return threads;
}

}  // namespace crc16sum
