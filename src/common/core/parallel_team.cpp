#include "core/parallel_team.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>

int parallel_team_size_for(int processors)
{
    return processors <= 2 ? std::max(processors, 1) : processors - 1;
}

int parallel_team_size()
{
    // omp_get_num_procs counts the processors of the affinity mask.
    static const int size = parallel_team_size_for(omp_get_num_procs());
    return size;
}

void use_parallel_team_size()
{
    const char* chosen = std::getenv("OMP_NUM_THREADS");
    if (chosen && *chosen)
        return;
    omp_set_num_threads(parallel_team_size());
}
