#pragma once

// Independent pieces of one job run on a few threads at once, for work that
// is CPU-bound per piece (decoding many files) and whose pieces share
// nothing. The caller's thread takes part and every thread is joined before
// the call returns, so nothing outlives it.

#include <cstddef>
#include <functional>

namespace quenby {

// Calls work(i) once for each i in [0, count), on up to `threads` threads
// (the caller's among them; 0 or 1 runs everything on the caller's). The
// order in which pieces run is unspecified: each piece writes only its own
// result. When pieces throw, the rest still run and the exception of the
// lowest such i is rethrown after all have finished. Thread-safe if `work` is.
void forEachPieceInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work);

// A thread count for such work: `wanted`, at most the machine's cores less
// one (never below 1).
size_t parallelPieceThreads(size_t wanted);

}  // namespace quenby
