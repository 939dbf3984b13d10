/*
 * Divides a byte range into pieces and runs a task per piece across threads, falling back to the
 * calling thread for any thread that cannot be started.
 */
#include "checksum/parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace checksum {

std::vector<Piece> SplitEvenly(std::uint64_t size, std::size_t count) {
    count = std::max<std::size_t>(count, 1);
    const std::uint64_t length = size / count;
    std::vector<Piece> pieces(count);
    for (std::size_t i = 0; i < count; ++i) pieces[i] = {length * i, length};
    // Size 10 in 3 pieces gives {0,3}, {3,3} and {6,4}.
    pieces.back().length += size % count;
    return pieces;
}

unsigned RunPieces(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::vector<std::jthread> workers;
    std::vector<std::size_t> leftOver;
    for (std::size_t i = 1; i < count; ++i) {
        try {
            workers.reserve(count - 1);
            workers.emplace_back([&work, i] { work(i); });
        } catch (const std::system_error&) {
            leftOver.push_back(i);
        } catch (const std::bad_alloc&) {
            leftOver.push_back(i);
        }
    }
    if (count > 0) work(0);
    for (std::size_t i : leftOver) work(i);
    const auto threads = static_cast<unsigned>(1 + workers.size());
    // jthread joins when destroyed, so clearing waits for every worker; the lambdas hold work by
    // reference, which stays valid until then.
    workers.clear();  // joins
    return threads;
}

}  // namespace checksum
