#include "kit/config/config_file.h"

#include <cstdint>

#include "kit/config/command_line.h"
#include "kit/config/config_line.h"
#include "kit/dropfiles/formats.h"
#include "kit/log/door_log.h"
#include "kit/reading/fatal_stop.h"
#include "kit/reading/reading_rules.h"
#include "kit/state/door_state.h"
#include "pc/host/log.h"
#include "pc/machine/dos.h"

namespace korvex {

namespace {

constexpr size_t kNameLimit = 79;
constexpr size_t kDirectoryLimit = 67;
constexpr size_t kStemLimit = 8;
constexpr size_t kExtensionLimit = 4;

constexpr const char* kFallbackName = "korvex.ctl";

void SetDefaults() {
  Door.MaxTime = 999;
  Door.UseColor = true;
  Door.SysopFirstName = "DORAN";
  Door.SysopLastName = "MELKIS";
  Door.BbsName = "The Copper Kettle BBS";
  Door.PauseCode = "@PAUSE@";
  Door.BbsType = kBbsLocal;
  Door.StatusLine = true;
  Door.WatchScreen = true;
  Door.DorinfoGraphicsShift = false;
  Door.NetworkSwitch = false;
  Door.LocalScreenOff = false;
  Door.UseFossil = false;
  Door.LockedBaud = 0;
  Door.CallerCharset = pc::CharsetMode::kCp437;
  Door.RipProbe = kRipProbeFull;
}

// The setters of word values: false for a word outside the keyword's list.
bool SetBoardType(const std::string& word) {
  const DropFormat* format = FormatOfWord(word);
  if (format == nullptr) return false;
  Door.BbsType = format->code;
  return true;
}

bool SetCallerCharset(const std::string& word) {
  const std::optional<pc::CharsetMode> mode = CharsetOfWord(word);
  if (!mode) return false;
  Door.CallerCharset = *mode;
  return true;
}

// A word from a file or the environment, for the local screen: its control bytes would act
// there, so each is shown as a "?".
std::string Shown(std::string_view word) {
  std::string out;
  for (char c : word) {
    const auto b = static_cast<unsigned char>(c);
    out += b < 0x20 || b == 0x7F ? '?' : c;
  }
  return out;
}

// The stop's message for a word value outside its keyword's list: the keyword, the value as the
// sysop wrote it, and where.
std::string InvalidParameter(const ConfigLine& line, int number, std::string_view file) {
  const std::string_view rest = line.RestText;
  const std::string_view value = rest.substr(0, rest.find(' '));
  std::string message = "Invalid parameter: " + Shown(line.Keyword);
  message += value.empty() ? " without a value" : " \"" + Shown(value) + "\"";
  message += " on line " + std::to_string(number) + " of " + Shown(file);
  return message;
}

// KORVEX_CHARSET: the sysop tries a character set for one run without touching the file. A
// word that names none is told, and the file's choice stands.
void ApplyCharsetOverride() {
  const std::string word = pc::GetEnv("KORVEX_CHARSET");
  if (word.empty()) return;
  if (const std::optional<pc::CharsetMode> mode = CharsetOfWord(word))
    Door.CallerCharset = *mode;
  else
    pc::TellSysop("KORVEX_CHARSET: \"" + Shown(word) +
                  "\" is no character set (CP437, UTF8, AUTO)");
}

// The RIP probe a RIPPROBE word names, in any letter case; none for any other.
std::optional<uint8_t> RipProbeOfWord(std::string_view word) {
  const std::string upper = UpperText(word);
  if (upper == "QUICK") return kRipProbeQuick;
  if (upper == "FULL") return kRipProbeFull;
  return std::nullopt;
}

bool SetRipProbe(const std::string& word) {
  const std::optional<uint8_t> probe = RipProbeOfWord(word);
  if (!probe) return false;
  Door.RipProbe = *probe;
  return true;
}

// KORVEX_RIPPROBE: the probe for one run, over the file's; a word that names none is told.
void ApplyRipProbeOverride() {
  const std::string word = pc::GetEnv("KORVEX_RIPPROBE");
  if (word.empty()) return;
  if (const std::optional<uint8_t> probe = RipProbeOfWord(word))
    Door.RipProbe = *probe;
  else
    pc::TellSysop("KORVEX_RIPPROBE: \"" + Shown(word) + "\" is no RIP probe (QUICK, FULL)");
}

// ON or OFF, as STATUS and WATCH take it.
bool SetSwitch(bool& field, const std::string& word) {
  if (word != "ON" && word != "OFF") return false;
  field = word == "ON";
  return true;
}

// PORT1 to PORT4: the base address is written in hexadecimal without its "$", the IRQ in
// decimal. A base written with its own "$" reads as "$$..." and so as 0.
void SetPort(int index, const ConfigLine& line) {
  // PORT1 3F8 4 parses $3F8 and stores 1016 at index 0, with IRQ 4.
  Door.PortBaseSetting[index] = static_cast<uint16_t>(ParseNumber("$" + line.Value1));
  Door.PortIrqSetting[index] = static_cast<uint8_t>(ParseNumber(line.Value2));
}

// The keywords in the order they are tested; a line sets at most one of them. False for a word
// value outside its keyword's list.
bool ApplyLine(const ConfigLine& line) {
  const std::string& k = line.Keyword;
  if (k == "SYSOPFIRST") {
    Door.SysopFirstName = line.RestText;
  } else if (k == "SYSOPLAST") {
    Door.SysopLastName = line.RestText;
  } else if (k == "BBSNAME") {
    Door.BbsName = line.RestText;
  } else if (k == "BBSTYPE") {
    return SetBoardType(line.Value1);
  } else if (k == "STATUS") {
    return SetSwitch(Door.StatusLine, line.Value1);
  } else if (k == "WATCH") {
    return SetSwitch(Door.WatchScreen, line.Value1);
  } else if (k == "FOSSIL") {
    Door.UseFossil = true;
  } else if (k == "XFOSSIL") {
    Door.UseFossil = true;
    Door.SkipFossilInit = true;
  } else if (k == "LOCKBAUD") {
    Door.LockedBaud = ParseNumber(line.Value1);
  } else if (k.size() == 5 && k.starts_with("PORT") && k[4] >= '1' && k[4] <= '4') {
    SetPort(k[4] - '1', line);
  } else if (k == "STATFORE") {
    Door.StatusFore = static_cast<uint8_t>(ParseNumber(line.Value1));
  } else if (k == "STATBACK") {
    Door.StatusBack = static_cast<uint8_t>(ParseNumber(line.Value1));
  } else if (k == "MAXTIME") {
    Door.MaxTime = static_cast<uint16_t>(ParseNumber(line.Value1));
  } else if (k == "COLOR") {
    Door.UseColor = true;
  } else if (k == "MONO") {
    Door.UseColor = false;
  } else if (k == "COLOR1") {
    Door.DorinfoGraphicsShift = true;
  } else if (k == "COMPORT") {
    Door.ComPort = static_cast<uint8_t>(ParseNumber(line.Value1));
  } else if (k == "PAUSECODE") {
    Door.PauseCode = line.RestText;
  } else if (k == "LOGFILE") {
    ConfigureDoorLog(line.RestText);
  } else if (k == "CHARSET") {
    return SetCallerCharset(line.Value1);
  } else if (k == "RIPPROBE") {
    return SetRipProbe(line.Value1);
  }
  return true;
}

bool IsDirectoryMark(char c) {
  return c == '\\' || c == ':' || c == '/';
}

}  // namespace

std::string ConfigFileName(std::string_view name, std::string_view suffix) {
  name = name.substr(0, kNameLimit);
  size_t partStart = 0;
  for (size_t i = 0; i < name.size(); ++i)
    if (IsDirectoryMark(name[i])) partStart = i + 1;
  const std::string_view directory = name.substr(0, partStart);
  const std::string_view part = name.substr(partStart);
  // The dot is sought after the directory, so one in a directory name starts no extension. With
  // none, the stem runs to the end and the extension is empty.
  const size_t dot = part.rfind('.');
  const std::string_view stem = part.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : part.substr(dot);
  // Each part is cut before joining, and the suffix is not counted in the stem's eight:
  // longname1.config with the suffix 2 gives longname2.con.
  std::string out(directory.substr(0, kDirectoryLimit));
  out += stem.substr(0, kStemLimit);
  out += suffix;
  out += extension.substr(0, kExtensionLimit);
  return out;
}

std::optional<pc::CharsetMode> CharsetOfWord(std::string_view word) {
  const std::string upper = UpperText(word);
  for (const char* cp437 : {"CP437", "IBM437", "CP-437", "437"})
    if (upper == cp437) return pc::CharsetMode::kCp437;
  if (upper == "UTF8" || upper == "UTF-8") return pc::CharsetMode::kUtf8;
  if (upper == "AUTO") return pc::CharsetMode::kAuto;
  return std::nullopt;
}

void ConfigError(std::string_view message) {
  // A LOGFILE line read before the mistake already names where the stop is to be logged.
  OpenConfiguredDoorLog();
  FatalStop(message);
}

void ReadConfiguration(std::string_view name) {
  SetDefaults();
  ParseCommandLine();

  const std::string firstName = ConfigFileName(name, Door.ConfigSuffix.view());
  TextFile text;
  std::string opened = firstName;
  if (OpenTextFile(text, firstName) != pc::kDosOk) {
    opened = kFallbackName;
    if (OpenTextFile(text, kFallbackName) != pc::kDosOk)
      ConfigError("Configuration file, " + firstName + ", is missing!");
  }
  ReadAsCp437Text(text);

  ForEachConfigLine(text, [&](const ConfigLine& cut, int number) {
    if (!ApplyLine(cut)) ConfigError(InvalidParameter(cut, number, opened));
  });
  text.file.Close();
  ApplyCharsetOverride();
  ApplyRipProbeOverride();

  if (Door.ForceLocal) Door.BbsType = kBbsLocal;
}

}  // namespace korvex
