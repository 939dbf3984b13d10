#include "cli/parallel.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

namespace crc16sum {
namespace {

// Below this a second thread costs more than it saves.
constexpr std::uint64_t kMinimumPiece = std::uint64_t{16} << 20;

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

unsigned RunPieces(std::size_t count, const std::function<bool(std::size_t)>& work) {
    std::vector<char> doneByItsThread(count, 0);
    std::vector<std::size_t> onThreads, onCaller;
    onThreads.reserve(count);
    onCaller.reserve(count);
    {
        std::vector<std::jthread> workers;
        workers.reserve(count);
        for (std::size_t i = 1; i < count; ++i) {
            // Once one thread has been refused, the next would be too: none is tried.
            if (onCaller.empty()) {
                try {
                    workers.emplace_back([&work, &doneByItsThread, i] { doneByItsThread[i] = work(i); });
                    onThreads.push_back(i);
                    continue;
                } catch (const std::system_error&) {
                } catch (const std::bad_alloc&) {
                }
            }
            onCaller.push_back(i);
        }
        if (count > 0) work(0);
        for (std::size_t i : onCaller) work(i);
    }  // joins
    unsigned threads = 1;
    for (std::size_t i : onThreads) {
        if (doneByItsThread[i]) ++threads;
        else work(i);
    }
    return threads;
}

}  // namespace crc16sum
