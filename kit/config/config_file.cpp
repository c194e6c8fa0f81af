#include "kit/config/config_file.h"

#include <cstdint>

#include "kit/config/command_line.h"
#include "kit/config/config_line.h"
#include "kit/dropfiles/formats.h"
#include "kit/log/door_log.h"
#include "kit/reading/fatal_stop.h"
#include "kit/reading/reading_rules.h"
#include "kit/state/door_state.h"
#include "pc/dos.h"
#include "pc/log.h"

namespace {

constexpr size_t kNameLimit = 79;
constexpr size_t kDirectoryLimit = 67;
constexpr size_t kStemLimit = 8;
constexpr size_t kExtensionLimit = 4;

constexpr const char* kFallbackName = "korvex.ctl";
// What an editor on Windows or Linux may put in front of the first line: the UTF-8 byte-order
// mark. It is no part of the first keyword.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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
}

void SetBoardType(const std::string& word) {
  const DropFormat* format = FormatOfWord(word);
  if (format == nullptr) ConfigError("Invalid parameter");
  Door.BbsType = format->code;
}

void SetCallerCharset(const std::string& word) {
  const std::optional<pc::CharsetMode> mode = CharsetOfWord(word);
  if (!mode) ConfigError("Invalid parameter");
  Door.CallerCharset = *mode;
}

// KORVEX_CHARSET: the sysop tries a character set for one run without touching the file. A
// word that names none is told, and the file's choice stands.
void ApplyCharsetOverride() {
  const std::string word = pc::GetEnv("KORVEX_CHARSET");
  if (word.empty()) return;
  if (const std::optional<pc::CharsetMode> mode = CharsetOfWord(word))
    Door.CallerCharset = *mode;
  else
    pc::TellSysop("KORVEX_CHARSET: \"" + word + "\" is no character set (CP437, UTF8, AUTO)");
}

// ON or OFF, as STATUS and WATCH take it.
void SetSwitch(bool& field, const std::string& word) {
  if (word == "ON")
    field = true;
  else if (word == "OFF")
    field = false;
  else
    ConfigError("Invalid parameter");
}

// PORT1 to PORT4: the base address is written in hexadecimal without its "$", the IRQ in
// decimal. A base written with its own "$" reads as "$$..." and so as 0.
void SetPort(int index, const ConfigLine& line) {
  Door.PortBaseSetting[index] = static_cast<uint16_t>(ParseNumber("$" + line.Value1));
  Door.PortIrqSetting[index] = static_cast<uint8_t>(ParseNumber(line.Value2));
}

// The keywords in the order they are tested; a line sets at most one of them.
void ApplyLine(const ConfigLine& line) {
  const std::string& k = line.Keyword;
  if (k == "SYSOPFIRST") {
    Door.SysopFirstName = line.RestText;
  } else if (k == "SYSOPLAST") {
    Door.SysopLastName = line.RestText;
  } else if (k == "BBSNAME") {
    Door.BbsName = line.RestText;
  } else if (k == "BBSTYPE") {
    SetBoardType(line.Value1);
  } else if (k == "STATUS") {
    SetSwitch(Door.StatusLine, line.Value1);
  } else if (k == "WATCH") {
    SetSwitch(Door.WatchScreen, line.Value1);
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
    SetCallerCharset(line.Value1);
  }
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
  const size_t dot = part.rfind('.');
  const std::string_view stem = part.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : part.substr(dot);
  std::string out(directory.substr(0, kDirectoryLimit));
  out += stem.substr(0, kStemLimit);
  out += suffix;
  out += extension.substr(0, kExtensionLimit);
  return out;
}

std::optional<pc::CharsetMode> CharsetOfWord(std::string_view word) {
  const std::string upper = UpperText(word);
  if (upper == "CP437") return pc::CharsetMode::kCp437;
  if (upper == "UTF8") return pc::CharsetMode::kUtf8;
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
  if (OpenTextFile(text, firstName) != pc::kDosOk &&
      OpenTextFile(text, kFallbackName) != pc::kDosOk)
    ConfigError("Configuration file, " + firstName + ", is missing!");
  ReadAsCp437Text(text);

  bool first = true;
  while (!TextAtEnd(text)) {
    std::string line = ReadTextLine(text);
    if (first && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
    first = false;
    if (IsIgnoredConfigLine(line)) continue;
    ApplyLine(SplitConfigLine(line));
  }
  text.file.Close();
  ApplyCharsetOverride();

  if (Door.ForceLocal) Door.BbsType = kBbsLocal;
}
