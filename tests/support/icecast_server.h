#pragma once

#include <memory>
#include <string_view>

#include "tests/support/loopback_port.h"

namespace larkspan::test {

// A file to place in the server's web root: Icecast serves any .xsl there,
// applied to its live statistics (a status page template, for instance).
struct WebRootFile {
  std::string name;
  std::string content;
  static WebRootFile FromFile(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path))
      throw std::runtime_error("no such file: " + path.string());
    return {path.filename().string(), ReadFile(path)};
  }
};

// A burst of 0 (no bytes sent to a new listener from before it connected)
// makes a recording's length equal to the time it ran.
struct IcecastOptions {
  std::vector<WebRootFile> webRootFiles;
  // When given, a second port serves the same mounts over TLS with this
  // certificate and key (one PEM file, see TestCertificateAuthority).
  std::filesystem::path tlsCertificate{};
  int clients = 100;  // the benchmark raises both for its many listeners
  int sources = 8;
};

// Debian's Icecast 2 on 127.0.0.1 at a free port, with a configuration, logs,
// pid file and copies of the web and admin roots under a temporary folder.
// As root it runs as nobody (Icecast refuses root). Stopped by its process
// id: SIGTERM, then SIGKILL after a grace period.
//
// Listeners always get "HTTP/1.0 200 OK", never "ICY 200 OK". When a source
// leaves, its listeners see the body end and the mount answers 404 until a
// source returns.
class IcecastServer {
 public:
  static constexpr std::string_view kSourcePassword = "larkspan-source";

  // Starts the server and waits until GET /status-json.xsl answers 200.
  // Throws std::runtime_error, with the server's logs, when it does not.
  explicit IcecastServer(const IcecastOptions& options = {}) {
    namespace fs = std::filesystem;
    const fs::path& root = folder_.path();
    // Debian's roots hold symbolic links into /etc/icecast2: copy what they
    // point at, so that extra templates can be added beside them.
    fs::copy("/usr/share/icecast2/web", root / "web", fs::copy_options::recursive);
    fs::copy("/usr/share/icecast2/admin", root / "admin", fs::copy_options::recursive);
    for (const WebRootFile& file : options.webRootFiles)
      std::ofstream(root / "web" / file.name, std::ios::binary) << file.content;
    // Where Icecast, running as nobody, can read it.
    if (!options.tlsCertificate.empty()) fs::copy_file(options.tlsCertificate, root / "tls.pem");
    fs::create_directories(root / "log");
    fs::create_directories(root / "run");
    folder_.handToNobody({"log", "run"});
    // Another program may take the chosen port before Icecast binds it;
    // Icecast then exits and the next free port is tried.
    for (int attempt = 1; !startOnce(options); ++attempt) {
      process_.reset();
      if (attempt == 3) throw std::runtime_error("Icecast did not come up:\n" + logs());
    }
  }
  IcecastServer(const IcecastServer&) = delete;
  IcecastServer& operator=(const IcecastServer&) = delete;

  std::uint16_t port() const { return port_; }

  // "http://127.0.0.1:{port}{path}", the address a listener uses.
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // "https://{host}:{TLS port}{path}"
  std::string tlsUrl(std::string_view path, std::string_view host = "localhost") const {
    return "https://" + std::string(host) + ":" + std::to_string(tlsPort_) + std::string(path);
  }
  // The address ffmpeg sends a source to: icecast://source:{password}@...
  std::string sourceUrl(std::string_view mount) const {
    return "icecast://source:" + std::string(kSourcePassword) +
           "@127.0.0.1:" + std::to_string(port_) + std::string(mount);
  }

  // Waits until a GET of `path` answers `status` (200 for a mount on the
  // air, 404 for one without a source). True when that came in time.
  bool waitForStatus(std::string_view path, int status, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (StatusOf(path) != status) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // The error and access logs so far.
  std::string logs() const {
    const std::filesystem::path& root = folder_.path();
    return ReadFile(root / "icecast.out") + ReadFile(root / "log" / "error.log") +
           ReadFile(root / "log" / "access.log");
  }

 private:
  // The status of a GET of `path`; 0 when none came.
  int StatusOf(std::string_view path) const {
    const int fd = ConnectToLoopback(port_);
    if (fd < 0) return 0;
    const timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string request = "GET " + std::string(path) + " HTTP/1.0\r\n\r\n";
    std::string reply;
    char buffer[4096];
    ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    while (n > 0 && reply.find("\r\n") == std::string::npos &&
           (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
      reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply.starts_with("HTTP/") ? std::atoi(reply.c_str() + reply.find(' ') + 1) : 0;
  }

  bool startOnce(const IcecastOptions& options) {
    port_ = FreeLoopbackPort();
    tlsPort_ = options.tlsCertificate.empty() ? 0 : FreeLoopbackPort();
    const std::string root = folder_.path().string();
    const auto listen = [](std::uint16_t port, std::string_view extra) {
      return "<listen-socket><port>" + std::to_string(port) +
             "</port><bind-address>127.0.0.1</bind-address>" + std::string(extra) +
             "</listen-socket>\n";
    };
    std::ofstream(root + "/icecast.xml", std::ios::trunc)
        << "<icecast><location>loopback</location><admin>tests@localhost</admin>\n"
        << "<hostname>127.0.0.1</hostname><fileserve>1</fileserve>\n"
        << "<limits><clients>" << options.clients << "</clients><sources>" << options.sources
        << "</sources><queue-size>524288</queue-size>\n"
        << "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>\n"
        << "<source-timeout>10</source-timeout><burst-size>0</burst-size></limits>\n"
        << "<authentication><source-password>" << kSourcePassword << "</source-password>\n"
        << "<admin-user>admin</admin-user><admin-password>larkspan-admin</admin-password>\n"
        << "</authentication>\n"
        << listen(port_, "") << (tlsPort_ != 0 ? listen(tlsPort_, "<ssl>1</ssl>") : "")
        << "<paths><basedir>" << root << "</basedir><logdir>" << root << "/log</logdir>\n"
        << "<pidfile>" << root << "/run/icecast.pid</pidfile><webroot>" << root
        << "/web</webroot>\n<adminroot>" << root << "/admin</adminroot>\n"
        << (tlsPort_ != 0 ? "<ssl-certificate>" + root + "/tls.pem</ssl-certificate>\n" : "")
        << "</paths><logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>\n"
        << "<loglevel>3</loglevel></logging><security><chroot>0</chroot></security></icecast>\n";
    const std::string pidFile = root + "/run/icecast.pid";
    std::filesystem::remove(pidFile);
    std::vector<std::string> argv = {"icecast2", "-c", root + "/icecast.xml"};
    // setpriv replaces itself with Icecast, so the pid is Icecast's own.
    if (::geteuid() == 0)
      argv.insert(argv.begin(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    process_ = std::make_unique<ChildProcess>(argv, ChildProcess::CurrentEnvironment(),
                                              root + "/icecast.out");
    // A status page alone could come from another server that holds the
    // port; the pid file names the server that answered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline && process_->running()) {
      if (StatusOf("/status-json.xsl") == 200 &&
          ReadFile(pidFile).starts_with(std::to_string(process_->pid())))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  TemporaryFolder folder_;
  std::uint16_t port_ = 0;
  std::uint16_t tlsPort_ = 0;
  // Stopped (SIGTERM, then SIGKILL after a grace period) when it goes.
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace larkspan::test
