// SPDX-License-Identifier: MIT
#pragma once
// Splitting a range of independent work across threads: the one splitter of
// every layer (the operations' chunks, the files layer's ranges).
//
// Every use produces the same bits with any split: the pieces only partition
// work whose per-element arithmetic does not depend on the partition (disjoint
// writes, or a maximum). Threads are started per call (the passes run for
// milliseconds to seconds, so the start-up cost does not matter) and joined
// before the call returns. A piece whose thread cannot be started runs in the
// calling thread.

#include <cstdint>
#include <functional>

namespace qelp {

// The processors this process may run on: its affinity mask where the system
// tells, else every hardware thread; at least 1.
unsigned usableCores();

// Thread count the operations use; 0 means one per usable core.
void setDspThreads(unsigned threads);
unsigned dspThreads();

using ChunkBody = std::function<void(int chunk, int64_t begin, int64_t end)>;

// Calls body(chunk, begin, end) for `chunks` contiguous pieces of [begin, end),
// each piece on its own thread (the calling thread takes the first). Piece c
// covers chunkBoundary(.., c, alignment) .. chunkBoundary(.., c + 1, alignment);
// pieces may be empty when alignment is coarse. chunks below 1 count as 1.
void runChunks(int64_t begin, int64_t end, int chunks, int64_t alignment, const ChunkBody& body);

// runChunks with chunkCount(begin, end, minPerChunk, threads) pieces, unaligned;
// returns the number of pieces.
int parallelChunks(int64_t begin, int64_t end, int64_t minPerChunk, unsigned threads,
                   const ChunkBody& body);

// The piece count parallelChunks uses: at most `threads` (0: dspThreads()), at
// most (end - begin) / minPerChunk, and at least 1.
int chunkCount(int64_t begin, int64_t end, int64_t minPerChunk, unsigned threads);

// Start of piece `chunk` of `chunks` (chunk == chunks gives end): an even share
// of the length, rounded to the nearest multiple of `alignment` counted from
// begin. Never decreasing in chunk, always within [begin, end].
int64_t chunkBoundary(int64_t begin, int64_t end, int chunks, int chunk, int64_t alignment = 1);

}  // namespace qelp
