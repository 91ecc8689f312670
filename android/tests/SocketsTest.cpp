/*
 * Checks how socket_local_client finds its server in the abstract, reserved and filesystem
 * namespaces, and which errno it leaves on failure. A small server class binds a Unix socket
 * directly at the host name or path where the client is expected to arrive. Each exchange runs on
 * one thread: connect, send, close, then accept and read.
 */
#include <cutils/sockets.h>

#include <android_host/abstract_socket.h>
#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

using android_host::TempDeviceRoot;

namespace {

// A listening test server; abstract names carry the pid so that parallel runs do not meet.
class Server {
public:
    // Abstract when path is empty; otherwise a socket file at that host path.
    Server(const std::string& abstractName, const std::string& path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr;
        memset(&addr, 0, sizeof addr);
        addr.sun_family = AF_UNIX;
        socklen_t len;
        if (path.empty()) {
            // An abstract address starts with a zero byte, left by the memset, and the name
            // follows without a terminator. The length marks where the name ends: for "abc" it is
            // the offset of sun_path plus 1 plus 3. Passing the full structure size would make the
            // trailing zeros part of the name.
            memcpy(addr.sun_path + 1, abstractName.data(), abstractName.size());
            len = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size());
        } else {
            memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            len = (socklen_t)sizeof addr;
        }
        // Once listen has succeeded, the kernel completes connections by itself, so a client can
        // connect and send before AcceptAndRead is called on the same thread.
        m_ok = m_fd >= 0 && bind(m_fd, (sockaddr*)&addr, len) == 0 && listen(m_fd, 4) == 0;
    }
    ~Server() { close(m_fd); }
    bool Ok() const { return m_ok; }

    // Accepts one client and returns what it sent before closing.
    std::string AcceptAndRead() const
    {
        // Reading goes on until end of file, so the client must have closed its end first or this
        // would block.
        int client = accept(m_fd, nullptr, nullptr);
        if (client < 0)
            return "<accept failed>";
        std::string out;
        char buf[64];
        ssize_t n;
        while ((n = read(client, buf, sizeof buf)) > 0)
            out.append(buf, (size_t)n);
        close(client);
        return out;
    }

private:
    int m_fd;
    bool m_ok;
};

std::string UniqueName(const char* what)
{
    return std::string(what) + "_" + std::to_string(getpid());
}

void SendAndClose(int fd, const char* text)
{
    ASSERT_EQ(write(fd, text, strlen(text)), (ssize_t)strlen(text));
    close(fd);
}

}  // namespace

TEST(SocketsTest, ConnectsToAnAbstractServer)
{
    std::string name = UniqueName("control_modem");
    Server server(name, "");
    ASSERT_TRUE(server.Ok());
    int fd = socket_local_client(name.c_str(), ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
    ASSERT_GE(fd, 0) << strerror(errno);
    SendAndClose(fd, "Modem Alive");
    EXPECT_EQ(server.AcceptAndRead(), "Modem Alive");
}

TEST(SocketsTest, AbstractNamesAreKeptApartPerDeviceRoot)
{
    std::string name = UniqueName("control_modem");
    char hostName[108];
    {
        TempDeviceRoot root;
        // Under a device root the name is mapped to a different host name, and the server has to
        // bind that one. The first test sets up no root and binds the plain name.
        ASSERT_GT(android_host_abstract_name(name.c_str(), hostName, sizeof hostName), 0);
        EXPECT_NE(std::string(hostName), name);
        Server server(hostName, "");
        ASSERT_TRUE(server.Ok());
        int fd = socket_local_client(name.c_str(), ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM);
        ASSERT_GE(fd, 0) << strerror(errno);
        SendAndClose(fd, "Modem Alive");
        EXPECT_EQ(server.AcceptAndRead(), "Modem Alive");
        // Another phone does not reach this one's service.
        TempDeviceRoot other;
        // The newer root is now the current one, so the same name leads elsewhere although the
        // first server is still listening.
        EXPECT_LT(socket_local_client(name.c_str(), ANDROID_SOCKET_NAMESPACE_ABSTRACT, SOCK_STREAM), 0);
    }
    char tooSmall[8];
    EXPECT_EQ(android_host_abstract_name(name.c_str(), tooSmall, sizeof tooSmall), -1);
}

TEST(SocketsTest, ReservedNamesLiveUnderTheDeviceRoot)
{
    TempDeviceRoot root;
    root.MakeDirs(ANDROID_SOCKET_DIR);
    // The directory has to exist before the server is built, since bind creates the socket file
    // but not its parents.
    Server server("", root.Path(std::string(ANDROID_SOCKET_DIR) + "/rild"));
    ASSERT_TRUE(server.Ok());
    int fd = socket_local_client("rild", ANDROID_SOCKET_NAMESPACE_RESERVED, SOCK_STREAM);
    ASSERT_GE(fd, 0) << strerror(errno);
    SendAndClose(fd, "AT");
    EXPECT_EQ(server.AcceptAndRead(), "AT");
}

TEST(SocketsTest, FailuresSayWhy)
{
    // The name of 'n's is as long as sun_path itself, which leaves no room for the leading zero
    // byte. The value 7 is used as a namespace that does not exist.
    struct {
        std::string name;
        int space;
        int expectedErrno;
    } const table[] = {
        {UniqueName("nobody_listens"), ANDROID_SOCKET_NAMESPACE_ABSTRACT, ECONNREFUSED},
        {std::string(sizeof(sockaddr_un::sun_path), 'n'), ANDROID_SOCKET_NAMESPACE_ABSTRACT, ENAMETOOLONG},
        {"/no/such/socket", ANDROID_SOCKET_NAMESPACE_FILESYSTEM, ENOENT},
        {"x", 7, EINVAL},
    };
    for (const auto& row : table) {
        // Cleared so that an errno left by the previous row cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(socket_local_client(row.name.c_str(), row.space, SOCK_STREAM), -1) << row.name;
        EXPECT_EQ(errno, row.expectedErrno) << row.name;
    }
}
