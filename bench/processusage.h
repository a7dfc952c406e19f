#pragma once
// Processor time and memory of this process, for the benchmarks (Linux).
#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace cribanel::bench {

// Processor time of every thread of the process so far.
inline double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Processor time of the calling thread so far.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The most resident memory the process has had.
inline double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Resident memory now (-1 when unknown).
inline double rssMb()
{
    long pages = 0, resident = -1;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = -1;
        std::fclose(f);
    }
    return resident < 0 ? -1 : resident * 4096.0 / (1024.0 * 1024.0);
}

}  // namespace cribanel::bench
