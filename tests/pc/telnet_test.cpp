/*
 * Feeds byte strings to the telnet filter and checks what comes out: the caller's data, the
 * replies owed to the peer, and the state kept between calls. Input appends to the strings it is
 * given, so one pair can collect a stream that arrives in pieces. Greeting and AskTerminalType
 * also record what was asked, so that the peer's answer is not taken for a new request; tests that
 * depend on this call them before Input. Two of the tables run each case both whole and byte by
 * byte, since a read may cut a command anywhere.
 */
#include "pc/codec/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pc::telnet;
using namespace std::string_literals;

// Builds the three bytes IAC, verb, option. The casts are needed because a braced list allows no
// narrowing to char.
std::string Cmd(uint8_t verb, uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// The field what becomes part of the test's name, so within a table it must be unique and made of
// letters, digits and underscores.
struct InputCase {
  const char* what;
  std::string in;
  std::string data;
};

class TelnetInput : public ::testing::TestWithParam<InputCase> {};

// The same bytes give the same data whether they come in one read or one byte at a time.
TEST_P(TelnetInput, CallerDataIsWhatIsLeftOfTheCommands) {
  const InputCase& c = GetParam();
  pc::TelnetFilter whole;
  std::string data, replies;
  whole.Input(c.in, data, replies);
  EXPECT_EQ(data, c.data);

  // A filter of its own, because half-read commands and a CR just seen are remembered from call to
  // call.
  pc::TelnetFilter split;
  std::string splitData, splitReplies;
  for (char b : c.in)
    split.Input(std::string_view(&b, 1), splitData, splitReplies);
  EXPECT_EQ(splitData, c.data);
  // The table does not list replies, so the two ways of feeding are held against each other.
  EXPECT_EQ(splitReplies, replies);
}

// CR NUL and CR LF both shrink to CR, while a CR before another byte stays as it is: in CR CR LF
// only the second CR swallows the LF. A command between CR and LF breaks the pair, so there the LF
// is kept. Inside a subnegotiation FF FF is a data byte, not the end; FF followed by 41h ends the
// block, and "ok" after it is data again. Literals are split after a hex escape because a
// following b would be read as another hex digit, and the s suffix keeps bytes after a NUL.
INSTANTIATE_TEST_SUITE_P(Cases, TelnetInput,
                         ::testing::Values(InputCase{"plain", "abc", "abc"},
                                           InputCase{"iac_doubled",
                                                     "a\xFF\xFF"s
                                                     "b",
                                                     "a\xFF"s
                                                     "b"},
                                           InputCase{"cr_nul", "x\r\0y"s, "x\ry"},
                                           InputCase{"cr_lf", "x\r\ny", "x\ry"},
                                           InputCase{"cr_alone", "x\ry", "x\ry"},
                                           InputCase{"cr_cr_lf", "\r\r\n", "\r\r"},
                                           InputCase{"lf_alone", "\n", "\n"},
                                           InputCase{"nul_alone", "\0"s, "\0"s},
                                           InputCase{"nop",
                                                     "a\xFF\xF1"
                                                     "b",
                                                     "ab"},
                                           InputCase{"go_ahead",
                                                     "a\xFF\xF9"
                                                     "b",
                                                     "ab"},
                                           InputCase{"are_you_there",
                                                     "\xFF\xF6"
                                                     "q",
                                                     "q"},
                                           InputCase{"negotiation",
                                                     "a\xFF\xFB\x01"
                                                     "b\xFF\xFD\x03"
                                                     "c",
                                                     "abc"},
                                           InputCase{"terminal_type",
                                                     "a\xFF\xFA\x18\x00xterm\xFF\xF0"
                                                     "b"s,
                                                     "ab"},
                                           InputCase{"window_size_with_iac",
                                                     "\xFF\xFA\x1F\x00\xFF\xFF\x00\x19\xFF\xF0"
                                                     "z"s,
                                                     "z"},
                                           InputCase{"broken_subnegotiation",
                                                     "\xFF\xFA\x18zz\xFF\x41"
                                                     "ok",
                                                     "ok"},
                                           InputCase{"cr_then_command", "\r\xFF\xF1\n", "\r\n"},
                                           InputCase{"high_bytes", "\x80\xB0\xFE", "\x80\xB0\xFE"}),
                         [](const auto& info) { return std::string(info.param.what); });

// WILL ECHO together with WILL SUPPRESS-GO-AHEAD is what moves common clients from line mode to
// sending each key at once. Binary needs both WILL and DO, as telnet agrees each direction
// separately. The comparison is exact, so the order counts too.
TEST(TelnetGreeting, OffersCharacterModeEchoAndBinary) {
  pc::TelnetFilter t;
  EXPECT_EQ(t.Greeting(), Cmd(kWill, kOptEcho) + Cmd(kWill, kOptSuppressGoAhead) +
                              Cmd(kWill, kOptBinary) + Cmd(kDo, kOptSuppressGoAhead) +
                              Cmd(kDo, kOptBinary) + Cmd(kDont, kOptLinemode));
}

struct NegotiationCase {
  const char* what;
  // Whether Greeting ran first, which decides if a DO or WILL is an answer to our offer or a
  // request of the peer's own.
  bool greeted;
  std::string in;
  std::string replies;
};

class TelnetNegotiation : public ::testing::TestWithParam<NegotiationCase> {};

// Replying to a mere acknowledgement could make two ends answer each other forever, so only a
// change of state, or a request that is refused, earns a reply.
TEST_P(TelnetNegotiation, AnswersOnlyWhatChanges) {
  const NegotiationCase& c = GetParam();
  pc::TelnetFilter t;
  if (c.greeted) t.Greeting();
  std::string data, replies;
  t.Input(c.in, data, replies);
  EXPECT_EQ(replies, c.replies);
  EXPECT_EQ(data, "");
}

// In echo_on_then_off the DO only confirms our offer and stays unanswered; the DONT then turns a
// running option off and gets one WONT. In refused_offer the DONT is itself the answer to the
// offer, so nothing follows. In unasked_do_binary the first DO switches the option on and is
// answered with WILL, while the second finds it on already. Echo is accepted only as our job, so a
// client's WILL ECHO meets DONT.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetNegotiation,
    ::testing::Values(
        NegotiationCase{"acks_of_our_offers", true,
                        Cmd(kDo, kOptEcho) + Cmd(kDo, kOptSuppressGoAhead) + Cmd(kDo, kOptBinary) +
                            Cmd(kWill, kOptSuppressGoAhead) + Cmd(kWill, kOptBinary) +
                            Cmd(kWont, kOptLinemode),
                        ""},
        NegotiationCase{"refused_offer", true, Cmd(kDont, kOptEcho), ""},
        NegotiationCase{"unknown_do", true, Cmd(kDo, 24), Cmd(kWont, 24)},
        NegotiationCase{"unknown_will", true, Cmd(kWill, 31), Cmd(kDont, 31)},
        NegotiationCase{"terminal_type_not_asked", true, Cmd(kWill, kOptTerminalType),
                        Cmd(kDont, kOptTerminalType)},
        NegotiationCase{"linemode_offered", true, Cmd(kWill, kOptLinemode),
                        Cmd(kDont, kOptLinemode)},
        NegotiationCase{"echo_on_then_off", true, Cmd(kDo, kOptEcho) + Cmd(kDont, kOptEcho),
                        Cmd(kWont, kOptEcho)},
        NegotiationCase{"binary_on_then_off", true, Cmd(kWill, kOptBinary) + Cmd(kWont, kOptBinary),
                        Cmd(kDont, kOptBinary)},
        NegotiationCase{"dont_what_is_off", false, Cmd(kDont, kOptEcho) + Cmd(kWont, kOptBinary),
                        ""},
        NegotiationCase{"unasked_do_binary", false, Cmd(kDo, kOptBinary) + Cmd(kDo, kOptBinary),
                        Cmd(kWill, kOptBinary)},
        NegotiationCase{"unasked_will_sga", false, Cmd(kWill, kOptSuppressGoAhead),
                        Cmd(kDo, kOptSuppressGoAhead)},
        NegotiationCase{"client_may_not_echo", false, Cmd(kWill, kOptEcho), Cmd(kDont, kOptEcho)}),
    [](const auto& info) { return std::string(info.param.what); });

