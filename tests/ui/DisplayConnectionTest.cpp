#include "ui/window/DisplayServerPainting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarn {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

int sendBuffer(int fd)
{
    int size = -1;
    socklen_t length = sizeof size;
    EXPECT_EQ(::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length), 0);
    return size;
}

// How much a writer that must not block gets into the socket while nobody reads.
qint64 writtenBeforeItWouldBlock(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::vector<char> piece(64 * 1024, 'x');
    qint64 written = 0;
    for (;;) {
        const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return written;
        }
        written += n;
    }
}

// A frame larger than the default room goes in without waiting for the reader.
TEST(DisplayConnectionTest, ALocalConnectionTakesMoreOfAFrameWithoutWaitingForItsReader)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const Fd narrow(pair[0]);
    const Fd narrowPeer(pair[1]);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const Fd wide(pair[0]);
    const Fd widePeer(pair[1]);

    const int before = sendBuffer(wide.get());
    constexpr qint64 kFrame = 8LL * 1024 * 1024;
    // A system whose limit is set below the kernel's default would grant less than
    // the socket has: the socket keeps what it has.
    std::ifstream limitFile("/proc/sys/net/core/wmem_max");
    qint64 limit = 0;
    if (limitFile >> limit && 2 * limit <= before) {
        EXPECT_FALSE(widenLocalSendBuffer(wide.get(), kFrame));
        EXPECT_EQ(sendBuffer(wide.get()), before);
        GTEST_SKIP() << "net.core.wmem_max allows no more than a socket has by default";
    }
    EXPECT_TRUE(widenLocalSendBuffer(wide.get(), kFrame));
    EXPECT_GT(sendBuffer(wide.get()), before);
    EXPECT_GT(writtenBeforeItWouldBlock(wide.get()), writtenBeforeItWouldBlock(narrow.get()));
    // Asked again, for as much or less: it has that already.
    const int widened = sendBuffer(wide.get());
    EXPECT_FALSE(widenLocalSendBuffer(wide.get(), widened));
    EXPECT_FALSE(widenLocalSendBuffer(wide.get(), 4096));
    EXPECT_EQ(sendBuffer(wide.get()), widened);
}

// What is not a local socket is left as it was: a TCP connection grows its own
// buffer further than a fixed size, and anything else has none.
TEST(DisplayConnectionTest, WhatIsNotALocalSocketIsLeftAlone)
{
    const struct {
        const char* name;
        std::function<int()> open;
        bool isSocket;
    } cases[] = {
        {"a TCP socket", [] { return ::socket(AF_INET, SOCK_STREAM, 0); }, true},
        {"a TCP socket over IPv6", [] { return ::socket(AF_INET6, SOCK_STREAM, 0); }, true},
        {"a pipe",
         [] {
             int ends[2];
             if (::pipe(ends) != 0) {
                 return -1;
             }
             ::close(ends[0]);
             return ends[1];
         },
         false},
        {"no file at all", [] { return -1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fd fd(c.open());
        if (c.isSocket && fd.get() < 0) {
            continue;  // a machine without that family
        }
        const int before = c.isSocket ? sendBuffer(fd.get()) : 0;
        EXPECT_FALSE(widenLocalSendBuffer(fd.get(), 64LL * 1024 * 1024));
        if (c.isSocket) {
            EXPECT_EQ(sendBuffer(fd.get()), before);
        }
    }
}

// Off X11 (here the offscreen platform) there is no display connection to widen.
TEST(DisplayConnectionTest, AwayFromX11NothingHappens)
{
    widenDisplayConnectionSendBuffer();
}

}  // namespace
}  // namespace tarn
