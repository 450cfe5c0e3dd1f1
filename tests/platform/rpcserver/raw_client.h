#pragma once

// A TCP connection that writes exactly what a test says, for framing no HTTP library would send
// and for holding connections open or idle on purpose. A read waits at most `wait` (ten seconds
// unless told): a server that never answers fails the test instead of hanging it.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace nfe::rpcserver::test {

class RawClient {
public:
    // from: the local address to connect from (any 127.x.y.z is this machine), for the limits
    // counted per client address.
    explicit RawClient(int port, const char* from = nullptr,
                       std::chrono::seconds wait = std::chrono::seconds(10))
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        setWait(wait);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
                return;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    void setWait(std::chrono::milliseconds wait) {
        timeval tv{time_t(wait.count() / 1000), suseconds_t(wait.count() % 1000 * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // A write to a connection the server closed fails quietly instead of raising SIGPIPE.
    void send(const std::string& text) {
        (void)!::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // True when the server closed the connection without answering; false when a byte came or
    // the wait ran out.
    bool closedByServer() {
        char c;
        const ssize_t n = ::read(fd_, &c, 1);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // The first line of the answer, e.g. "HTTP/1.1 413 Content Too Large"; empty when none came.
    std::string statusLine() {
        std::string got;
        char c;
        while (got.find("\r\n") == std::string::npos && ::read(fd_, &c, 1) == 1)
            got += c;
        return got.substr(0, got.find("\r\n"));
    }
    // Sends GET /health on this kept connection and reads the whole answer; answers its status
    // line, empty when none came.
    std::string health() {
        send("GET /health HTTP/1.1\r\nHost: nfe\r\n\r\n");
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ::read(fd_, &c, 1) == 1)
            head += c;
        if (head.find("\r\n\r\n") == std::string::npos)
            return {};
        // Header names are case-insensitive; the library writes this one capitalised.
        const size_t at = head.find("Content-Length: ");
        long left = at == std::string::npos ? 0 : std::atol(head.c_str() + at + 16);
        while (left > 0 && ::read(fd_, &c, 1) == 1)
            --left;
        return head.substr(0, head.find("\r\n"));
    }

private:
    int fd_;
    bool connected_ = false;
};

} // namespace nfe::rpcserver::test