// Each option has two independent states, one for our side and one for theirs. WILL BINARY settles
// only the peer's side; ours needs a DO BINARY, which has not come.
TEST(TelnetNegotiationState, AgreedOptionsAreRemembered) {
  pc::TelnetFilter t;
  t.Greeting();
  std::string data, replies;
  t.Input(Cmd(kDo, kOptEcho) + Cmd(kWill, kOptBinary), data, replies);
  EXPECT_TRUE(t.WeDo(kOptEcho));
  EXPECT_TRUE(t.TheyDo(kOptBinary));
  EXPECT_FALSE(t.WeDo(kOptBinary));  // asked, not yet answered
  t.Input(Cmd(kDont, kOptEcho), data, replies);
  EXPECT_FALSE(t.WeDo(kOptEcho));
}

// Frames a body as IAC SB ... IAC SE. The body goes in unchanged, so an FF within it must already
// be doubled by whoever passes it.
std::string Sub(const std::string& body) {
  return "\xFF\xFA"s + body + "\xFF\xF0"s;
}
// Option 18h is the terminal type; the byte after it is 1 for SEND, the question, and 0 for IS,
// the answer.
const std::string kSend = Sub("\x18\x01"s);
// The s suffix matters here: without it the literal would end at its NUL and the IS byte would be
// lost.
std::string Is(const std::string& name) {
  return Sub("\x18\x00"s + name);
}

