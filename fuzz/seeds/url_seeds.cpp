// URLs as users type them into the editor and as servers send them back in
// Location lines: every part the splitter knows, and the ways each goes wrong.
#include <string>

#include "fuzz/seeds/seeds.h"

namespace larkspan::fuzz {

void WriteUrlSeeds(const SeedFolder& urls) {
  static constexpr std::string_view kUrls[][2] = {
      {"mount", "http://127.0.0.1:8000/live.mp3"},
      {"no-path", "http://127.0.0.1:8000"},
      {"no-port", "http://localhost/live"},
      {"empty-port", "http://127.0.0.1:/live.mp3"},
      {"upper-case-scheme", "HTTP://Radio.Larkspan.Test:8080/Live.MP3"},
      {"query", "http://127.0.0.1:8000/relay?sid=1&type=.mp3"},
      {"query-without-path", "http://127.0.0.1:8000?sid=1"},
      {"fragment", "http://127.0.0.1:8000/live.mp3#now"},
      {"user", "http://listener@127.0.0.1:8000/live.mp3"},
      {"user-password", "http://admin:secret@word@127.0.0.1:8000/admin/stats"},
      {"ipv6", "http://[::1]:8000/live.ogg"},
      {"ipv6-zone", "http://[fe80::1%25lo]/live.ogg"},
      {"ipv6-no-port", "http://[::1]/"},
      {"https", "https://127.0.0.1:8443/live.mp3"},
      {"other-scheme", "mms+tcp://media.larkspan.test/live"},
      {"largest-port", "http://127.0.0.1:65535/"},
      {"port-too-large", "http://127.0.0.1:65536/"},
      {"port-zero", "http://127.0.0.1:0/"},
      {"port-letters", "http://127.0.0.1:80a/"},
      {"no-server", "http://:8000/live.mp3"},
      {"no-scheme", "127.0.0.1:8000/live.mp3"},
      {"empty-scheme", "://127.0.0.1/"},
      {"bad-scheme", "ht tp://127.0.0.1/"},
      {"blank-in-server", "http://radio larkspan/"},
      {"unclosed-bracket", "http://[::1:8000/"},
      {"after-bracket", "http://[::1]8000/"},
      {"line-break", "http://127.0.0.1/live\r\nX-Injected: 1"},
      {"underscore", "http://radio_1.larkspan.test/stream"},
  };
  for (const auto& [name, url] : kUrls) urls.write(name, url);
}

}  // namespace larkspan::fuzz
