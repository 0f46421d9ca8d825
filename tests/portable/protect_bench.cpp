// PURPOSE: throughput of ProtectCipher (depth 1) and of our MD5 beside OpenSSL's RC4 and MD5,
// on 64 B, 4 KiB and 1 MiB, with the two ratios that matter printed at the end:
//   cipher = ProtectCipher throughput / (RC4 throughput / 2)  (each data byte takes two
//            key bytes at depth 1, so half of RC4's rate is the natural ceiling)
//   md5    = our MD5 throughput / OpenSSL MD5 throughput
// OpenSSL's legacy RC4 API is deprecated in OpenSSL 3; its warnings are silenced here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "protect/cipher.h"
#include "protect/digest.h"
#include "protect_keys.h"

#ifndef PROTECT_BENCH_BUILD
#define PROTECT_BENCH_BUILD "unknown"
#endif

namespace {

const int64_t kSizes[] = {64, 4096, 1 << 20};

const unsigned char* RecordKey()
{
    return reinterpret_cast<const unsigned char*>(SETUP_REGISTRY_RECORD_KEY);
}

std::vector<unsigned char> Input(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t n = 0; n < size; ++n)
        bytes[n] = static_cast<unsigned char>(n * 131 + 7);
    return bytes;
}

// The cipher's key stream runs on across calls, so one object serves every iteration: the
// key schedule is not what is measured (nor is RC4_set_key below).
void ProtectEncrypt(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> in = Input(size), out(size);
    ProtectCipher cipher(RecordKey(), 38, 1);
    for (auto _ : state) {
        cipher.Encrypt(in.data(), out.data(), static_cast<uint32_t>(size));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ProtectDecrypt(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> in = Input(size), out(size);
    ProtectCipher cipher(RecordKey(), 38, 1);
    for (auto _ : state) {
        cipher.Decrypt(in.data(), out.data(), static_cast<uint32_t>(size));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void OpenSslRc4(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> in = Input(size), out(size);
    RC4_KEY key;
    RC4_set_key(&key, 38, RecordKey());
    for (auto _ : state) {
        RC4(&key, size, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ProtectMd5(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> in = Input(size);
    unsigned char digest[16];
    for (auto _ : state) {
        ComputeDigest(in.data(), static_cast<uint32_t>(size), digest, 16);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void OpenSslMd5(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> in = Input(size);
    unsigned char digest[16];
    for (auto _ : state) {
        MD5(in.data(), size, digest);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// With repetitions, a "max" row beside mean and median: for bytes per second it is the best
// run, which the ratios below are taken from.
double Largest(const std::vector<double>& values)
{
    double largest = 0;
    for (double value : values)
        largest = value > largest ? value : largest;
    return largest;
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t size : kSizes)
        benchmark->Arg(size);
    benchmark->ComputeStatistics("max", Largest);
}

BENCHMARK(ProtectEncrypt)->Apply(Sizes);
BENCHMARK(ProtectDecrypt)->Apply(Sizes);
BENCHMARK(OpenSslRc4)->Apply(Sizes);
BENCHMARK(ProtectMd5)->Apply(Sizes);
BENCHMARK(OpenSslMd5)->Apply(Sizes);

// Shows the usual table and keeps each benchmark's best bytes per second: the single run, or
// the "max" row over repetitions. On a machine shared with other work the best run is the one
// least disturbed, for OpenSSL and for our code alike.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) { }

    std::map<std::string, double> rates;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find("bytes_per_second");
            if (counter == run.counters.end())
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "max")
                continue;
            double& best = rates[run.run_name.str()];
            if (counter->second.value > best)
                best = counter->second.value;
        }
    }
};

double Rate(const RatioReporter& reporter, const char* name, int64_t size)
{
    const auto found = reporter.rates.find(std::string(name) + "/" + std::to_string(size));
    return found == reporter.rates.end() ? 0.0 : found->second;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nprotect code built with %s; ratios of the best runs (target: all at least 0.80 "
                "at 1 MiB)\n",
                PROTECT_BENCH_BUILD);
    std::printf("%10s %16s %16s %12s\n", "size", "cipher encrypt", "cipher decrypt", "md5");
    const char* verdict = "not measured";
    for (int64_t size : kSizes) {
        const double halfRc4 = Rate(reporter, "OpenSslRc4", size) / 2;
        const double openSslMd5 = Rate(reporter, "OpenSslMd5", size);
        if (halfRc4 <= 0 || openSslMd5 <= 0)
            continue;  // filtered out by --benchmark_filter
        const double encrypt = Rate(reporter, "ProtectEncrypt", size) / halfRc4;
        const double decrypt = Rate(reporter, "ProtectDecrypt", size) / halfRc4;
        const double md5 = Rate(reporter, "ProtectMd5", size) / openSslMd5;
        std::printf("%10lld %16.2f %16.2f %12.2f\n", static_cast<long long>(size), encrypt, decrypt,
                    md5);
        if (size == kSizes[2])
            verdict = encrypt >= 0.8 && decrypt >= 0.8 && md5 >= 0.8 ? "met" : "NOT met";
    }
    std::printf("1 MiB target: %s\n", verdict);
    return 0;
}
