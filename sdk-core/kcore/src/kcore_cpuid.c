/* The number of physical processor cores. */
#include <dirent.h>
#include <stdio.h>

#include "kavro/kcore/kcore_msgq.h"
#include "kavro/ktl/ktl.h"

/* Reads one number from a sysfs file; -1 when it cannot. */
static long read_number(const char* path) {
    long value = -1;
    FILE* f = fopen(path, "r");
    if (f) {
        if (fscanf(f, "%ld", &value) != 1)
            value = -1;
        fclose(f);
    }
    return value;
}

/* Gives 0 when the table cannot be allocated or the directory cannot be opened, so a caller can
   tell a failed scan from a real count. */
int kcore_cpuid_physical_cores(void) {
    /* Physical cores: the distinct (package, core) pairs of the CPUs. */
    enum { kMaxCores = 4096 };
    long(*seen)[2] = (long(*)[2])ktl_calloc(kMaxCores, sizeof *seen);
    int count = 0;
    DIR* dir = seen ? opendir("/sys/devices/system/cpu") : NULL;
    if (dir) {
        struct dirent* e;
        while ((e = readdir(dir)) != NULL && count < kMaxCores) {
            unsigned cpu;
            char tail;
            /* Exactly one conversion means the name ends after the number: "cpu12" gives 1,
               "cpufreq" gives 0 and "cpu1x" gives 2. */
            if (sscanf(e->d_name, "cpu%u%c", &cpu, &tail) != 1)
                continue;
            char path[128];
            snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/topology/physical_package_id", cpu);
            long package = read_number(path);
            snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/topology/core_id", cpu);
            long core = read_number(path);
            /* A CPU without a readable core id is left out, while an unreadable package id stays
               -1 and still takes part in the pair. */
            if (core < 0)
                continue;
            int known = 0;
            /* Hardware threads of one core share a pair: if cpu0 and cpu4 both read (0, 0), the
               second adds nothing. */
            for (int i = 0; i < count && !known; ++i)
                known = seen[i][0] == package && seen[i][1] == core;
            if (!known) {
                seen[count][0] = package;
                seen[count][1] = core;
                ++count;
            }
        }
        closedir(dir);
    }
    ktl_free(seen);
    return count;
}

/* Falls back to 1 when the scan finds nothing, so the result is at least 1. */
int kcore_cpuid_cpucount(void) {
    int count = kcore_cpuid_physical_cores();
    return count > 0 ? count : 1;
}