using TtState = pc::TelnetFilter::TerminalTypeState;

// Turns the state into words so that a failed comparison prints something readable. With no
// default label, a compiler can warn when an enumerator is missing.
const char* Show(TtState s) {
  switch (s) {
    case TtState::kNotAsked:
      return "not asked";
    case TtState::kWaiting:
      return "waiting";
    case TtState::kRefused:
      return "refused";
    case TtState::kKnown:
      return "known";
  }
  return "?";
}

// The greeting stays as it always was; the question is a call of its own.
TEST(TelnetTerminalType, AskedOnlyOnRequest) {
  pc::TelnetFilter t;
  const std::string greeting = t.Greeting();
  // Looks for the bare option byte, so the greeting may not hold that value in any position.
  EXPECT_EQ(greeting.find(static_cast<char>(kOptTerminalType)), std::string::npos);
  EXPECT_STREQ(Show(t.terminalTypeState()), "not asked");
  EXPECT_EQ(t.AskTerminalType(), Cmd(kDo, kOptTerminalType));
  EXPECT_STREQ(Show(t.terminalTypeState()), "waiting");
}

struct TerminalTypeCase {
  const char* what;
  bool ask;
  std::string in;
  std::string replies;
  TtState state;
  std::string name;
  // Defaulted so that cases without caller data can leave it out.
  std::string data = "";
};

class TelnetTerminalTypeAnswer : public ::testing::TestWithParam<TerminalTypeCase> {};

// What the client says, in one read or one byte at a time: the answers it gets, where the
// question stands, the name, and the caller's data untouched.
TEST_P(TelnetTerminalTypeAnswer, NameComesFromTheFirstIs) {
  const TerminalTypeCase& c = GetParam();
  // The filter is made anew inside the loop, since a name learned in the first pass would decide
  // the second.
  for (bool byByte : {false, true}) {
    pc::TelnetFilter t;
    t.Greeting();
    if (c.ask) t.AskTerminalType();
    std::string data, replies;
    if (byByte) {
      for (char b : c.in)
        t.Input(std::string_view(&b, 1), data, replies);
    } else {
      t.Input(c.in, data, replies);
    }
    EXPECT_EQ(replies, c.replies) << (byByte ? "byte by byte" : "one read");
    EXPECT_STREQ(Show(t.terminalTypeState()), Show(c.state));
    EXPECT_EQ(t.TerminalType(), c.name);
    EXPECT_EQ(data, c.data);
  }
}

