#pragma once
// Splitting a range of independent work across threads.
//
// Every kernel that uses this produces the same bits with any thread count:
// the chunks only partition work whose per-element arithmetic does not depend
// on the partition. Threads are started per call (operations run for
// milliseconds to seconds, so the start-up cost does not matter) and joined
// before the call returns.

#include <cstdint>
#include <functional>

namespace qelp {

// Thread count the operations use; 0 means one per hardware thread.
void setDspThreads(unsigned threads);
unsigned dspThreads();

// Calls body(chunk, begin, end) for `chunks` contiguous pieces of [begin, end),
// each piece on its own thread (the calling thread takes the first). The number
// of pieces is at most `threads` and at most (end - begin) / minPerChunk, and
// at least 1; it is returned. Chunk c covers chunkStart(c) .. chunkStart(c+1).
int parallelChunks(int64_t begin, int64_t end, int64_t minPerChunk, unsigned threads,
                   const std::function<void(int chunk, int64_t begin, int64_t end)>& body);

// The chunk count and boundaries parallelChunks uses, for callers that need to
// prepare per-chunk state first.
int chunkCount(int64_t begin, int64_t end, int64_t minPerChunk, unsigned threads);
int64_t chunkBoundary(int64_t begin, int64_t end, int chunks, int chunk);

}  // namespace qelp
