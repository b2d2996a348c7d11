#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temporary_folder.h"

namespace larkspan::test {

// A file to place in the server's web root: Icecast serves any .xsl there,
// applied to its live statistics (a status page template, for instance).
struct WebRootFile {
  std::string name;
  std::string content;
  static WebRootFile FromFile(const std::filesystem::path& path);
};

struct IcecastOptions {
  // Bytes sent to a new listener from before it connected. 0 makes a
  // recording's length equal to the time it ran.
  std::size_t burstSize = 0;
  // Listeners, sources and status page requests all count as clients.
  int clients = 100;
  int sources = 8;
  std::vector<WebRootFile> webRootFiles;
  // When given, a second port serves the same mounts over TLS with this
  // certificate and key (one PEM file, see TestCertificateAuthority).
  std::filesystem::path tlsCertificate{};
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
  explicit IcecastServer(IcecastOptions options = {});
  ~IcecastServer();
  IcecastServer(const IcecastServer&) = delete;
  IcecastServer& operator=(const IcecastServer&) = delete;

  std::uint16_t port() const { return port_; }

  // "http://127.0.0.1:{port}{path}", the address a listener uses.
  std::string url(std::string_view path) const;
  // "https://{host}:{TLS port}{path}"
  std::string tlsUrl(std::string_view path, std::string_view host = "localhost") const;
  // The address ffmpeg sends a source to: icecast://source:{password}@...
  std::string sourceUrl(std::string_view mount) const;

  // Waits until a GET of `path` answers `status` (200 for a mount on the
  // air, 404 for one without a source). True when that came in time.
  bool waitForStatus(std::string_view path, int status, std::chrono::milliseconds timeout) const;

  // Stops the server now; the destructor does it otherwise.
  void stop();

  // The error and access logs so far.
  std::string logs() const;

 private:
  void writeConfiguration(const IcecastOptions& options) const;
  bool startOnce();

  TemporaryFolder folder_;
  std::uint16_t port_ = 0;
  std::uint16_t tlsPort_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace larkspan::test
