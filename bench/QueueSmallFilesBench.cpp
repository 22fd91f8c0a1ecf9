#include "BenchSupport.h"
#include "FixedSecretStore.h"
#include "ScratchFolder.h"
#include "S3TestBuckets.h"
#include "TestEnvironment.h"

#include "app/state/AppState.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/ConfigStore.h"
#include "core/storage/S3Client.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/transfers/TransferPanelView.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tarn::bench::processCpuSeconds;

constexpr int kFiles = 2000;
constexpr std::size_t kFileBytes = 64 * 1024;
constexpr const char* kFolder = "small";

// As many loops as there are processors, each a process of its own that does nothing
// but count, as a compile beside the program would keep them busy; at the weight of
// an ordinary process. Their time is not the program's.
class BusyLoops {
public:
    BusyLoops() {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
        const int wanted = count > 0 ? count : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        const pid_t parent = ::getpid();
        for (int i = 0; i < wanted; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                // Only what is safe in a child of a threaded process: no allocation,
                // no lock, no return. It ends with the benchmark, however that ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) ::_exit(0);
                setpriority(PRIO_PROCESS, 0, 0);
                volatile unsigned long counted = 0;
                for (;;) counted = counted + 1;
            }
            if (child > 0) m_children.push_back(child);
        }
    }
    ~BusyLoops() {
        for (const pid_t child : m_children) ::kill(child, SIGKILL);
        for (const pid_t child : m_children) ::waitpid(child, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    int count() const { return static_cast<int>(m_children.size()); }

private:
    std::vector<pid_t> m_children;
};

// Holds threads of this process at a weight and policy of the benchmark's choosing for
// as long as it lives, threads made meanwhile included, and gives each its own back at
// the end, so that the runs after it measure the program as it is:
// - even(): every thread at an ordinary weight and policy (nice 0, no batch
//   scheduling), what the transfers would take if nothing of the program stood back;
// - standingBack(): the transfer queue's threads (its lanes and the threads of a
//   multipart upload) at the weight of background work that stands back for the
//   interface thread (batch scheduling, nice 10), as other background threads are.
// Raising a thread back to nice 0 needs the privilege to do so (root, or a nice limit
// that allows it): without it, possible() is false.
class HeldWeights {
public:
    static bool possible() {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        if (errno != 0) return false;
        // Setting the thread's own value again always works; lowering it below what
        // it is shows the privilege.
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice - 1) != 0) return false;
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
        return true;
    }

    static std::unique_ptr<HeldWeights> even() {
        return std::unique_ptr<HeldWeights>(new HeldWeights([](const std::string&) { return true; }, SCHED_OTHER, 0));
    }
    static std::unique_ptr<HeldWeights> standingBack() {
        return std::unique_ptr<HeldWeights>(new HeldWeights(
            [](const std::string& name) {
                return name.starts_with("tarn-transfer") || name.starts_with("tarn-drag-out") ||
                       name.starts_with("tarn-part");
            },
            SCHED_BATCH, 10));
    }

    ~HeldWeights() {
        m_ending = true;
        m_thread.join();
    }
    HeldWeights(const HeldWeights&) = delete;
    HeldWeights& operator=(const HeldWeights&) = delete;

private:
    struct Weight {
        int policy = SCHED_OTHER;
        int nice = 0;
    };

    HeldWeights(std::function<bool(const std::string&)> chosen, int policy, int nice)
        : m_chosen(std::move(chosen)), m_held{policy, nice}, m_thread([this] { hold(); }) {}

    void hold() {
        while (!m_ending) {
            holdAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const auto& [tid, weight] : m_found) set(tid, weight);
    }

    static void set(int tid, const Weight& weight) {
        const sched_param none{};
        sched_setscheduler(tid, weight.policy, &none);
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), weight.nice);
    }

    void holdAll() {
        DIR* tasks = ::opendir("/proc/self/task");
        if (tasks == nullptr) return;
        while (const dirent* entry = ::readdir(tasks)) {
            const int tid = std::atoi(entry->d_name);
            if (tid <= 0 || tid == gettid()) continue;
            std::string name;
            std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/comm"), name);
            if (!m_chosen(name)) continue;
            errno = 0;
            const Weight now{sched_getscheduler(tid), getpriority(PRIO_PROCESS, static_cast<id_t>(tid))};
            if (errno != 0 || now.policy < 0) continue;
            if (now.policy == m_held.policy && now.nice == m_held.nice) continue;
            m_found.try_emplace(tid, now);
            set(tid, m_held);
        }
        ::closedir(tasks);
    }

    std::function<bool(const std::string&)> m_chosen;
    Weight m_held;
    std::atomic<bool> m_ending{false};
    // The threads changed, with what they had: the holding thread's alone.
    std::map<int, Weight> m_found;
    std::thread m_thread;
};

