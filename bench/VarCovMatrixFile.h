// The generated variance-covariance matrix files of the benchmarks that read one, and the process's peak memory.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace bm_bench {

// A tab-delimited symmetric N x N matrix with a header row and a header column (the labels
// 1991, 1992, ...), CRLF line ends, its cells as a user's statistics package writes them:
// fnValue(i, j) with eight decimals, for 1 <= i, j <= N. Made once per tag and size in the
// temporary folder; removed at exit.
inline std::string MatrixFile(const std::string& sTag, int n, double (*fnValue)(int i, int j))
{
    struct Made : std::map<std::string, std::string> {
        ~Made()
        {
            for (const auto& entry : *this) std::filesystem::remove(entry.second);
        }
    };
    static Made made;
    const std::string sKey = sTag + "_" + std::to_string(n);
    if (made.count(sKey) > 0) return made[sKey];
    const std::string path = std::filesystem::temp_directory_path().string() + "/bm_" + sTag + "_bench_" +
                             std::to_string(::getpid()) + "_" + std::to_string(n) + ".txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string line = "obs";
    for (int j = 1; j <= n; ++j) line += "\t" + std::to_string(1990 + j);
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    for (int i = 1; i <= n; ++i) {
        line = std::to_string(1990 + i);
        for (int j = 1; j <= n; ++j) {
            char cell[40];
            std::snprintf(cell, sizeof cell, "\t%.8f", fnValue(i, j));
            line += cell;
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
    made[sKey] = path;
    return path;
}

// The process's peak resident size in MB (getrusage).
inline double PeakMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace bm_bench