// WILL is answered with SEND, and the state stays waiting until an IS block has ended properly.
// After a refusal the question is closed, so a later WILL counts as a new offer and draws DO
// before SEND. Bytes that are not printable ASCII become question marks: FF FF is one byte and
// gives "VT?100", and ESC, CR, LF and 80h give four marks. A name of 300 letters is cut at
// kMaxTerminalTypeName and its tail is dropped, so only "k" reaches the data. An empty name still
// counts as known, so the state, not the name, tells whether an answer came.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetTerminalTypeAnswer,
    ::testing::Values(
        TerminalTypeCase{"agreed_and_named", true,
                         Cmd(kWill, kOptTerminalType) + Is("XTERM-256COLOR"), kSend,
                         TtState::kKnown, "XTERM-256COLOR"},
        TerminalTypeCase{"agreed_not_yet_named", true, Cmd(kWill, kOptTerminalType), kSend,
                         TtState::kWaiting, ""},
        TerminalTypeCase{"refused", true, Cmd(kWont, kOptTerminalType), "", TtState::kRefused, ""},
        TerminalTypeCase{
            "refused_then_offered", true,
            Cmd(kWont, kOptTerminalType) + Cmd(kWill, kOptTerminalType) + Is("ANSI-BBS"),
            Cmd(kDo, kOptTerminalType) + kSend, TtState::kKnown, "ANSI-BBS"},
        TerminalTypeCase{"will_twice_sends_once", true,
                         Cmd(kWill, kOptTerminalType) + Cmd(kWill, kOptTerminalType), kSend,
                         TtState::kWaiting, ""},
        TerminalTypeCase{"first_name_counts", true,
                         Cmd(kWill, kOptTerminalType) + Is("SYNCTERM") + Is("XTERM"), kSend,
                         TtState::kKnown, "SYNCTERM"},
        TerminalTypeCase{"among_data", true,
                         "a" + Cmd(kWill, kOptTerminalType) + "b" + Is("ANSI") + "c", kSend,
                         TtState::kKnown, "ANSI", "abc"},
        TerminalTypeCase{"empty_name", true, Cmd(kWill, kOptTerminalType) + Is(""), kSend,
                         TtState::kKnown, ""},
        TerminalTypeCase{"iac_in_name", true,
                         Cmd(kWill, kOptTerminalType) + Is("VT\xFF\xFF"
                                                           "100"s),
                         kSend, TtState::kKnown, "VT?100"},
        TerminalTypeCase{"controls_in_name", true,
                         Cmd(kWill, kOptTerminalType) + Is("X\x1b[2J\r\n\x80"s), kSend,
                         TtState::kKnown, "X?[2J???"},
        TerminalTypeCase{"long_name_cut", true,
                         Cmd(kWill, kOptTerminalType) + Is(std::string(300, 'N')) + "k", kSend,
                         TtState::kKnown, std::string(kMaxTerminalTypeName, 'N'), "k"},
        TerminalTypeCase{"broken_end_is_no_answer", true,
                         Cmd(kWill, kOptTerminalType) + "\xFF\xFA\x18\x00XTERM\xFF\x41ok"s, kSend,
                         TtState::kWaiting, "", "ok"},
        TerminalTypeCase{"send_from_client_is_no_answer", true,
                         Cmd(kWill, kOptTerminalType) + kSend, kSend, TtState::kWaiting, ""},
        TerminalTypeCase{"other_option_is_no_answer", true,
                         Cmd(kWill, kOptTerminalType) + Sub("\x1F\x00XTERM"s), kSend,
                         TtState::kWaiting, ""},
        TerminalTypeCase{"unasked_name_ignored", false, Cmd(kWill, kOptTerminalType) + Is("XTERM"),
                         Cmd(kDont, kOptTerminalType), TtState::kNotAsked, ""}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TelnetEncode, DoublesIacAndNothingElse) {
  std::string out;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b)
    pc::TelnetFilter::Encode(static_cast<uint8_t>(b), out);
  // 255 values of one byte each and FF as two make 257.
  ASSERT_EQ(out.size(), 257u);
  for (int b = 0; b < 255; ++b)
    EXPECT_EQ(static_cast<uint8_t>(out[b]), b);
  EXPECT_EQ(out.substr(255), "\xFF\xFF");
}

}  // namespace
