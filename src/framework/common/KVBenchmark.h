#pragma once
// A stopwatch for ad-hoc measurements: a stack of unnamed marks and a table of named ones.
// toc and namedToc answer the seconds since the mark (-1 when there is none) and drop it.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Value.h"

class KVBenchmarkTic {
public:
    platform::Date timestamp;
    std::string message;
};

class KVBenchmark {
public:
    static KVBenchmark& sharedKVBenchmark();

    static void tic() { tic("Benchmark"); }
    static void tic(const std::string& message) { sharedKVBenchmark().addTic(message); }
    static void namedTicMessage(const std::string& name, const std::string& message) {
        sharedKVBenchmark().addNamedTicTic(name, message);
    }
    static double toc() { return sharedKVBenchmark().popToc(); }
    static double namedToc(const std::string& name) { return sharedKVBenchmark().popNamedToc(name); }

    void addTic(const std::string& message);
    void addNamedTicTic(const std::string& name, const std::string& message);
    double popToc();
    double popNamedToc(const std::string& name);

    KVBenchmark(const KVBenchmark&) = delete;
    KVBenchmark& operator=(const KVBenchmark&) = delete;

private:
    KVBenchmark() = default;
    std::mutex mutex_;
    std::vector<KVBenchmarkTic> stackedTics_;
    std::map<std::string, KVBenchmarkTic> namedTics_;
};
