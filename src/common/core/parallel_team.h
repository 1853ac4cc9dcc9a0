#pragma once

// The team size of the program's OpenMP regions. The runtime's default is one thread per processor the
// process may run on; a region split evenly into one piece per processor then waits at every barrier
// for the piece whose processor another thread has taken (the view composing, the window repainting,
// another program), for a whole scheduler slice. One thread fewer leaves that processor free.

// One fewer than the processors this process may run on (its affinity mask, as taskset sets it), at
// least one; all of them where there are only two.
int parallel_team_size_for(int processors);
int parallel_team_size();

// Sets the calling thread's team size to parallel_team_size(), unless the user chose one with
// OMP_NUM_THREADS. OpenMP keeps the size per thread: every thread that starts regions calls this first.
void use_parallel_team_size();

// Rows a thread takes at a time in the row loops (schedule(dynamic, kParallelRowChunk)): a thread
// that loses its processor holds back only these, the others take the rest. Each row depends only on
// its own index, so the bytes do not depend on who takes which.
constexpr int kParallelRowChunk = 8;

// Bands for a pass whose team works band by band (each band's end rows first, then its inside): up
// to four per thread, so that the threads take them as they come free, each of at least minRows
// rows; callers pass rows >= team * minRows.
inline int fused_band_count(int rows, int team, int minRows)
{
    const int most = rows / minRows;
    return most < 4 * team ? (most > team ? most : team) : 4 * team;
}