// What one run of the queue took: wall and whole-process CPU seconds.
struct Took {
    double wall = 0;
    double cpu = 0;
};

// The state and its queue as the program has them, with the window's views of the
// queue beside them (offscreen), on a bucket of the test server, and a local folder of
// 2,000 files of 64 KiB of random bytes.
class SmallFilesBench {
public:
    explicit SmallFilesBench(const tarn::test::S3TestServer& server)
        : m_serverBucket(tarn::test::createBucket(server, "bench-small-files")),
          m_credentials(tarn::test::credentialsOf(server)),
          m_configStore(m_scratch.path() / "config.json"),
          m_secrets(server.secretKey),
          m_state(m_configStore, m_secrets, m_client) {
        const tarn::StorageProfile profile = tarn::bench::benchProfile(server, m_serverBucket.bucketName);
        tarn::AppConfig config = m_state.config();
        config.profiles.push_back(profile);
        m_state.setConfig(std::move(config));
        m_bucketID = m_state.buckets(profile).front().id;
        m_state.switchBucket(m_bucketID, "");
        waitUntil([this] { return !m_state.isLoading(); });

        m_browser = std::make_unique<tarn::ObjectBrowserView>(m_state);
        m_browser->resize(1000, 700);
        m_browser->show();
        m_panel = std::make_unique<tarn::TransferPanelView>(m_state.transfers());
        m_panel->resize(540, 480);
        m_panel->show();
        QCoreApplication::processEvents();

        fs::create_directories(source());
        std::mt19937_64 random(20261215);
        std::vector<char> bytes(kFileBytes);
        for (int i = 0; i < kFiles; ++i) {
            for (char& byte : bytes) byte = static_cast<char>(random());
            std::ofstream(source() / fileName(i), std::ios::binary).write(bytes.data(), std::ssize(bytes));
        }
    }

    // The folder through the queue's upload runner into the bucket's root.
    std::optional<Took> upload() {
        return run([&] {
            m_state.transfers().enqueueUploads({{source(), true}}, "", tarn::UploadConflictMode::replace, {},
                                               m_bucketID);
        });
    }

    // The folder through the queue's download runner into a new local folder, which is
    // compared with the source afterwards and removed.
    std::optional<Took> download() {
        const fs::path into = m_scratch.path() / "down";
        fs::remove_all(into);
        fs::create_directories(into);
        tarn::TransferTask task;
        task.id = tarn::Uuid::random();
        task.title = kFolder;
        task.isFolder = true;
        task.spec.value = tarn::DownloadSpec{std::string(kFolder) + "/", into / kFolder, true, std::nullopt};
        task.bucketID = m_bucketID;
        std::optional<Took> took = run([&] {
            m_state.transfers().append(std::move(task));
            m_state.transfers().pumpIfIdle();
        });
        if (took && !sameFiles(into / kFolder)) took.reset();
        fs::remove_all(into);
        return took;
    }

    // The files on the server without the queue, for a download measured on its own.
    void store() {
        for (int i = 0; i < kFiles; ++i) {
            m_client.upload(source() / fileName(i), m_serverBucket, m_credentials,
                            std::string(kFolder) + "/" + fileName(i));
        }
    }

private:
    fs::path source() const { return m_scratch.path() / "up" / kFolder; }
    static std::string fileName(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.bin", i);
        return name;
    }

    bool sameFiles(const fs::path& folder) const {
        for (int i = 0; i < kFiles; ++i) {
            std::ifstream a(source() / fileName(i), std::ios::binary);
            std::ifstream b(folder / fileName(i), std::ios::binary);
            if (!a || !b) return false;
            if (!std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {})) return false;
        }
        return true;
    }

    std::optional<Took> run(const std::function<void()>& queue) {
        tarn::TransferCenter& transfers = m_state.transfers();
        transfers.clearFinished();
        QCoreApplication::processEvents();
        bool started = false;
        const QMetaObject::Connection watch = QObject::connect(&transfers, &tarn::TransferCenter::tasksRearranged,
                                                               [&] { started = started || transfers.hasActive(); });
        const Clock::time_point wallStart = Clock::now();
        const double cpuStart = processCpuSeconds();
        queue();
        const bool drained = waitUntil([&] { return started && !transfers.hasActive() && !transfers.runningID(); });
        Took took{std::chrono::duration<double>(Clock::now() - wallStart).count(), processCpuSeconds() - cpuStart};
        QObject::disconnect(watch);
        if (!drained) return std::nullopt;
        for (const tarn::TransferTask& task : transfers.tasks()) {
            if (task.state != tarn::TransferState::succeeded) return std::nullopt;
        }
        return took;
    }

    static bool waitUntil(const std::function<bool()>& done) {
        return tarn::bench::waitInEventLoop(done, std::chrono::minutes(15));
    }

    tarn::BucketConfig m_serverBucket;
    tarn::S3Credentials m_credentials;
    tarn::bench::ScratchFolder m_scratch{"small-files"};
    tarn::ConfigStore m_configStore;
    tarn::bench::FixedSecretStore m_secrets;
    tarn::S3Client m_client;
    tarn::AppState m_state;
    tarn::Uuid m_bucketID;
    std::unique_ptr<tarn::ObjectBrowserView> m_browser;
    std::unique_ptr<tarn::TransferPanelView> m_panel;
};

