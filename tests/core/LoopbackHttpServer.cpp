/*
 * Runs a scripted HTTP/1.1 server for tests on a kernel-chosen loopback port. The constructor
 * starts an accept thread, and that thread starts one serve thread per connection. serve parses
 * each request's head and its Content-Length or chunked body, records the request, asks the
 * handler for a ScriptedAnswer and writes it whole, cut short, slowly or then closing. m_mutex
 * guards the stop flag, socket and thread lists, recorded requests and counters. Teardown sets
 * m_stopping, shuts every socket down to unblock recv and accept, wakes m_stopped waiters, joins
 * all threads and only then closes descriptors.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace tarn::test {

namespace {

// Reads from the socket into `buffer` until it holds `wanted` bytes; false when the
// peer closed or the socket was shut down first.
bool fill(int socket, std::string& buffer, std::size_t wanted) {
    // Each call appends whatever arrived, so the buffer may end up holding more than `wanted`,
    // such as the start of the next request.
    char chunk[65536];
    while (buffer.size() < wanted) {
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        // Zero means the peer closed; a negative result follows an error, including a shutdown
        // from the destructor.
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

// Reads until `marker` is in the buffer; the position after it, or npos.
std::size_t readUntil(int socket, std::string& buffer, std::string_view marker, std::size_t from) {
    while (true) {
        const std::size_t found = buffer.find(marker, from);
        if (found != std::string::npos) return found + marker.size();
        // Asks for at least one more byte, then searches again from `from`.
        if (!fill(socket, buffer, buffer.size() + 1)) return std::string::npos;
    }
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Strips spaces and tabs at both ends; a blank value becomes empty.
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

bool writeAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail here instead of raising SIGPIPE in the
        // test process.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // send may take only part of the bytes, so the loop drops what went and sends the rest.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed address leaves port 0, so the kernel picks a free port, which getsockname reads
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the loopback test server cannot listen");
    }
    m_port = ntohs(address.sin_port);
    // Started last, because the loop uses the listener and members that must already be set.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// Under the lock, m_stopping is set and every socket is shut down, so a blocked accept4 or recv
// returns and no new connection is kept. The acceptor is joined before m_threads, so the list no
// longer grows. Descriptors are closed only after every thread ends, so no thread can use a number
// the system has handed out again.
LoopbackHttpServer::~LoopbackHttpServer() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        for (const int socket : m_sockets) ::shutdown(socket, SHUT_RDWR);
    }
    m_stopped.notify_all();
    m_acceptor.join();
    for (std::thread& thread : m_threads) thread.join();
    for (const int socket : m_sockets) ::close(socket);
    ::close(m_listener);
}

std::string LoopbackHttpServer::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(m_mutex);
    // Returns a copy under the lock, so callers can read while serve threads append.
    return m_requests;
}

void LoopbackHttpServer::setRecording(bool recording) {
    const std::lock_guard lock(m_mutex);
    m_recording = recording;
}

int LoopbackHttpServer::connectionCount() const {
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

// The reason phrase is always "Scripted", and Content-Length follows the given headers: body "hi"
// adds "Content-Length: 2\r\n\r\nhi".
ScriptedAnswer LoopbackHttpServer::answer(int status, const std::vector<HttpHeader>& headers,
                                          const std::string& body) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
    for (const HttpHeader& header : headers) bytes += header.name + ": " + header.value + "\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return {bytes, std::nullopt};
}

// No Content-Length is added, so a caller's header can state the object's size with no body sent;
// the extra CRLF ends the head.
ScriptedAnswer LoopbackHttpServer::headAnswer(int status, const std::vector<HttpHeader>& headers) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
    for (const HttpHeader& header : headers) bytes += header.name + ": " + header.value + "\r\n";
    return {bytes + "\r\n", std::nullopt};
}

// Uses gmtime_r for UTC fields and English names, so at(0) gives "Thu, 01 Jan 1970 00:00:00 GMT".
std::string LoopbackHttpServer::httpDate(TimePoint time) {
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  days[static_cast<std::size_t>(parts.tm_wday)], parts.tm_mday,
                  months[static_cast<std::size_t>(parts.tm_mon)], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                  parts.tm_sec);
    return text.data();
}

void LoopbackHttpServer::acceptLoop() {
    while (true) {
        // Blocks without the lock, so the destructor can take it and shut the listener down.
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        const std::lock_guard lock(m_mutex);
        // A failed accept ends the loop, as does a connection arriving after stop, which is closed
        // at once.
        if (socket < 0 || m_stopping) {
            if (socket >= 0) ::close(socket);
            return;
        }
        m_sockets.push_back(socket);
        // Connections are numbered from 1 in accept order.
        const int connection = ++m_connections;
        // The thread is added under the lock, so once the acceptor is joined the destructor sees
        // every thread.
        m_threads.emplace_back([this, socket, connection] { serve(socket, connection); });
    }
}

void LoopbackHttpServer::serve(int socket, int connection) {
    std::string buffer;
    // Serves requests one after another on the same connection; bytes read past one request stay
    // in `buffer` for the next.
    while (true) {
        const std::size_t headEnd = readUntil(socket, buffer, "\r\n\r\n", 0);
        if (headEnd == std::string::npos) return;
        RecordedRequest request;
        request.connection = connection;
        // headEnd points past "\r\n\r\n", so subtracting 4 drops the blank line.
        const std::string head = buffer.substr(0, headEnd - 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t space = requestLine.find(' ');
        request.method = requestLine.substr(0, space);
        // The target lies between the first and last space: "GET /a?uploadId=u-1 HTTP/1.1" gives
        // "/a?uploadId=u-1".
        request.target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
        // Each following line is taken up to its CRLF; lines without a colon are skipped, names
        // are kept as sent and values are trimmed.
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) request.headers.push_back({line.substr(0, colon), trimmed(line.substr(colon + 1))});
        }
        buffer.erase(0, headEnd);

        // Content-Length wins over Transfer-Encoding; with neither header the body stays empty.
        if (const std::string* length = request.header("Content-Length")) {
            const std::size_t size = std::stoul(*length);
            if (!fill(socket, buffer, size)) return;
            request.body = buffer.substr(0, size);
            buffer.erase(0, size);
        } else if (request.header("Transfer-Encoding") != nullptr) {
            while (true) {
                const std::size_t sizeEnd = readUntil(socket, buffer, "\r\n", 0);
                if (sizeEnd == std::string::npos) return;
                // The chunk size line is hex, so "1a\r\n" gives 26; the read waits for that data
                // plus its trailing CRLF.
                const std::size_t size = std::stoul(buffer.substr(0, sizeEnd - 2), nullptr, 16);
                if (!fill(socket, buffer, sizeEnd + size + 2)) return;
                request.body += buffer.substr(sizeEnd, size);
                buffer.erase(0, sizeEnd + size + 2);
                // The zero-size chunk ends the body.
                if (size == 0) break;
            }
        }

        {
            const std::lock_guard lock(m_mutex);
            // Recorded before the handler runs, so requests() shows a request even while its
            // handler blocks.
            if (m_recording) m_requests.push_back(request);
        }
        // Called without the lock, so a handler may block or wait on other requests.
        const ScriptedAnswer reply = m_handler(request);
        // hangAfter caps the bytes written, never beyond the answer: hangAfter 0 writes nothing.
        const std::size_t written = std::min(reply.hangAfter.value_or(reply.bytes.size()), reply.bytes.size());
        const bool delivered =
            writeAll(socket, std::string_view(reply.bytes).substr(0, written)) && writeSlowly(socket, reply);
        if (reply.onWritten) reply.onWritten(delivered);
        // The descriptor stays open in m_sockets; the destructor closes it.
        if (!delivered) return;
        if (reply.hangAfter) {
            // Keeps the connection open and silent until the server is destroyed.
            hang();
            return;
        }
        if (reply.closeAfterWriting) {
            ::shutdown(socket, SHUT_RDWR);
            return;
        }
    }
}

bool LoopbackHttpServer::writeSlowly(int socket, const ScriptedAnswer& reply) {
    for (std::size_t i = 0; i < reply.slowPieces.size();) {
        {
            std::unique_lock lock(m_mutex);
            // Waits out the pause on m_stopped, so destruction cuts it short and reports the
            // answer as undelivered.
            if (m_stopped.wait_for(lock, reply.pause, [this] { return m_stopping; })) return false;
        }
        if (!writeAll(socket, reply.slowPieces[i])) return false;
        // An endless answer stays on its last piece.
        if (!reply.endless || i + 1 < reply.slowPieces.size()) ++i;
    }
    return true;
}

void LoopbackHttpServer::hang() {
    std::unique_lock lock(m_mutex);
    // The predicate also covers a stop that came before the wait began, and spurious wakeups.
    m_stopped.wait(lock, [this] { return m_stopping; });
}

}  // namespace tarn::test
