// The board name viewdisc shows, from the file the door reads: tavo.cfg when it opens, else
// korvex.ctl. Its last BBSNAME line, read by the configuration file's line and word rules (a
// UTF-8 file taken as the CP437 text it stands for, as the door takes it); the kit's default
// name when that file has none (or neither opens).
#pragma once

#include <string>

constexpr const char* kDefaultBbsName = "The Copper Kettle BBS";

std::string ReadBoardName();
