// The board name viewdisc shows: the last BBSNAME line of tavo.cfg, else of korvex.ctl, read by
// the configuration file's line and word rules; the kit's default name when neither file has one.
#pragma once

#include <string>

constexpr const char* kDefaultBbsName = "The Copper Kettle BBS";

std::string ReadBoardName();
