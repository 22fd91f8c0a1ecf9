/*
 * Helpers shared by the storage benchmarks: account profiles and skip marking, waiting in the Qt
 * event loop, CPU time and memory readings from getrusage, clock_gettime and /proc, a main-thread
 * stall watch, a multipart upload, and a random test file. skip() writes a mark that skipReason()
 * later strips, so a reported message tells a skipped run from an error. A StallWatch's readings
 * mean something only after start(), and each start() clears the maxima of a previous run.
 * BenchFile and multipartBudgetMiB share one MiB block size.
 */
#include "BenchSupport.h"

#include "core/config/ConfigModels.h"
#include "core/storage/MultipartPlan.h"
#include "core/storage/MultipartUploader.h"
#include "core/storage/S3Client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tarn::bench {

namespace {

// The unit BenchFile writes in, and the divisor that turns a multipart piece size into MiB.
constexpr std::int64_t kBlockBytes = 1024 * 1024;

// What the error message of a skipped run begins with; the reason follows.
constexpr std::string_view kSkipMark = "[skip] ";

}  // namespace

StorageProfile benchProfile(const test::S3TestServer& server, const std::string& bucketName) {
    StorageProfile profile;
    profile.id = Uuid::random();
    profile.name = "Bench";
    profile.endpoint = *Url::parse(server.endpoint);
    profile.region = server.region;
    profile.accessKeyID = server.accessKey;
    profile.bucketNames = {bucketName};
    return profile;
}

void skip(benchmark::State& state, std::string_view reason) {
    state.SkipWithError((std::string(kSkipMark) + std::string(reason)).c_str());
}

// "[skip] no server" gives "no server"; a message without the mark, as state.SkipWithError writes
// directly, gives none.
std::optional<std::string> skipReason(std::string_view errorMessage) {
    if (!errorMessage.starts_with(kSkipMark)) return std::nullopt;
    return std::string(errorMessage.substr(kSkipMark.size()));
}

std::optional<test::S3TestServer> serverOrSkip(benchmark::State& state) {
    std::optional<test::S3TestServer> server = test::s3TestServer();
    if (!server) skip(state, "TARN_TEST_S3_ENDPOINT is not set; start an S3 server (as scripts/test does) to measure");
    return server;
}

bool keyringOrSkip(benchmark::State& state) {
    const char* keyring = std::getenv("TARN_TEST_KEYRING");
    if (keyring != nullptr && *keyring != '\0') return true;
    skip(state, "TARN_TEST_KEYRING is not set; run under scripts/lib/with-keyring to measure");
    return false;
}

bool waitInEventLoop(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The timer only makes sure the limit is looked at now and then; the other wakes
    // the loop when the limit is reached, which a window at rest (no frames, no
    // timers) would otherwise leave to the next look.
    QTimer look;
    look.start(250);
    QTimer end;
    end.setSingleShot(true);
    end.start(limit);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done is checked before the first wait, so a condition that already holds returns at once
    // without processing any event; the deadline is judged by the steady clock, the timers only
    // wake the loop to look.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ru_nvcsw counts voluntary context switches only; RUSAGE_THREAD is Linux-specific, and a failing
// call gives none.
std::optional<long> threadSleeps() {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return std::nullopt;
    return usage.ru_nvcsw;
}

StallWatch::StallWatch(int tickMilliseconds) : m_tickMilliseconds(tickMilliseconds) {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

void StallWatch::start() {
    m_lastTick = -1;
    m_longestGap = 0;
    m_longestBusy = 0;
    m_clock.start();
    m_timer.start(m_tickMilliseconds);
}

void StallWatch::stop() { m_timer.stop(); }

// The first tick after start() finds m_lastTick at -1 and only records a baseline, so gaps are
// measured between two ticks only; the gap is kept in nanoseconds, the busy time in CPU seconds.
void StallWatch::tick() {
    const qint64 now = m_clock.nsecsElapsed();
    const double cpu = threadCpuSeconds();
    if (m_lastTick >= 0) {
        m_longestGap = std::max(m_longestGap, now - m_lastTick);
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
    }
    m_lastTick = now;
    m_lastCpu = cpu;
}

// On Linux, writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in MiB; none when it is missing.
std::optional<double> statusMiB(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The ':' check keeps a name from matching a longer field that begins with it; std::stod
        // skips the spaces and stops at " kB", so "VmRSS:   2048 kB" gives 2.0.
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            return std::stod(line.substr(name.size() + 1)) / 1024.0;
        }
    }
    return std::nullopt;
}

}  // namespace

double peakMemoryMiB() {
    // Falls back to ru_maxrss, in kilobytes on Linux, which cannot be reset by resetPeakMemory.
    if (const std::optional<double> peak = statusMiB("VmHWM")) return *peak;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double currentMemoryMiB() {
    // Zero when VmRSS cannot be read, which callers can test for.
    return statusMiB("VmRSS").value_or(0);
}

double multipartBudgetMiB(double baseMiB, int concurrency) {
    constexpr double kRoomMiB = 16;
    // With a piece of 8 MiB, 4 part threads give base + 32 + 16 MiB.
    const double pieces = static_cast<double>(concurrency) *
                          static_cast<double>(MultipartUploader::pieceSize) / static_cast<double>(kBlockBytes);
    return baseMiB + pieces + kRoomMiB;
}

void uploadInParts(S3Client& client, const BucketConfig& bucket, const S3Credentials& credentials,
                   const std::string& key, const std::filesystem::path& file, std::int64_t size) {
    const MultipartPlan plan = MultipartPlan::forSettings(size, AppConfig::defaultMultipartPartSizeMB);
    const std::string uploadId = client.createMultipartUpload(key, bucket, credentials, std::nullopt);
    const MultipartUploader uploader(client, bucket, credentials, key, uploadId, file, size, plan.partSize,
                                     plan.concurrency);
    const std::vector<UploadPart> parts = uploader.upload({}, {}, {});
    client.completeMultipartUpload(key, uploadId, parts, bucket, credentials);
}

BenchFile::BenchFile(std::int64_t size)
    : m_path(std::filesystem::temp_directory_path() / ("tarn-bench-" + std::to_string(::getpid()) + ".bin")) {
    // A fixed seed makes the contents the same on every run; one block is refilled and written
    // again each MiB.
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(static_cast<std::size_t>(kBlockBytes) / sizeof(std::uint64_t));
    std::ofstream out(m_path, std::ios::binary);
    for (std::int64_t written = 0; written < size; written += kBlockBytes) {
        for (std::uint64_t& word : block) word = random();
        // The last block is cut to what remains: 2.5 MiB writes 1, 1 and 0.5 MiB; a size of 0
        // leaves an empty file.
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(kBlockBytes, size - written)));
    }
}

BenchFile::~BenchFile() {
    // Removal uses std::filesystem::remove, so a file already gone raises nothing.
    std::filesystem::remove(m_path);
}

}  // namespace tarn::bench
