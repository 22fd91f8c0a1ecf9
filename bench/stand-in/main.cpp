#include "GeneratedBucketServer.h"

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// tarn-bucket-stand-in [--objects N] [--folder PREFIX] [--bucket NAME] [--page-delay-ms MS]
//
// Serves GeneratedBucketServer's bucket on a free loopback port until interrupted,
// for looking at a long folder in the real window. Prints the endpoint; then, when
// it changed (at most ten lines a second), how many listing pages it has served, how
// many of them were the folder's and how often the folder was listed to its end, so
// that a script driving the window (scripts/dev/measure-window) can tell when the
// folder's last page has gone out; and one line when it stops. Any access key and
// secret are taken.
int main(int argc, char** argv)
{
    tarn::bench::GeneratedBucketServer::Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--objects") {
            options.objects = std::strtoull(value, nullptr, 10);
        } else if (name == "--folder") {
            options.folder = value;
        } else if (name == "--bucket") {
            options.bucket = value;
        } else if (name == "--page-delay-ms") {
            options.pageDelay = std::chrono::milliseconds(std::strtol(value, nullptr, 10));
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Blocked before the server's threads start, so that they inherit it and the
    // signal waits for sigtimedwait below.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    tarn::bench::GeneratedBucketServer server(options);
    std::printf("%s bucket %s folder %s objects %zu\n", server.endpoint().c_str(), options.bucket.c_str(),
                server.options().folder.c_str(), options.objects);
    std::fflush(stdout);
    std::size_t reportedPages = 0;
    std::size_t reportedEnds = 0;
    const timespec pause{0, 100'000'000};
    while (sigtimedwait(&stops, nullptr, &pause) < 0) {
        const std::size_t pages = server.pagesServed();
        const std::size_t folderPages = server.folderPagesServed();
        const std::size_t ends = server.folderListingsEnded();
        if (pages != reportedPages || ends != reportedEnds) {
            reportedPages = pages;
            reportedEnds = ends;
            std::printf("%zu listing pages served, %zu of the folder, the folder listed to its end %zu times\n",
                        pages, folderPages, ends);
            std::fflush(stdout);
        }
    }
    std::printf("stopped after %zu listing pages\n", server.pagesServed());
    return 0;
}
