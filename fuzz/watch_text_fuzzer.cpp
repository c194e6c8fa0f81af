// What a hostile door says, over arbitrary bytes, as korvex-watch prints it: a hello whose
// caller and line are the input's, a hello that is the input, a refusal and an error in the
// list, and the end and refusal lines of an attached watcher. The input's fields are cut at NUL
// bytes: caller, line, refusal, end line, whole hello.
//
// Checked: the list and the lines hold printable text only (the list's own line ends apart);
// every row the table makes of a greeted door is one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/codec/watch_protocol.h"
#include "text_check.h"
#include "tools/watch_attach.h"
#include "tools/watch_client.h"
#include "tools/watch_list.h"

namespace {

std::vector<std::string_view> Fields(std::string_view bytes, size_t count) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) break;
    fields.push_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  fields.push_back(bytes);
  fields.resize(count);
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> f = Fields(bytes, 5);
  const std::string hello = "korvex-watch 1\nnode=1\npid=5\ncaller=" + std::string(f[0]) +
                            "\nline=" + std::string(f[1]) + "\nleft=3\nrunning=7\n";
  std::vector<watch::DoorSocket> sockets;
  std::vector<watch::DoorLink> links;
  for (const std::string_view payload : {std::string_view(hello), f[4]}) {
    watch::DoorLink l;
    if (!pc::ParseWatchHello(payload, l.hello)) continue;
    l.greeted = true;
    sockets.push_back({"/w/node1.sock", 1, 0});
    links.push_back(l);
  }
  watch::DoorLink refused, failed;
  refused.refusal = std::string(f[2]);
  failed.error = std::string(f[3]);
  sockets.push_back({"/w/node2.sock", 2, 0});
  links.push_back(refused.refusal.empty() ? failed : refused);
  sockets.push_back({"/w/node3.sock", 3, 0});
  links.push_back(failed);

  const std::string table = watch::DoorTable(sockets, links);
  CheckText(table, "\n", "the list");
  size_t rows = 0;
  for (char c : table)
    rows += c == '\n';
  if (rows != 1 + links.size()) {
    std::fprintf(stderr, "the list: %zu lines for %zu doors\n", rows, links.size());
    std::abort();
  }
  CheckText(watch::EndedLine(1, f[3]), "", "the end line");
  CheckText(watch::RefusedLine(1, f[2]), "", "the refused line");
  return 0;
}
