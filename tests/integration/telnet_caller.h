// A telnet caller of the tests on the door's listener.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "pc/codec/telnet.h"
#include "tests/pc/line_peer.h"

// Fourteen characters: they end the door's RIP wait at once.
inline const std::string kTelnetCallerRipAnswer = "xxxxxxxxxxxxxx";

// A telnet client of our own on the door's listener: it answers the door's question for its
// terminal type with `name` (or refuses when `name` is empty) and the RIP query with fourteen
// characters, and keeps the caller's data apart from the commands.
// A test's own caller, which a door test and a terminal test share.
class TelnetCaller {
 public:
  TelnetCaller(int port, std::string name) : name_(std::move(name)) {
    for (int i = 0; i < 500 && fd_.get() < 0; ++i) {
      fd_ = ConnectLoopback("127.0.0.1", port);
      if (fd_.get() < 0) usleep(10000);
    }
  }
  bool Connected() const { return fd_.get() >= 0; }
  // Reads until `what` is in the data or the bound passes.
  bool WaitFor(const std::string& what, int timeoutMs = 10000) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
      if (data.find(what) != std::string::npos) return true;
      Pump(10);
    }
    return data.find(what) != std::string::npos;
  }
  void Type(const std::string& bytes) { WriteAll(fd_.get(), bytes); }
  // Until the door closes the connection.
  void ReadToEnd(int timeoutMs = 10000) {
    for (int waited = 0; waited <= timeoutMs && !closed_; waited += 10)
      Pump(10);
  }
  std::string data;
  std::string commands;  // every command and subnegotiation the door sent, as it sent them
  std::string onProbe;   // sent the moment the cursor probe's request arrives, as a terminal does

 private:
  void Pump(int timeoutMs) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (closed_ || poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    const ssize_t n = read(fd_.get(), buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    for (ssize_t i = 0; i < n; ++i)
      Take(static_cast<uint8_t>(buf[i]));
  }
  void Take(uint8_t b) {
    if (!command_.empty()) {
      command_ += static_cast<char>(b);
      const uint8_t verb = static_cast<uint8_t>(command_[1]);
      if (command_.size() == 2 && b == pc::telnet::kIac) {
        data += static_cast<char>(pc::telnet::kIac);
        command_.clear();
      } else if (verb == pc::telnet::kSb
                     ? command_.size() >= 4 && b == pc::telnet::kSe &&
                           static_cast<uint8_t>(command_[command_.size() - 2]) == pc::telnet::kIac
                     : command_.size() == 3) {
        Answer();
        commands += command_;
        command_.clear();
      }
      return;
    }
    if (b == pc::telnet::kIac) {
      command_ = std::string(1, static_cast<char>(b));
      return;  // a command right after the RIP query is no second query
    }
    data += static_cast<char>(b);
    if (data.size() >= 3 && data.compare(data.size() - 3, 3, "\x1B[!") == 0)
      Type(kTelnetCallerRipAnswer);
    if (!onProbe.empty() && data.size() >= 4 && data.compare(data.size() - 4, 4, "\x1B[6n") == 0)
      Type(onProbe);
  }
  void Answer() {
    const uint8_t verb = static_cast<uint8_t>(command_[1]);
    const uint8_t option = static_cast<uint8_t>(command_[2]);
    if (verb == pc::telnet::kDo && option == pc::telnet::kOptTerminalType)
      Type({static_cast<char>(pc::telnet::kIac),
            static_cast<char>(name_.empty() ? pc::telnet::kWont : pc::telnet::kWill),
            static_cast<char>(pc::telnet::kOptTerminalType)});
    if (verb == pc::telnet::kSb && option == pc::telnet::kOptTerminalType && !name_.empty())
      Type(std::string{static_cast<char>(pc::telnet::kIac), static_cast<char>(pc::telnet::kSb),
                       static_cast<char>(pc::telnet::kOptTerminalType),
                       static_cast<char>(pc::telnet::kTerminalTypeIs)} +
           name_ +
           std::string{static_cast<char>(pc::telnet::kIac), static_cast<char>(pc::telnet::kSe)});
  }

  Fd fd_;
  std::string name_;
  std::string command_;
  bool closed_ = false;
};