enum class Direction { up, down };

// 2,000 files of 64 KiB as one folder through the queue, alone and beside as many busy
// loops as processors, the two taking turns in going first so that both meet the
// same machine. Per file, the least of the samples (other work on the machine only
// ever adds to one): wall_ms_* and cpu_ms_* (the whole process's CPU time; the loops
// are processes of their own), and busy_over_alone, the ratio of the wall times.
// Where the program may raise its threads' weight again (root), two more runs beside
// the loops: one with every thread of the program at nice 0 (wall_ms_busy_even;
// busy_over_even, goal at most 1.25), and one with the queue's threads standing back
// for the interface thread as other background work does (wall_ms_busy_standing_back;
// standing_back_over_even says what that would cost the transfers).
// Every download is compared with the source, byte for byte, after its run.
// TARN_BENCH_ALONE_ONLY=1 makes only the runs alone, for a profiler.
void queueSmallFiles(benchmark::State& state, Direction direction) {
    const std::optional<tarn::test::S3TestServer> server = tarn::bench::serverOrSkip(state);
    if (!server) return;
    SmallFilesBench bench(*server);
    if (direction == Direction::down) bench.store();
    const auto once = [&]() { return direction == Direction::up ? bench.upload() : bench.download(); };
    const bool held = HeldWeights::possible();
    const bool aloneOnly = qEnvironmentVariableIntValue("TARN_BENCH_ALONE_ONLY") == 1;

    struct Least {
        double wall = 1e300;
        double cpu = 1e300;
        void take(const Took& took) {
            wall = std::min(wall, took.wall);
            cpu = std::min(cpu, took.cpu);
        }
    };
    Least alone;
    Least busy;
    Least busyEven;
    Least busyBack;
    int loops = 0;
    bool aloneFirst = true;
    for (auto _ : state) {
        const auto runAlone = [&] {
            const std::optional<Took> took = once();
            if (took) alone.take(*took);
            return took.has_value();
        };
        const auto runBusy = [&] {
            const BusyLoops busyLoops;
            loops = busyLoops.count();
            std::optional<Took> took = once();
            if (!took) return false;
            busy.take(*took);
            if (!held) return true;
            // The two references take turns in going first as well.
            for (const bool evenFirst : {aloneFirst, !aloneFirst}) {
                const std::unique_ptr<HeldWeights> weights =
                    evenFirst ? HeldWeights::even() : HeldWeights::standingBack();
                took = once();
                if (!took) return false;
                (evenFirst ? busyEven : busyBack).take(*took);
            }
            return true;
        };
        // For a profiler's view of one file's way (strace -c -f, perf record), the
        // runs alone and nothing else.
        const bool ok = aloneOnly ? runAlone() : aloneFirst ? runAlone() && runBusy() : runBusy() && runAlone();
        aloneFirst = !aloneFirst;
        if (!ok) {
            state.SkipWithError("a transfer failed, or a downloaded file differs from its source");
            return;
        }
    }
    const auto perFile = [](double seconds) { return seconds * 1e3 / kFiles; };
    state.counters["wall_ms_alone"] = perFile(alone.wall);
    state.counters["cpu_ms_alone"] = perFile(alone.cpu);
    if (aloneOnly) return;
    state.counters["wall_ms_busy"] = perFile(busy.wall);
    state.counters["cpu_ms_busy"] = perFile(busy.cpu);
    state.counters["busy_over_alone"] = busy.wall / alone.wall;
    state.counters["busy_loops"] = loops;
    if (held) {
        state.counters["wall_ms_busy_even"] = perFile(busyEven.wall);
        state.counters["busy_over_even"] = busy.wall / busyEven.wall;
        state.counters["wall_ms_busy_standing_back"] = perFile(busyBack.wall);
        state.counters["standing_back_over_even"] = busyBack.wall / busyEven.wall;
    }
}

void BM_QueueSmallFilesUp(benchmark::State& state) { queueSmallFiles(state, Direction::up); }
void BM_QueueSmallFilesDown(benchmark::State& state) { queueSmallFiles(state, Direction::down); }
BENCHMARK(BM_QueueSmallFilesUp)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_QueueSmallFilesDown)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace
